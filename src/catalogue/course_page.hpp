// Reads the ordered list of lessons out of a saved course page.
#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/knowledge_entry.hpp"
#include "util/limits.hpp"

// What a course page may take besides its own MAX_COURSE_PAGE_BYTES. A real study page is under
// 2 MB and takes a few milliseconds; a page past these bounds is refused while it is read, so that
// it can take neither much time nor much memory, however deep or crowded its mark-up.

/// The most memory the document tree, the parser's work and the lessons read from the tree may
/// hold together.
inline constexpr std::size_t MAX_COURSE_PAGE_TREE_BYTES = std::size_t{128} << 20;
/// The most processor time the page may take, its tree and its lessons together.
inline constexpr std::chrono::seconds MAX_COURSE_PAGE_PARSE_TIME{3};

/// A course page larger than MAX_COURSE_PAGE_BYTES.
class CoursePageTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// A course page past one of the other bounds above.
class CoursePageTooComplex : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The longest address of its own a saved page is taken to name; a longer one is none.
inline constexpr std::size_t MAX_PAGE_ADDRESS_BYTES = 8192;

/// A chapter of the course's table of contents.
struct Chapter {
  std::string title;             // white space normalised, as a lesson's; may be empty
  std::size_t first_lesson = 0;  // the index of its first lesson among the page's entries; the
                                 // lessons' count when none follows it

  bool operator==(const Chapter&) const = default;
};

/// What a course page names: its lessons, each with the course and class of its handler call (none
/// when the page's lessons are read by their rows' ids).
struct CoursePage {
  std::vector<KnowledgeEntry> entries;
  std::string cpi;    // the first "cpi" value the page holds (a link, a script); empty when none
  std::string title;  // the course's name as the page gives it; empty when it gives none
  // The address the page was saved from, as a browser's save names it; empty when it names none.
  std::string address = {};
  // The rows of its table of contents (lesson and chapter rows), whether or not they name lessons.
  std::size_t rows = 0;
  // Its chapters' titles (span.posCatalog_title) in page order; none on a page without them.
  std::vector<Chapter> chapters = {};
};

/// The course page at `html_path`, read as parse_knowledge_entries reads it.
CoursePage parse_course_page(const std::filesystem::path& html_path);

/// The same for page text already in memory, which `file` names in messages (a page taken out of
/// a web archive).
CoursePage parse_course_page_html(std::string_view html, const std::string& file);

/// The catalogue of the course page at `html_path`: one entry per knowledge id, in order of first
/// appearance; possibly empty. Lessons are read by their handler calls; on a page where no
/// lesson's name carries one, by the "cur" ids of the catalogue rows around the names. Throws,
/// naming the file, CoursePageTooLarge or CoursePageTooComplex past the bounds above, and
/// std::runtime_error when it cannot be read or is not valid UTF-8.
std::vector<KnowledgeEntry> parse_knowledge_entries(const std::filesystem::path& html_path);

/// The same for page text already in memory; throws as parse_knowledge_entries.
std::vector<KnowledgeEntry> parse_knowledge_entries_from_html(std::string_view html);
