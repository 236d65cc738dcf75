/*
 * Runs the transcript phase over a scratch course folder and compares what it leaves there with
 * exact text. The fixture first puts each subtitle text where the phase expects it, as a file, a
 * taken name and an index record, then hands the phase a page and outcomes built from one list of
 * lessons. One run covers the choice of track, lessons of several videos and the different reasons
 * for having no text.
 */
#include "run/transcript_phase.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/phase_run.hpp"

namespace {

std::string srt(const std::string& text) {
  return "1\n00:00:01,000 --> 00:00:02,000\n" + text + "\n";
}

// The subtitle texts of this run as the SRT phase leaves them: the file, its name taken, its
// record in the course index.
struct TranscriptRun : PhaseRun {
  // The digest is computed here from the very content written, so record and file agree whatever
  // the caller left in that field.
  void add_text(SrtRecord record, const std::string& content) {
    folder.write("srt/" + record.file, content);
    names.mark_written(std::filesystem::path("srt") / record.file);
    record.digest = text_digest(content);
    index.record(record);
  }

  PhaseOutput run_transcript(const std::vector<std::pair<std::string, LessonOutcome>>& lessons) {
    CoursePage page;
    page.title = "课程";
    std::vector<LessonOutcome> outcomes;
    for (const auto& [title, outcome] : lessons) {
      // Entries are numbered from 1 by position, and entry and outcome are pushed together, so
      // both lists have the same order and length.
      page.entries.push_back({std::to_string(page.entries.size() + 1), title});
      outcomes.push_back(outcome);
    }
    return output_of([&] { run_transcript_phase(page, outcomes, context); });
  }
};

LessonOutcome videos(std::vector<std::filesystem::path> lists) {
  return {LessonOutcome::Kind::videos, std::move(lists)};
}

// Which track of a video's list the course's document takes: the default one, else the first,
// among those that give text; every list of a lesson in its order; and why a lesson has no text.
TEST(TranscriptPhase, TakesEachListsDefaultTrackForTheCourse) {
  TranscriptRun run;
  run.add_text({"A.en.srt", "A.txt", 1, "", "en", false, ""}, srt("English"));
  run.add_text({"A.srt", "A.txt", 2, "", "zh", true, ""}, srt("默认的中文"));
  run.add_text({"B.srt", "B.txt", 1, "", "zh", false, ""}, srt("第一条"));
  run.add_text({"B.2.srt", "B.txt", 2, "", "zh", false, ""}, srt("第二条"));
  // This default track has no time line and so no cue, which makes the phase fall back to
  // C.en.srt.
  run.add_text({"C.srt", "C.txt", 1, "", "zh", true, ""}, "1\n没有时间\n");
  run.add_text({"C.en.srt", "C.txt", 2, "", "en", false, ""}, srt("The next best"));
  run.add_text({"D.srt", "D.txt", 1, "", "zh", true, ""}, "\n");
  run.add_text({"E1.srt", "E1.txt", 1, "", "zh", false, ""}, srt("第一个视频"));
  run.add_text({"E2.srt", "E2.txt", 1, "", "zh", false, ""}, srt("第二个视频"));
  // F lists a track that has no record in the index, while G lists none at all: the document words
  // the two differently.
  run.folder.write("subtitles/F.txt", R"([{"url":"http://127.0.0.1:9/f.srt","language":"zh"}])");
  run.folder.write("subtitles/G.txt", "[]");
  const PhaseOutput output = run.run_transcript({
      {"默认轨道", videos({"subtitles/A.txt"})},
      {"没有默认", videos({"subtitles/B.txt"})},
      {"默认的没有文字", videos({"subtitles/C.txt"})},
      {"只有空字幕", videos({"subtitles/D.txt"})},
      {"两个视频", videos({"subtitles/E1.txt", "subtitles/E2.txt"})},
      {"没下载到", videos({"subtitles/F.txt"})},
      {"空列表", videos({"subtitles/G.txt"})},
      {"无视频", {LessonOutcome::Kind::no_video, {}}},
  });
  ASSERT_FALSE(output.failure) << *output.failure;
  EXPECT_EQ(run.folder.read("transcript/course.md"),
            "# 课程\n\n"
            "共 8 节课时，4 节有字幕文字；没有文字的课时：只有空字幕、没下载到、空列表、无视频。\n"
            "\n## 默认轨道\n\n[00:01] 默认的中文\n"
            "\n## 没有默认\n\n[00:01] 第一条\n"
            "\n## 默认的没有文字\n\n[00:01] The next best\n"
            "\n## 只有空字幕\n\n（本课时的字幕没有文字）\n"
            "\n## 两个视频\n\n[00:01] 第一个视频\n\n[00:01] 第二个视频\n"
            "\n## 没下载到\n\n（本课时的字幕未能下载）\n"
            "\n## 空列表\n\n（本课时没有字幕）\n"
            "\n## 无视频\n\n（本课时没有视频）\n");
  // The English track lost to the default one in the course document, yet still gets a text file
  // of its own.
  EXPECT_EQ(run.folder.read("transcript/A.en.txt"), "[00:01] English\n");
  EXPECT_FALSE(run.folder.exists("transcript/C.txt")) << "no text file for a text without cues";
  EXPECT_TRUE(run.folder.exists("transcript/course.html"));
}

}  // namespace
