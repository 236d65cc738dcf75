#include "run/course_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/platform_fixture.hpp"
#include "support/temp_dir.hpp"
#include "util/json_util.hpp"

namespace {

const TrackListRecord LIST{"Intro.txt", "333", "o1", "0123456789abcdef", true};
const SrtRecord SRT{"Intro.srt", "Intro.txt",        1,   "http://h/zh.srt", "zh",
                    true,        "fedcba9876543210", true};

// The index text of the current version, with `lists` and `srts` as the records.
std::string index_text(const std::string& lists, const std::string& srts = "[]") {
  return R"({"version": 2, "track_lists": )" + lists + R"(, "srt": )" + srts + "}";
}

TEST(TextDigest, IsFnv1aOf64Bits) {
  EXPECT_EQ(text_digest(""), "cbf29ce484222325");
  EXPECT_EQ(text_digest("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(text_digest("foobar"), "85944171f73967e8");
}

// A text saved with Windows' line ends, or read back after a move between systems, is the same
// text: the digest is of the text as read.
TEST(TextDigest, IsOfTheTextAsReadBack) {
  EXPECT_EQ(text_digest("1\r\n2\r3\n"), text_digest("1\n2\n3\n"));
  EXPECT_EQ(text_digest("\r\r\n4\r"), text_digest("\n\n4\n"));
  EXPECT_NE(text_digest("1\n\n"), text_digest("1\n"));
  EXPECT_NE(text_digest("1\r\n"), text_digest("1"));
}

TEST(CourseIndex, ReadsWhatItWrote) {
  TempDir folder;
  CourseIndex index = CourseIndex::load(folder.path());
  EXPECT_EQ(index.state(), CourseIndex::State::absent);
  index.record(LIST);
  index.record(TrackListRecord{"Next.txt", "444", "o2", "1111111111111111", false});
  index.record(SRT);
  index.record(TrackListRecord{"Intro.txt", "333", "o3", "2222222222222222", true});  // replaces
  const SrtRecord outside{"a\xff\"\\\n\x01.srt", "Intro.txt", 2, "u", "", false,
                          "3333333333333333",    true};
  index.record(outside);
  index.save(folder.path());

  const CourseIndex read = CourseIndex::load(folder.path());
  EXPECT_EQ(read.state(), CourseIndex::State::usable) << read.problem();
  EXPECT_EQ(read.track_lists(),
            (std::vector<TrackListRecord>{{"Intro.txt", "333", "o3", "2222222222222222", true},
                                          {"Next.txt", "444", "o2", "1111111111111111", false}}));
  ASSERT_EQ(read.srts().size(), 2u);
  EXPECT_EQ(read.srts()[0], SRT);
  EXPECT_EQ(read.srts()[1].file, "a\uFFFD\"\\\n\x01.srt")
      << "invalid UTF-8 replaced, the index kept";
  EXPECT_EQ(read.srt("Intro.srt")->url, "http://h/zh.srt");
  EXPECT_EQ(read.track_list("Missing.txt"), nullptr);
}

// The index never grows past what a run reads back: 5 lessons of 3,800 tracks with long URLs once
// wrote one that every later resume threw away.
TEST(CourseIndexSlow, WritesNoMoreThanItReadsBack) {
  TempDir folder;
  CourseIndex index;
  const std::string url = "https://h/" + std::string(4000, 'u');
  std::string printed = stdout_of([&] {
    for (int i = 0; i < 5000; ++i) {
      SrtRecord record = SRT;
      record.file = "L" + std::to_string(i) + ".srt";
      record.url = url;
      index.record(record);
    }
    SrtRecord again = index.srts().front();
    again.digest = "0000000000000000";
    index.record(again);  // a record replaced takes no more room
  });
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_NE(printed.find("[WARN] .coursesubs-index.json would grow past 16 MiB"),
            std::string::npos)
      << printed;
  EXPECT_LT(index.srts().size(), 5000u);
  EXPECT_GT(index.srts().size(), 3900u);
  EXPECT_EQ(index.srts().front().digest, "0000000000000000");
  index.save(folder.path());
  EXPECT_LE(std::filesystem::file_size(folder.path() / COURSE_INDEX_FILE), MAX_INDEX_BYTES);
  const CourseIndex read = CourseIndex::load(folder.path());
  EXPECT_EQ(read.state(), CourseIndex::State::usable) << read.problem();
  EXPECT_EQ(read.srts().size(), index.srts().size());
}

// Each way an index can be there and not be read: nothing is kept on its word; it is made anew,
// unless a newer version wrote it or a folder stands in its place.
TEST(CourseIndex, TellsAnIndexItCannotUse) {
  const std::string list = R"([{"file": "Intro.txt", "knowledge_id": "333", "object_id": "o1",
                                "digest": "0123456789abcdef", "checked": true}])";
  struct Case {
    const char* why;
    std::string text;
    CourseIndex::State state;
    bool writable;
  };
  const std::string whole = index_text(list);
  const Case cases[] = {
      {"whole", whole, CourseIndex::State::usable, true},
      {"cut short", whole.substr(0, whole.size() / 2), CourseIndex::State::unusable, true},
      {"empty", "", CourseIndex::State::unusable, true},
      {"a newer version", R"({"version": 3, "track_lists": {"any": "shape"}})",
       CourseIndex::State::unusable, false},
      {"a newer version, cut short after it", R"({"version": 3, "track_lists": [)",
       CourseIndex::State::unusable, false},
      {"an earlier version: an older folder", R"({"version": 1, "track_lists": []})",
       CourseIndex::State::absent, true},
      {"no version", R"({"track_lists": []})", CourseIndex::State::unusable, true},
      {"a version that is text", R"({"version": "2"})", CourseIndex::State::unusable, true},
      {"deeply nested", std::string(100000, '[') + std::string(100000, ']'),
       CourseIndex::State::unusable, true},
      {"nested inside a member",
       R"({"version": 2, "x": )" + std::string(600, '[') + std::string(600, ']') + "}",
       CourseIndex::State::unusable, true},
      {"UTF-16, as Notepad saves it", std::string("\xFF\xFE{\0\"\0", 6),
       CourseIndex::State::unusable, true},
      {"track_lists not an array", index_text(R"({"file": "Intro.txt"})"),
       CourseIndex::State::unusable, true},
      {"a record that is not an object", index_text("[7]"), CourseIndex::State::unusable, true},
      {"a record without its digest",
       index_text(R"([{"file": "a.txt", "knowledge_id": "1", "object_id": "o", "checked": true}])"),
       CourseIndex::State::unusable, true},
      {"a member of the wrong kind",
       index_text(R"([{"file": "a.txt", "knowledge_id": 1, "object_id": "o", "digest": "d",
                       "checked": true}])"),
       CourseIndex::State::unusable, true},
      {"an srt record without a track place",
       index_text("[]", R"([{"file": "a.srt", "track_list": "a.txt", "track": 0, "url": "u",
                             "language": "", "default": false, "digest": "d", "checked": true}])"),
       CourseIndex::State::unusable, true},
      {"members it does not know are passed over",
       R"({"note": {"deep": [[1]]}, "version": 2, "track_lists": [{"file": "a.txt", "x": [1],
           "knowledge_id": "1", "object_id": "o", "digest": "d", "checked": true}]})",
       CourseIndex::State::usable, true},
      {"top level an array", "[]", CourseIndex::State::unusable, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir folder;
    folder.write(COURSE_INDEX_FILE, c.text);
    CourseIndex index = CourseIndex::load(folder.path());
    EXPECT_EQ(index.state(), c.state) << index.problem();
    EXPECT_EQ(index.problem().empty(), c.state != CourseIndex::State::unusable) << index.problem();
    EXPECT_EQ(index.writable(), c.writable);
    if (c.state != CourseIndex::State::usable) {
      EXPECT_TRUE(index.track_lists().empty());
    }
    index.record(LIST);
    index.save(folder.path());
    EXPECT_EQ(folder.read(COURSE_INDEX_FILE) == c.text, !c.writable) << "left as it is";
  }

  TempDir folder;
  std::filesystem::create_directories(folder.path() / COURSE_INDEX_FILE);
  CourseIndex index = CourseIndex::load(folder.path());
  EXPECT_EQ(index.state(), CourseIndex::State::unusable);
  EXPECT_FALSE(index.writable());
  index.record(LIST);
  EXPECT_NO_THROW(index.save(folder.path())) << "a folder in its place is no reason to stop";
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / COURSE_INDEX_FILE));
}

// A record put, found or written takes the same time however many there are: a course of a
// hundred thousand files once took minutes in the index alone.
TEST(CourseIndexSlow, ReadsAndWritesInLinearTime) {
  const auto started = std::chrono::steady_clock::now();
  CourseIndex index;
  constexpr int RECORDS = 40000;
  // Long names alike up to their end make each comparison of a search cost what it would; all
  // of them within the most an index holds.
  const std::string alike(100, 'x');
  for (int i = 0; i < RECORDS; ++i) {
    const std::string n = alike + std::to_string(i);
    index.record(SrtRecord{n + ".srt", n + ".txt", 1, "u", "zh", true, "0123456789abcdef", true});
    ASSERT_NE(index.srt(n + ".srt"), nullptr);
  }
  index.record(SrtRecord{alike + "7.srt", "7.txt", 2, "u", "en", false, "0123456789abcdef", true});
  EXPECT_EQ(index.srts().size(), static_cast<std::size_t>(RECORDS));
  EXPECT_EQ(index.srt(alike + "7.srt")->track, 2);
  EXPECT_GT(index.text().size(), static_cast<std::size_t>(RECORDS) * 300);

  // Many more than a course has.
  TempDir folder;
  CourseIndex large;
  constexpr int LISTS = 30000;
  for (int i = 0; i < LISTS; ++i) {
    const std::string n = std::to_string(i);
    large.record(TrackListRecord{n + ".txt", n, "o" + n, "0123456789abcdef", true});
  }
  large.save(folder.path());
  const CourseIndex read = CourseIndex::load(folder.path());
  EXPECT_EQ(read.state(), CourseIndex::State::usable) << read.problem();
  EXPECT_EQ(read.track_lists().size(), static_cast<std::size_t>(LISTS));
  EXPECT_EQ(read.track_list("29999.txt")->object_id, "o29999");
  // Well under a second here; a search through the records for each took minutes.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

}  // namespace
