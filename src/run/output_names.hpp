// Names of the files a run writes, in one place: cleaning a lesson title into a file name, cutting
// it to what a file system accepts, numbering duplicates " (n)" and later tracks ".k". Each name
// is written at most once per run, so no track list or subtitle text is lost to a later one of the
// same name, and no name passes 255 bytes or loses a suffix to the cut. Names are told apart by
// their case-folded form: Windows, and a USB stick or a Windows folder mounted on Linux, take
// "MATLAB.txt" and "Matlab.txt" for one file.
#pragma once
#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "catalogue/knowledge_entry.hpp"
#include "run/course_folder.hpp"

/// The longest file name, in bytes, that common file systems accept.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;

/// A file name stem for a lesson title: the characters Windows forbids in names become "_", white
/// space is trimmed, an empty result is "untitled", a name Windows keeps for a device (CON, PRN,
/// AUX, NUL, CONIN$, CONOUT$, CLOCK$, COM0 to COM9, LPT0 to LPT9, in any case, before the first
/// dot) gets "_" after it, and a dot or space at the end becomes "_". The same on every platform.
std::string sanitize_filename(std::string_view name);

/// Course folder paths in order of their text, a separator as "/": the order of path's own
/// comparison for names one folder deep, without its walk over components, which a set of a
/// thousand names pays on every insert.
struct PathTextOrder {
  bool operator()(const std::filesystem::path& a, const std::filesystem::path& b) const {
    // As the strings' own comparison does: by unsigned code unit.
    using Unit = std::make_unsigned_t<std::filesystem::path::value_type>;
    const auto slash = [](std::filesystem::path::value_type c) {
      return static_cast<Unit>(c == std::filesystem::path::preferred_separator ? '/' : c);
    };
    return std::lexicographical_compare(
        a.native().begin(), a.native().end(), b.native().begin(), b.native().end(),
        [&](auto x, auto y) { return slash(x) < slash(y); });
  }
};

/// Hands out names so that each is written at most once per run, and, once an earlier run's index
/// says what a name holds, a name is never given to what another owner's file holds: an owner (a
/// lesson's video, a video's track list) keeps its name from run to run, whatever succeeds first.
class OutputNames {
 public:
  /// Records that `path` holds what `owner` names (from the course index).
  void claim(const std::filesystem::path& path, const std::string& owner);

  /// "subtitles/{stem}.txt" for a lesson title, its stem cleaned and, when too long for a name,
  /// cut to 240 bytes; " (2)", " (3)", ... before ".txt" when the name was written in this run or
  /// is claimed by another owner. The name `owner` claims wins when it is one of these.
  std::filesystem::path track_list(std::string_view title, const std::string& owner = {}) const;

  /// "srt/{list_stem}.srt" for the first saved track of a track list; for later ones
  /// "srt/{list_stem}.{language}.srt" when `language` is a usable language tag (letters, digits,
  /// "-" and "_", at most 16), else "srt/{list_stem}.{track}.srt"; " (n)" before ".srt" as for
  /// track_list. The stem is cut so that every suffix fits.
  std::filesystem::path srt(std::string_view list_stem, int track, std::string_view language = {},
                            const std::string& owner = {}) const;

  void mark_written(const std::filesystem::path& path);
  /// Gives back a name marked written whose file could not be put in place after all.
  void forget_written(const std::filesystem::path& path);

  /// Every name written (saved or kept) in this run, in order of name.
  const std::set<std::filesystem::path, PathTextOrder>& written() const {
    return written_;
  }

  /// Notes the course's lessons, for is_lessons_alone.
  void note_lessons(const std::vector<KnowledgeEntry>& lessons);

  /// Whether, of the lessons noted, only the lesson `knowledge_id` could have written `path` by
  /// its name (any run, any version): no other lesson's title cleans to the stem it starts with.
  /// In a folder without a course index, this is all that tells whose file it is. False for a name
  /// long enough to have been cut.
  bool is_lessons_alone(const std::filesystem::path& path, const std::string& knowledge_id) const;

 private:
  std::filesystem::path next_free(const char* folder, std::string_view stem,
                                  std::string_view track_suffix, std::string_view extension,
                                  const std::string& owner) const;

  std::set<std::filesystem::path, PathTextOrder> written_;
  std::unordered_set<std::string> written_keys_;         // case-folded
  std::unordered_map<std::string, std::string> owners_;  // case-folded claimed name -> owner
  std::unordered_map<std::string, std::vector<std::filesystem::path>> claims_;  // owner -> names
  struct StemOwner {
    std::string knowledge_id;
    bool shared = false;  // more than one lesson's title cleans to the stem
  };
  std::unordered_map<std::string, StemOwner> lesson_stems_;  // case-folded
};
