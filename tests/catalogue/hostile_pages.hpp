// Course pages made to cost a parser much time or memory, and what reading one gives, for the
// tests of the page's bounds.
#pragma once
#include <cstddef>
#include <string>

#include "catalogue/course_page.hpp"

inline std::string repeated(const std::string& text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) {
    out += text;
  }
  return out;
}

// A catalogue row whose only varying part is the onclick value.
inline std::string row_with_onclick(const std::string& onclick) {
  return "<span class=\"posCatalog_name\" title=\"T\" onclick=\"" + onclick + "\">x</span>";
}

inline const std::string LESSON = row_with_onclick("getTeacherAjax('1','22','333')");

// Lessons nested in each other, so that each one's title holds all the text inside it.
inline std::string nested_lessons(std::size_t levels, const std::string& text) {
  std::string html;
  for (std::size_t i = 0; i < levels; ++i) {
    html += "<span class=\"posCatalog_name\" onclick=\"getTeacherAjax('1','22','" +
            std::to_string(i) + "')\">";
  }
  return html + text;
}

// Distinct formatting elements, closed over a block, that a parser opens again inside each later
// block: few bytes that ask for a node per element per block.
inline std::string reopened_formatting(std::size_t elements, std::size_t blocks) {
  std::string html = LESSON + "<div>";
  for (std::size_t i = 0; i < elements; ++i) {
    html += "<b id=" + std::to_string(i) + ">";
  }
  return html + "</div>" + repeated("<div>x</div>", blocks);
}

// One tag with `count` attributes of distinct names, each of which a parser compares with all
// before it.
inline std::string distinct_attributes(std::size_t count) {
  std::string html = "<div";
  for (std::size_t i = 0; i < count; ++i) {
    html += " a" + std::to_string(i);
  }
  return html + ">" + LESSON;
}

// What parsing `html` gives: the number of entries, or the message of a bound passed.
inline std::string outcome_of(const std::string& html) {
  try {
    return std::to_string(parse_knowledge_entries_from_html(html).size()) + " entries";
  } catch (const CoursePageTooComplex& error) {
    return error.what();
  } catch (const CoursePageTooLarge& error) {
    return error.what();
  }
}

inline const std::string TOO_COMPLEX = "course page is too complex to read: ";
inline const std::string PAST_THE_TREE_BOUND =
    TOO_COMPLEX + "its document tree needs more than 128 MiB";
inline const std::string PAST_THE_LESSONS_BOUND =
    TOO_COMPLEX + "its document tree and its lessons need more than 128 MiB";
inline const std::string PAST_THE_TIME_BOUND =
    TOO_COMPLEX + "building its document tree took more than 3 s of processor time";
