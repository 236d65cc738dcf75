#include "util/json_util.hpp"

nlohmann::json parse_json(std::string_view text, int max_depth) {
  // The callback sees each array and object as it opens, with the number of levels around it.
  const nlohmann::json::parser_callback_t limit_depth =
      [max_depth](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
        if ((event == nlohmann::json::parse_event_t::array_start ||
             event == nlohmann::json::parse_event_t::object_start) &&
            depth >= max_depth) {
          throw JsonError(json_too_deep_message(max_depth));
        }
        return true;
      };
  try {
    return nlohmann::json::parse(text, limit_depth);
  } catch (const nlohmann::json::exception& error) {
    throw JsonError(json_error_message(error));
  }
}

std::string json_error_message(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    const std::size_t end = text.find("] ");
    if (end != std::string_view::npos) {
      text.remove_prefix(end + 2);
    }
  }
  return "invalid JSON: " + std::string(text);
}

std::string json_too_deep_message(int max_depth) {
  return "invalid JSON: nested deeper than " + std::to_string(max_depth) + " levels";
}

const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) {
    return nullptr;
  }
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

bool is_empty(const nlohmann::json* value) {
  if (value == nullptr) {
    return true;
  }
  switch (value->type()) {
    case nlohmann::json::value_t::null:
      return true;
    case nlohmann::json::value_t::boolean:
      return !value->get<bool>();
    case nlohmann::json::value_t::number_integer:
      return value->get<std::int64_t>() == 0;
    case nlohmann::json::value_t::number_unsigned:
      return value->get<std::uint64_t>() == 0;
    case nlohmann::json::value_t::number_float:
      return value->get<double>() == 0.0;
    case nlohmann::json::value_t::string:
      return value->get_ref<const std::string&>().empty();
    case nlohmann::json::value_t::array:
    case nlohmann::json::value_t::object:
      return value->empty();
    case nlohmann::json::value_t::binary:
      return value->get_binary().empty();
    case nlohmann::json::value_t::discarded:
      return true;
  }
  return true;
}
