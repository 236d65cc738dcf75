#include "util/json_util.hpp"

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

nlohmann::json parse_bounded_json(std::string_view text) {
  const nlohmann::json::parser_callback_t limit_depth =
      [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > MAX_JSON_DEPTH) {
          throw nlohmann::json::out_of_range::create(
              406, "nested deeper than " + std::to_string(MAX_JSON_DEPTH) + " levels", nullptr);
        }
        return true;
      };
  return nlohmann::json::parse(text, limit_depth);
}
