/*
 * Checks how lesson titles become file names that are legal, short enough and distinct even when
 * letter case is ignored. Where a name depends on earlier ones, an OutputNames object is first
 * told of claims, lessons or written paths and then asked for a name or a verdict. The order
 * matters: a name from track_list or srt counts as taken for later requests once mark_written has
 * been told of it. The stem of a list's name is passed on to srt, so a list and its tracks share
 * one duplicate number.
 */
#include "run/output_names.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "util/files.hpp"
#include "util/text.hpp"

namespace {

// Joins whole copies of piece, so a multi-byte character is repeated intact: 80 copies of a
// three-byte character give 240 bytes. With zero or negative times the result is empty.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) {
    out += piece;
  }
  return out;
}

TEST(SanitizeFilename, ReplacesForbiddenCharactersAndTrims) {
  struct Case {
    const char* why;
    std::string name;
    std::string expected;
  };
  // The rows fix the order of the steps too. Trimming comes before the device check, so "  PRN  "
  // becomes "PRN_". That check looks at the part before the first dot, so "aux.notes.v2" gets its
  // underscore there and not at the end. In the strings with \x codes, the letter after a code is
  // x, y or z, because a hex digit there would be read as part of the code.
  const Case cases[] = {
      {"forbidden characters become underscores", "Unit 1: Intro/Overview?",
       "Unit 1_ Intro_Overview_"},
      {"all nine forbidden characters", "\\/:*?\"<>|", "_________"},
      {"empty title", "", "untitled"},
      {"underscores that replace characters are not trimmed", "??", "__"},
      {"white space alone", " \t\n\r\v\f", "untitled"},
      {"trimmed after replacing", "  ?  ", "_"},
      {"white space inside is kept", "  a  b  ", "a  b"},
      {"ideographic spaces at the ends", "\u3000课后练习\u3000", "课后练习"},
      {"no-break, em and narrow spaces at the ends", "\u00A0x\u2003\u202F", "x"},
      {"U+001C to U+001F count as white space", "\x1C\x1Fx\x1D\x1E", "x"},
      {"U+0085 counts as white space", "\u0085x\u0085", "x"},
      {"zero-width space is not white space", "\u200Bx", "\u200Bx"},
      {"control characters in the middle are kept", "a\x01z\x7Fy", "a\x01z\x7Fy"},
      {"a dot inside is kept", "a.b", "a.b"},
      {"a trailing dot, which Windows drops", "name.", "name_"},
      {"only the last trailing dot", "..", "._"},
      {"reserved device name", "CON", "CON_"},
      {"reserved in any letter case", "aux", "aux_"},
      {"reserved with an extension", "CON.txt", "CON_.txt"},
      {"reserved before the first dot", "aux.notes.v2", "aux_.notes.v2"},
      {"reserved with spaces before the dot", "nul .x", "nul _.x"},
      {"numbered devices", "com1", "com1_"},
      {"numbered devices up to nine", "LPT9.srt", "LPT9_.srt"},
      {"superscript digit", "COM¹", "COM¹_"},
      {"console input", "CONIN$", "CONIN$_"},
      {"console output, any case, with an extension", "conout$.txt", "conout$_.txt"},
      {"the clock", "Clock$", "Clock$_"},
      {"a console name without its dollar", "CONIN", "CONIN"},
      {"two digits are no device", "COM10", "COM10"},
      {"longer names are no device", "CONSOLE", "CONSOLE"},
      {"a device name later in the name", "x.CON", "x.CON"},
      {"a device name after trimming", "  PRN  ", "PRN_"},
      {"other punctuation passes", "a#b%c&d'e", "a#b%c&d'e"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure message, since all rows are checked by the same statement.
    SCOPED_TRACE(c.why);
    EXPECT_EQ(sanitize_filename(c.name), c.expected);
  }
}

TEST(OutputNames, NumbersNamesWrittenInThisRun) {
  // Well past the cut at 240 bytes. The cut leaves room for what follows the stem: 240 bytes and "
  // (2).txt" make 248.
  const std::string long_ascii(300, 'a');
  const std::string long_chinese = repeat("长", 100);  // 300 bytes
  struct Case {
    const char* why;
    std::vector<std::filesystem::path> written;
    std::string title;
    std::filesystem::path expected;
  };
  // The lowest free name wins, starting with the plain one: when only "x (2).txt" is taken,
  // "x.txt" is still the answer. A clash needs the same folder, so srt/x.txt does not block
  // subtitles/x.txt. Names are compared without regard to letter case, but the answer keeps the
  // case of the title that was asked for.
  const Case cases[] = {
      {"nothing written yet", {}, "x", "subtitles/x.txt"},
      {"title cleaned", {}, " a/b ", "subtitles/a_b.txt"},
      {"plain name taken", {"subtitles/x.txt"}, "x", "subtitles/x (2).txt"},
      {"first two taken", {"subtitles/x.txt", "subtitles/x (2).txt"}, "x", "subtitles/x (3).txt"},
      {"only a numbered name taken", {"subtitles/x (2).txt"}, "x", "subtitles/x.txt"},
      {"same name in the other folder", {"srt/x.txt"}, "x", "subtitles/x.txt"},
      {"another stem taken", {"subtitles/y.txt"}, "x", "subtitles/x.txt"},
      {"long title cut to 240 bytes",
       {},
       long_ascii,
       "subtitles/" + std::string(240, 'a') + ".txt"},
      {"numbered long title",
       {"subtitles/" + std::string(240, 'a') + ".txt"},
       long_ascii,
       "subtitles/" + std::string(240, 'a') + " (2).txt"},
      {"long Chinese title cut between characters",
       {},
       long_chinese,
       path_from_utf8("subtitles/" + repeat("长", 80) + ".txt")},
      // One file on Windows, on a USB stick, under WSL's /mnt/c.
      {"a name that differs only in letter case",
       {path_from_utf8("subtitles/MATLAB 实验.txt")},
       "Matlab 实验",
       path_from_utf8("subtitles/Matlab 实验 (2).txt")},
      {"letter case beyond ASCII",
       {path_from_utf8("subtitles/ΣΟΦΊΑ.txt")},
       "σοφία",
       path_from_utf8("subtitles/σοφία (2).txt")},
      {"a numbered name in another case",
       {"subtitles/X.txt", "subtitles/x (2).txt"},
       "x",
       "subtitles/x (3).txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new object for each row, so that names marked for one case cannot change the numbers of
    // the next.
    OutputNames names;
    for (const std::filesystem::path& path : c.written) {
      // No file is created here; marking the path is enough to make its name count as taken.
      names.mark_written(path);
    }
    EXPECT_EQ(names.track_list(c.title), c.expected);
  }
}

// Two lessons whose titles differ only in letter case, and their tracks: every file is a name of
// its own however the file system compares letters.
TEST(OutputNames, KeepsNamesApartThatDifferOnlyInLetterCase) {
  OutputNames names;
  std::vector<std::string> written;
  for (const char* title : {"MATLAB 实验", "Matlab 实验", "matlab 实验"}) {
    const std::filesystem::path list = names.track_list(title);
    // Marked before the next title asks, so that "Matlab" is compared with "MATLAB" and gets (2),
    // and "matlab" then gets (3).
    names.mark_written(list);
    // The stem already carries the duplicate number, and that is how the tracks follow their list:
    // "Matlab 实验 (2)" leads to "srt/Matlab 实验 (2).srt".
    const std::string stem = path_to_utf8(list.stem());
    for (const int track : {1, 2}) {
      const std::filesystem::path srt = names.srt(stem, track, "EN");
      names.mark_written(srt);
      written.push_back(path_to_utf8(srt));
    }
    written.push_back(path_to_utf8(list));
  }
  // The language is passed for both tracks, but the first track's name leaves it out and the
  // second has ".EN". Without that tag the two tracks of a lesson would ask for the same name.
  EXPECT_EQ(written,
            (std::vector<std::string>{"srt/MATLAB 实验.srt", "srt/MATLAB 实验.EN.srt",
                                      "subtitles/MATLAB 实验.txt", "srt/Matlab 实验 (2).srt",
                                      "srt/Matlab 实验 (2).EN.srt", "subtitles/Matlab 实验 (2).txt",
                                      "srt/matlab 实验 (3).srt", "srt/matlab 实验 (3).EN.srt",
                                      "subtitles/matlab 实验 (3).txt"}));
  // A set drops equal entries, so two of the nine names that fold to the same text would leave it
  // smaller than the list.
  std::set<std::string> folded;
  for (const std::string& name : written) {
    folded.insert(fold_case_utf8(name));
  }
  EXPECT_EQ(folded.size(), written.size());
}

// What an earlier run's index claims: the owner gets its own name back, in the letter case it has
// on the disk; another owner never gets it.
TEST(OutputNames, GivesAClaimedNameToItsOwnerAlone) {
  struct Case {
    const char* why;
    // A list of pairs keeps the order of the claims, which one row needs: T (4) is claimed before
    // T (2), and the answer is still T (2), the lowest and not the first.
    std::vector<std::pair<std::string, std::string>> claims;  // name, owner
    std::vector<std::string> written;
    std::string owner;
    std::string expected;
  };
  // An owner's claim goes before a free lower name: with T (3) claimed by "a", the answer is T (3)
  // although T and T (2) are free. Once that claim is written in this run it is used up, and the
  // search starts at the plain name again. A claim on another stem, such as "T x", does not count
  // for the title T.
  const Case cases[] = {
      {"unclaimed", {}, {}, "a", "subtitles/T.txt"},
      {"claimed by another", {{"subtitles/T.txt", "b"}}, {}, "a", "subtitles/T (2).txt"},
      {"claimed by another in another case",
       {{"subtitles/t.txt", "b"}},
       {},
       "a",
       "subtitles/T (2).txt"},
      {"its own claim past a free name",
       {{"subtitles/T (3).txt", "a"}},
       {},
       "a",
       "subtitles/T (3).txt"},
      {"its own claim, as on the disk",
       {{"subtitles/t (2).txt", "a"}},
       {},
       "a",
       "subtitles/t (2).txt"},
      {"its own claim written in this run",
       {{"subtitles/T (2).txt", "a"}},
       {"subtitles/T (2).txt"},
       "a",
       "subtitles/T.txt"},
      {"the lowest of its claims",
       {{"subtitles/T (4).txt", "a"}, {"subtitles/T (2).txt", "a"}},
       {},
       "a",
       "subtitles/T (2).txt"},
      {"its claim of another stem", {{"subtitles/T x.txt", "a"}}, {}, "a", "subtitles/T.txt"},
      {"no owner takes no claimed name", {{"subtitles/T.txt", "b"}}, {}, "", "subtitles/T (2).txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    OutputNames names;
    for (const auto& [name, owner] : c.claims) {
      names.claim(path_from_utf8(name), owner);
    }
    for (const std::string& name : c.written) {
      // Comes after the claims, as in a run that reads its index before it saves. In the row that
      // has both, the mark must win over the owner's own claim.
      names.mark_written(path_from_utf8(name));
    }
    EXPECT_EQ(path_to_utf8(names.track_list("T", c.owner)), c.expected);
  }
}

// In a folder without an index a file is kept by its name only when no other lesson could have
// written it: a title shared, in any letter case, or the stem of another's later file.
TEST(OutputNames, TellsANameOnlyOneLessonCouldHaveWritten) {
  OutputNames names;
  // Each pair is a lesson's id and title, chosen to collide. The second track of "Intro" can be
  // "Intro.2.srt", which is the first track of "intro.2" once letter case is ignored. The second
  // list of "Lab" is "Lab (2).txt", the plain name of lesson 7.
  names.note_lessons({{"1", "同名"},
                      {"2", "同名"},
                      {"3", "Intro"},
                      {"4", "intro.2"},
                      {"5", "Matlab"},
                      {"6", "MATLAB"},
                      {"7", "Lab (2)"},
                      {"8", "Lab"},
                      {"9", "Solo"},
                      {"10", std::string(230, 'x')}});
  struct Case {
    const char* why;
    std::string path;
    std::string knowledge_id;
    bool expected;
  };
  // The verdict belongs to a path together with an id: Solo.txt is true for lesson 9 and false for
  // lesson 3. Doubt also gives false. The 230-byte stem matches a single lesson, yet it is refused
  // because a name of that length may be a cut one.
  const Case cases[] = {
      {"a title of its own", "subtitles/Solo.txt", "9", true},
      {"its later track", "srt/Solo.en.srt", "9", true},
      {"its second video", "subtitles/Solo (2).txt", "9", true},
      {"another lesson's name", "subtitles/Solo.txt", "3", false},
      {"a title two lessons share", "subtitles/同名.txt", "1", false},
      {"the numbered name of a shared title", "srt/同名 (2).srt", "2", false},
      {"a stem another lesson's later track makes", "srt/intro.2.srt", "4", false},
      {"the first lesson's plain name beside it", "srt/Intro.srt", "3", true},
      {"titles apart only in letter case", "subtitles/Matlab.txt", "5", false},
      {"a title like another's numbered name", "subtitles/Lab (2).txt", "7", false},
      {"a name no lesson makes", "subtitles/Other.txt", "9", false},
      {"a name long enough to have been cut", "subtitles/" + std::string(230, 'x') + ".txt", "10",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(names.is_lessons_alone(path_from_utf8(c.path), c.knowledge_id), c.expected);
  }
}

// Long stems near the limit: no name passes 255 bytes, no suffix is cut, and the stem is only
// ever cut between characters. Once a 250-byte stem lost the track number of its second track,
// and a 251-byte one got its second track numbered as a duplicate.
TEST(OutputNames, KeepEverySuffixWholeNearTheLengthLimit) {
  for (const char* piece : {"a", "长"}) {
    const std::size_t piece_bytes = std::string(piece).size();
    for (std::size_t bytes = 236; bytes <= 255; ++bytes) {
      // Builds a title of exactly the wanted length. For 250 bytes of a three-byte character that
      // is 83 copies, or 249 bytes, and one "a".
      const std::string title = repeat(piece, static_cast<int>(bytes / piece_bytes)) +
                                std::string(bytes % piece_bytes, 'a');
      SCOPED_TRACE(std::to_string(bytes) + " bytes of " + piece);
      OutputNames names;
      // Two lessons of the same title.
      const std::filesystem::path first = names.track_list(title);
      names.mark_written(first);
      const std::filesystem::path duplicate = names.track_list(title);
      names.mark_written(duplicate);
      EXPECT_TRUE(duplicate.filename().string().ends_with(" (2).txt")) << duplicate;
      for (const std::filesystem::path& list : {first, duplicate}) {
        const std::string stem = list.stem().string();
        // Without its number the stem must be a beginning of the title. The first list has no "
        // (", so find returns npos and substr keeps the whole stem.
        ASSERT_TRUE(title.starts_with(stem.substr(0, stem.find(" ("))));
        // The suffix grows with the track: 4 bytes for ".srt", 6 for ".2.srt" and 7 for ".10.srt".
        // A stem of 240 bytes with " (2)" and ".10.srt" comes to 251.
        for (const int track : {1, 2, 10}) {
          const std::filesystem::path srt = names.srt(stem, track);
          // The mark on track 2 of the first list is also what makes the last request below a
          // duplicate.
          names.mark_written(srt);
          const std::string name = srt.filename().string();
          const std::string suffix =
              track == 1 ? ".srt" : std::string(".").append(std::to_string(track)).append(".srt");
          EXPECT_LE(name.size(), MAX_FILE_NAME_BYTES) << name;
          EXPECT_TRUE(name.ends_with(suffix)) << name;
          // A cut inside a three-byte character would leave a broken sequence before the suffix,
          // and it would show here.
          EXPECT_TRUE(is_valid_utf8(name)) << name;
          // The part before the suffix may be shorter than the list's stem but not different from
          // it, so a duplicate number put in by mistake fails here.
          EXPECT_TRUE(stem.starts_with(name.substr(0, name.size() - suffix.size()))) << name;
        }
        EXPECT_LE(list.filename().string().size(), MAX_FILE_NAME_BYTES);
      }
      // The same list and track again in this run is numbered as a duplicate, whole.
      const std::filesystem::path again = names.srt(first.stem().string(), 2);
      EXPECT_TRUE(again.filename().string().ends_with(".2 (2).srt")) << again;
      EXPECT_LE(again.filename().string().size(), MAX_FILE_NAME_BYTES);
    }
  }
}

}  // namespace
