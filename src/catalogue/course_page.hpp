// Reads the ordered list of lessons out of a saved course page.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/knowledge_entry.hpp"

/// What a course page names: its lessons, and the course and class of its first lesson's handler
/// call (empty when there is no lesson).
struct CoursePage {
  std::vector<KnowledgeEntry> entries;
  std::string course_id;
  std::string class_id;
  std::string cpi;  // the first "cpi" value the page holds (a link, a form field); empty when none
  std::string title;  // the course's name as the page gives it; empty when it gives none
};

/// The course page at `html_path`, read as parse_knowledge_entries reads it.
CoursePage parse_course_page(const std::filesystem::path& html_path);

/// The catalogue of the course page at `html_path`: one entry per knowledge id, in order of first
/// appearance; possibly empty. Throws std::runtime_error naming the file when it cannot be read or
/// is not valid UTF-8.
std::vector<KnowledgeEntry> parse_knowledge_entries(const std::filesystem::path& html_path);

/// The same for page text already in memory. Throws std::runtime_error when `html` is not valid
/// UTF-8.
std::vector<KnowledgeEntry> parse_knowledge_entries_from_html(std::string_view html);
