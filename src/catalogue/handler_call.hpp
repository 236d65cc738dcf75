// The call by which a catalogue row of the course page opens its lesson,
// getTeacherAjax('course id','class id','knowledge id'), and the row's own id, which names the
// lesson too ("cur" and the knowledge id) and is all a browser's single-file save keeps of it.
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

/// The knowledge id of a catalogue row's id, "cur" and one or more digits of any script (as the
/// handler call's); absent for any other id. Points into `id`.
std::optional<std::string_view> match_row_id(std::string_view id);
