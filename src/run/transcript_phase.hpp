// The transcript phase (--transcript): readable text from the subtitle texts of this run, one file
// per ".srt" and the whole course as one Markdown document in catalogue order.
#pragma once
#include <vector>

#include "catalogue/course_page.hpp"
#include "run/lesson_phase.hpp"
#include "run/phase_context.hpp"

/// Creates "transcript" in the course folder (throws when it cannot), writes
/// "transcript/{name}.txt" for every ".srt" saved or kept in this run and then
/// "transcript/course.md" for the lessons of `page` with their `outcomes`. A ".srt" that cannot be
/// read or holds no cue gets a warning and is left out.
void run_transcript_phase(const CoursePage& page, const std::vector<LessonOutcome>& outcomes,
                          PhaseContext& context);
