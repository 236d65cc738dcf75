// The lesson phase: every lesson's videos, each video's track list saved under "subtitles".
#pragma once
#include <filesystem>
#include <vector>

#include "catalogue/knowledge_entry.hpp"
#include "run/phase_context.hpp"

/// What the lesson phase found for one lesson.
struct LessonOutcome {
  enum class Kind {
    no_data,   // no cards object: not answered, or the sign-in page
    no_video,  // a cards object without video
    videos,    // videos, with a track list or without
  };
  Kind kind = Kind::no_data;
  std::vector<std::filesystem::path> track_lists;  // saved or kept, in the order of the videos
};

/// Creates "subtitles" in the course folder, then walks `catalogue` in order, printing progress
/// and problems, saving track lists and pausing after each one; gives one outcome per lesson, in
/// catalogue order. Throws on the failures that end the run (a request without a complete
/// response, a cards object of the wrong shape, a folder or file that cannot be made).
std::vector<LessonOutcome> run_lesson_phase(const std::vector<KnowledgeEntry>& catalogue,
                                            PhaseContext& context);
