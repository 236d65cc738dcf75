// The lesson phase: every lesson's videos, each video's track list saved under "subtitles".
#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/knowledge_entry.hpp"
#include "platform/http_session.hpp"
#include "run/output_names.hpp"

inline constexpr char SUBTITLES_FOLDER[] = "subtitles";

/// What the SRT phase goes on with.
struct LessonPhaseResult {
  HttpSession session;
  std::filesystem::path subtitles_dir;
};

/// A file name stem for a lesson title: the characters Windows forbids in names become "_", white
/// space is trimmed, and an empty result is "untitled".
std::string sanitize_filename(std::string_view name);

/// Walks `catalogue` in order, printing progress and problems, saving track lists and pausing
/// after each one. Throws on the failures that end the run (a request without a complete response,
/// a cards object of the wrong shape, a folder or file that cannot be made).
LessonPhaseResult run_lesson_phase(const std::vector<KnowledgeEntry>& catalogue,
                                   WrittenFiles& written);
