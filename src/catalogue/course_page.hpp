// Reads the ordered list of lessons out of a saved course page.
#pragma once
#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "catalogue/knowledge_entry.hpp"

/// The largest course page read or downloaded; a real one is a few hundred kilobytes.
inline constexpr std::size_t MAX_COURSE_PAGE_BYTES = std::size_t{256} << 20;

/// The catalogue of the course page at `html_path`: one entry per knowledge id, in order of first
/// appearance; possibly empty. Throws std::runtime_error naming the file when it cannot be read or
/// is not valid UTF-8.
std::vector<KnowledgeEntry> parse_knowledge_entries(const std::filesystem::path& html_path);

/// The same for page text already in memory. Throws std::runtime_error when `html` is not valid
/// UTF-8.
std::vector<KnowledgeEntry> parse_knowledge_entries_from_html(std::string_view html);
