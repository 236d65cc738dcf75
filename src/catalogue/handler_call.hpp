// The call by which a catalogue row of the course page opens its lesson,
// getTeacherAjax('course id','class id','knowledge id').
#pragma once
#include <optional>
#include <string_view>

/// The three arguments, digits of any script as written; they point into the text matched.
struct HandlerCall {
  std::string_view course_id;
  std::string_view class_id;
  std::string_view knowledge_id;
};

/// The first handler call anywhere in an onclick value: each argument an apostrophe, one or more
/// digits, an apostrophe; a comma and any white space between them, nothing else. An occurrence
/// of the name that does not start a whole call does not hide a later one.
std::optional<HandlerCall> match_onclick(std::string_view onclick);
