// Resumes (--skip-existing) over a folder that an earlier run, an earlier version or a damaged
// course index left: every lesson ends with its own texts, whatever was there.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "catalogue/course_page.hpp"
#include "platform/endpoints.hpp"
#include "run/course_index.hpp"
#include "run/transcript_phase.hpp"
#include "support/phase_run.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace {

using Lines = std::vector<std::string>;

// The text of lesson `knowledge_id`'s track in `language`; it names both, so that a file shows
// whose it is.
std::string srt_text(const std::string& knowledge_id, const std::string& language) {
  return "1\n00:00:00,000 --> 00:00:01,000\nL" + knowledge_id + "-" + language + "\n";
}

// The "L{id}-{language}" marks in `text`, in order.
Lines marks_in(const std::string& text) {
  Lines marks;
  for (std::size_t at = text.find('L'); at != std::string::npos; at = text.find('L', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
      ++end;
    }
    if (end == at + 1 || end >= text.size() || text[end] != '-') {
      continue;
    }
    std::size_t language_end = end + 1;
    while (language_end < text.size() && text[language_end] >= 'a' && text[language_end] <= 'z') {
      ++language_end;
    }
    marks.push_back(text.substr(at, language_end - at));
  }
  return marks;
}

// `text` (UTF-8) as Notepad saves "Unicode": UTF-16LE after a byte-order mark.
std::string utf16le(const std::string& text) {
  std::string out = "\xFF\xFE";
  const auto unit = [&out](char32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_code_point(text, pos).value_or(U'\uFFFD');
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// The platform as the routes need it: each lesson's video "o{id}" has a list of tracks
// "/t.srt?t={id}-{language}"; the cookie may expire, lesson 1's cards may fail, its list may gain
// an English track whose text may fail.
struct Platform {
  std::atomic<bool> cookie_expired{false};
  std::atomic<bool> lesson_1_fails{false};
  std::atomic<bool> english_added{false};
  std::atomic<bool> english_fails{false};

  void serve(FakePlatform& platform) {
    platform.route(CARDS_PATH, [this](const RecordedRequest& request) {
      const std::string id = request.param("knowledgeid");
      if (cookie_expired) {
        return Reply{200, "<!DOCTYPE html><html><title>用户登录</title></html>"};
      }
      if (id == "1" && lesson_1_fails) {
        return Reply{500, "busy"};
      }
      return Reply{
          200, cards_page_html(
                   {{"attachments", {{{"type", "video"}, {"objectId", "o" + id}, {"mid", 1}}}}})};
    });
    const std::string base = platform.url("/t.srt?t=");
    platform.route(RICH_ALLSUBTITLE_PATH, [this, base](const RecordedRequest& request) {
      const std::string id = request.param("objectid").substr(1);
      std::string list = "[";
      if (id == "1" && english_added) {
        list += R"({"language": "en", "url": ")" + base + id + R"(-en"}, )";
      }
      list += R"({"language": "zh", "url": ")" + base + id + R"(-zh"}])";
      return Reply{200, list, "application/json"};
    });
    platform.route("/t.srt", [this](const RecordedRequest& request) {
      const std::string t = request.param("t");
      if (t.ends_with("-en") && english_fails) {
        return Reply{404, ""};
      }
      const std::size_t dash = t.find('-');
      return Reply{200, srt_text(t.substr(0, dash), t.substr(dash + 1)), "application/x-subrip"};
    });
  }
};

struct ResumeRun : PhaseRun {
  Platform served;
  CoursePage page;
  std::vector<LessonOutcome> outcomes;

  ResumeRun() {
    served.serve(platform);
  }

  // One run of the program's phases over the folder; what it printed.
  Lines run(bool skip_existing, bool transcript = false) {
    Lines lines = start_run(skip_existing).lines;
    for (const PhaseOutput& phase :
         {output_of([&] { outcomes = run_lesson_phase(page.entries, context); }), run_srt(),
          transcript ? output_of([&] { run_transcript_phase(page, outcomes, context); })
                     : PhaseOutput{}}) {
      EXPECT_EQ(phase.failure, std::nullopt);
      lines.insert(lines.end(), phase.lines.begin(), phase.lines.end());
    }
    return lines;
  }

  std::filesystem::path index_file() const {
    return folder.path() / SUBTITLES_FOLDER / COURSE_INDEX_FILE;
  }

  // The index file's text; empty when there is none, or a folder stands in its place.
  std::string index_text() const {
    return std::filesystem::is_regular_file(index_file())
               ? folder.read(std::filesystem::path(SUBTITLES_FOLDER) / COURSE_INDEX_FILE)
               : std::string();
  }
};

// A damage done to the course index before the last run.
struct Damage {
  const char* name;
  std::function<void(ResumeRun&)> apply;
  bool left_as_it_is;  // the run must not write over it
};

void replace_index(ResumeRun& run, const std::string& text) {
  run.folder.write(std::filesystem::path(SUBTITLES_FOLDER) / COURSE_INDEX_FILE, text);
}

const Damage DAMAGES[] = {
    {"an intact index (none, for the folder of an earlier version)", [](ResumeRun&) {}, false},
    {"cut short",
     [](ResumeRun& r) {
       const std::string text = r.index_text();
       replace_index(r, text.empty() ? R"({"version": 2, "track_lists": [)"
                                     : text.substr(0, text.size() * 2 / 3));
     },
     false},
    {"a newer version",
     [](ResumeRun& r) { replace_index(r, R"({"version": 9, "track_lists": "other"})"); }, true},
    {"empty", [](ResumeRun& r) { replace_index(r, ""); }, false},
    {"deeply nested",
     [](ResumeRun& r) { replace_index(r, std::string(100000, '[') + std::string(100000, ']')); },
     false},
    {"saved as UTF-16 by Notepad",
     [](ResumeRun& r) {
       const std::string text = r.index_text();
       replace_index(r, utf16le(text.empty() ? R"({"version": 2})" : text));
     },
     false},
    {"track_lists not an array",
     [](ResumeRun& r) {
       replace_index(r, R"({"version": 2, "track_lists": {"file": "T.txt"}, "srt": []})");
     },
     false},
    {"a folder in its place",
     [](ResumeRun& r) {
       std::filesystem::remove(r.index_file());
       std::filesystem::create_directories(r.index_file() / "inside");
     },
     true},
};

// A route: the lessons, what comes before the last run, and the texts course.md must show.
struct Route {
  const char* name;
  std::vector<KnowledgeEntry> lessons;
  std::function<void(ResumeRun&)> before;  // the runs before the last, and the platform after
  Lines transcript;                        // the marks of course.md, in order
};

const Route ROUTES[] = {
    // A folder from before the index: lesson 2's files under the title both lessons share. A
    // resume with an expired cookie once wrote an index vouching for them.
    {"upgrade",
     {{"1", "同名"}, {"2", "同名"}},
     [](ResumeRun& r) {
       r.folder.write("subtitles/同名.txt",
                      R"([{"language": "zh", "url": ")" + r.platform.url("/t.srt?t=2-zh") + "\"}]");
       r.folder.write("srt/同名.srt", srt_text("2", "zh"));
       r.served.cookie_expired = true;
       r.run(true);
       r.served.cookie_expired = false;
     },
     {"L1-zh", "L2-zh"}},
    // [zh] becomes [en, zh] and the English text fails once: the Chinese file was then kept as
    // the English track.
    {"a list that changes",
     {{"1", "第一课"}, {"2", "第二课"}},
     [](ResumeRun& r) {
       r.run(false);
       r.served.english_added = true;
       r.served.english_fails = true;
       r.run(false);
       r.served.english_fails = false;
     },
     {"L1-en", "L2-zh"}},
    // Lesson 1 fails at first, so lesson 2 takes the name both titles give.
    {"lessons titled alike, the first late",
     {{"1", "T"}, {"2", "T"}},
     [](ResumeRun& r) {
       r.served.lesson_1_fails = true;
       r.run(false);
       r.served.lesson_1_fails = false;
     },
     {"L1-zh", "L2-zh"}},
};

TEST(Resume, EndsWithEveryLessonsOwnTexts) {
  for (const Route& route : ROUTES) {
    for (const Damage& damage : DAMAGES) {
      SCOPED_TRACE(std::string(route.name) + ", " + damage.name);
      ResumeRun run;
      run.page.entries = route.lessons;
      run.page.title = "课程";
      route.before(run);
      damage.apply(run);
      const std::string damaged = run.index_text();

      const Lines lines = run.run(true, true);

      // One warning for a damaged index, none for an intact or absent one.
      const std::size_t index_lines =
          std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find(COURSE_INDEX_FILE) != std::string::npos;
          });
      EXPECT_EQ(index_lines, &damage == &DAMAGES[0] ? 0u : 1u) << ::testing::PrintToString(lines);
      EXPECT_EQ(marks_in(run.folder.read("transcript/course.md")), route.transcript)
          << run.folder.read("transcript/course.md");

      // Each lesson's list holds its own video's tracks, and each text in "srt" is of the lesson
      // whose list it is named after.
      std::map<std::string, std::string> lesson_of_stem;
      for (std::size_t i = 0; i < route.lessons.size(); ++i) {
        ASSERT_EQ(run.outcomes[i].track_lists.size(), 1u);
        const std::filesystem::path list = run.outcomes[i].track_lists[0];
        const std::string id = route.lessons[i].knowledge_id;
        EXPECT_NE(run.folder.read(list).find("t=" + id + "-"), std::string::npos) << list;
        lesson_of_stem[path_to_utf8(list.stem())] = id;
      }
      for (const auto& entry : std::filesystem::directory_iterator(run.folder.path() / "srt")) {
        const std::string name = path_to_utf8(entry.path().filename());
        std::string owner;
        for (const auto& [stem, id] : lesson_of_stem) {
          if (name.starts_with(stem + ".") && stem.size() > owner.size()) {
            owner = id;
          }
        }
        const Lines marks = marks_in(run.folder.read("srt" / entry.path().filename()));
        ASSERT_EQ(marks.size(), 1u) << name;
        EXPECT_TRUE(marks[0].starts_with("L" + owner + "-")) << name << " holds " << marks[0];
      }

      if (damage.left_as_it_is) {
        EXPECT_EQ(run.index_text(), damaged);
        EXPECT_TRUE(std::filesystem::exists(run.index_file()));
        continue;
      }
      // What the index vouches for is what the files hold.
      const CourseIndex index = CourseIndex::load(run.folder.path() / SUBTITLES_FOLDER);
      ASSERT_EQ(index.state(), CourseIndex::State::usable) << index.problem();
      for (const SrtRecord& record : index.srts()) {
        SCOPED_TRACE(record.file);
        const std::string text = run.folder.read("srt/" + record.file);
        EXPECT_EQ(text_digest(text), record.digest);
        const TrackListRecord* list = index.track_list(record.track_list);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(marks_in(text), Lines{"L" + list->knowledge_id + "-" + record.language});
        EXPECT_NE(record.url.find("t=" + list->knowledge_id + "-" + record.language),
                  std::string::npos);
      }
    }
  }
}

// Nothing is flushed to the disk: after a power loss a saved text may be cut short and the index
// with it. The digests and an unreadable index then keep nothing wrong: every text is fetched
// again.
TEST(Resume, AfterAPowerLossFetchesEveryTextAgain) {
  ResumeRun run;
  run.page.entries = {{"1", "第一课"}, {"2", "第二课"}};
  run.run(false);
  const std::size_t fetched = run.platform.requests_to("/t.srt").size();
  ASSERT_EQ(fetched, 2u);
  const std::string whole = run.folder.read("srt/第一课.srt");
  run.folder.write("srt/第一课.srt", whole.substr(0, whole.size() / 2));
  const std::string index = run.index_text();
  replace_index(run, index.substr(0, index.size() / 2));

  const Lines lines = run.run(true);

  EXPECT_EQ(run.platform.requests_to("/t.srt").size(), 2 * fetched)
      << ::testing::PrintToString(lines);
  EXPECT_EQ(run.folder.read("srt/第一课.srt"), whole);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("[INFO] Kept"); }),
            0);
}

}  // namespace
