// The study page in the course folder under any name a browser and Windows give it: a plain page
// or one saved as a single file (a web archive), and other pages that may be it.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "catalogue/course_page.hpp"

/// The first of the study page's names in `folder` (COURSE_PAGE_FILE, then the same name ending
/// in ".htm", ".html.html" (the extension typed while Windows hid it), ".mhtml" and ".mht"):
/// anything under that name counts, a folder too (reading it fails). Absent when there is none.
std::optional<std::filesystem::path> find_saved_page(const std::filesystem::path& folder);

/// The course page in the file `page`: the page of a web archive when the file is one
/// (web_archive_page; one without an HTML part holds no lessons), else the file as
/// parse_course_page reads it. Throws as parse_course_page.
CoursePage read_saved_page(const std::filesystem::path& page);

/// A page the student may have saved under another name, and its lessons.
struct OtherPage {
  std::string name;
  std::size_t lessons = 0;
};

/// The first file of `folder` by name, other than the study page's names, that ends in ".html",
/// ".htm", ".mhtml" or ".mht" and holds lessons; absent when none does. Reads only the first few
/// such files.
std::optional<OtherPage> find_other_page_with_lessons(const std::filesystem::path& folder);
