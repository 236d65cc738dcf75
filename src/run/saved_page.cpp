#include "run/saved_page.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "run/course_folder.hpp"
#include "run/web_archive.hpp"
#include "util/files.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

// The study page's name without ".html", and what may follow it, first choice first.
constexpr std::string_view PAGE_STEM = "学生学习页面";
constexpr std::array<std::string_view, 5> PAGE_EXTENSIONS = {".html", ".htm", ".html.html",
                                                             ".mhtml", ".mht"};
// Pages under other names read to find lessons in, at most: each may take a moment.
constexpr std::size_t MAX_OTHER_PAGES_READ = 16;

bool is_page_extension(const std::string& lower_name) {
  return lower_name.ends_with(".html") || lower_name.ends_with(".htm") ||
         lower_name.ends_with(".mhtml") || lower_name.ends_with(".mht");
}

bool is_study_page_name(const std::string& name) {
  return std::any_of(PAGE_EXTENSIONS.begin(), PAGE_EXTENSIONS.end(), [&](std::string_view ext) {
    return name == std::string(PAGE_STEM) + std::string(ext);
  });
}

}  // namespace

std::optional<std::filesystem::path> find_saved_page(const std::filesystem::path& folder) {
  static_assert(std::string_view(COURSE_PAGE_FILE) == "学生学习页面.html");
  for (const std::string_view extension : PAGE_EXTENSIONS) {
    const std::filesystem::path page =
        folder / path_from_utf8(std::string(PAGE_STEM) + std::string(extension));
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(page, ec))) {
      return page;
    }
  }
  return std::nullopt;
}

CoursePage read_saved_page(const std::filesystem::path& page) {
  const std::string file = display_path(page);
  const auto too_large = [&] {
    return CoursePageTooLarge("course page " + file + " is larger than " +
                              size_text(MAX_COURSE_PAGE_BYTES));
  };
  std::string bytes = read_file_bytes(page, MAX_COURSE_PAGE_BYTES + 1);
  if (bytes.size() > MAX_COURSE_PAGE_BYTES) {
    throw too_large();
  }
  if (!is_web_archive(bytes)) {
    return parse_course_page_html(bytes, file);
  }
  std::optional<WebArchivePage> archived;
  try {
    archived = web_archive_page(bytes, {MAX_COURSE_PAGE_BYTES, std::chrono::steady_clock::now() +
                                                                   MAX_COURSE_PAGE_PARSE_TIME});
  } catch (const ConversionTooLarge&) {
    throw too_large();
  } catch (const ConversionTimedOut& error) {
    throw CoursePageTooComplex("course page " + file + " is too complex to read: " + error.what());
  }
  // The archive goes before the page is parsed: the two together would be held at once.
  std::string().swap(bytes);
  if (!archived) {
    return CoursePage{};
  }
  CoursePage parsed = parse_course_page_html(archived->html, file);
  // The archive's header names the address; the page within names none of its own.
  if (!archived->address.empty()) {
    parsed.address = std::move(archived->address);
  }
  return parsed;
}

std::optional<OtherPage> find_other_page_with_lessons(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    const std::string name = path_to_utf8(entries->path().filename());
    std::error_code ignored;
    if (is_page_extension(ascii_lower(name)) && !is_study_page_name(name) &&
        entries->is_regular_file(ignored)) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  names.resize(std::min(names.size(), MAX_OTHER_PAGES_READ));
  for (const std::string& name : names) {
    // Whatever keeps a file from being read as a page, it is not the one.
    try {
      const CoursePage page = read_saved_page(folder / path_from_utf8(name));
      if (!page.entries.empty()) {
        return OtherPage{name, page.entries.size()};
      }
    } catch (const std::runtime_error&) {
    }
  }
  return std::nullopt;
}
