// The lesson phase: every lesson's videos, each video's track list saved under "subtitles".
#pragma once
#include <vector>

#include "catalogue/knowledge_entry.hpp"
#include "run/phase_context.hpp"

/// Creates "subtitles" in the course folder, then walks `catalogue` in order, printing progress
/// and problems, saving track lists and pausing after each one. Throws on the failures that end
/// the run (a request without a complete response, a cards object of the wrong shape, a folder or
/// file that cannot be made).
void run_lesson_phase(const std::vector<KnowledgeEntry>& catalogue, PhaseContext& context);
