#include "util/json_util.hpp"

#include <cstdint>
#include <utility>

namespace {

// The whole text as one value. nlohmann's own parser with a callback looks over the parent of each
// value it ends, which is quadratic in the members of one object or array.
class ValueEvents final : public JsonEvents {
 public:
  bool null() override {
    builder.scalar(nullptr);
    return true;
  }
  bool boolean(bool value) override {
    builder.scalar(value);
    return true;
  }
  bool number_integer(number_integer_t value) override {
    builder.scalar(value);
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    builder.scalar(value);
    return true;
  }
  bool number_float(number_float_t value, const string_t&) override {
    builder.scalar(value);
    return true;
  }
  bool string(string_t& value) override {
    builder.scalar(std::move(value));
    return true;
  }
  bool binary(binary_t&) override {
    return true;  // JSON text has no binary values
  }
  bool start_object(std::size_t) override {
    builder.open(nlohmann::json::value_t::object);
    return true;
  }
  bool key(string_t& key) override {
    builder.key(std::move(key));
    return true;
  }
  bool end_object() override {
    builder.close();
    return true;
  }
  bool start_array(std::size_t) override {
    builder.open(nlohmann::json::value_t::array);
    return true;
  }
  bool end_array() override {
    builder.close();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
    return false;
  }

  JsonBuilder builder;
};

}  // namespace

bool JsonDepthBound::null() {
  return events_.null();
}

bool JsonDepthBound::boolean(bool value) {
  return events_.boolean(value);
}

bool JsonDepthBound::number_integer(number_integer_t value) {
  return events_.number_integer(value);
}

bool JsonDepthBound::number_unsigned(number_unsigned_t value) {
  return events_.number_unsigned(value);
}

bool JsonDepthBound::number_float(number_float_t value, const string_t& text) {
  return events_.number_float(value, text);
}

bool JsonDepthBound::string(string_t& value) {
  return events_.string(value);
}

bool JsonDepthBound::binary(binary_t& value) {
  return events_.binary(value);
}

bool JsonDepthBound::start_object(std::size_t size) {
  enter();
  return events_.start_object(size);
}

bool JsonDepthBound::key(string_t& key) {
  return events_.key(key);
}

bool JsonDepthBound::end_object() {
  --depth_;
  return events_.end_object();
}

bool JsonDepthBound::start_array(std::size_t size) {
  enter();
  return events_.start_array(size);
}

bool JsonDepthBound::end_array() {
  --depth_;
  return events_.end_array();
}

bool JsonDepthBound::parse_error(std::size_t, const std::string&,
                                 const nlohmann::json::exception& error) {
  throw JsonError(json_error_message(error));
}

void JsonDepthBound::enter() {
  if (depth_ >= max_depth_) {
    throw JsonTooDeepError(json_too_deep_message(max_depth_));
  }
  ++depth_;
}

void read_json(std::string_view text, JsonEvents& events, int max_depth) {
  JsonDepthBound bound(events, max_depth);
  nlohmann::json::sax_parse(text, &bound);
}

nlohmann::json parse_json(std::string_view text, int max_depth) {
  ValueEvents events;
  read_json(text, events, max_depth);
  return events.builder.take();
}

void JsonBuilder::scalar(nlohmann::json value) {
  add(std::move(value), false);
}

void JsonBuilder::open(nlohmann::json::value_t kind) {
  add(nlohmann::json(kind), true);
}

void JsonBuilder::key(std::string key) {
  key_ = std::move(key);
}

void JsonBuilder::close() {
  open_.pop_back();
  done_ = open_.empty();
}

nlohmann::json JsonBuilder::take() {
  nlohmann::json value = std::move(root_);
  root_ = nullptr;
  open_.clear();
  values_ = 0;
  done_ = false;
  return value;
}

void JsonBuilder::add(nlohmann::json value, bool opens) {
  ++values_;
  nlohmann::json* placed = &root_;
  if (open_.empty()) {
    root_ = std::move(value);
    done_ = !opens;
  } else if (open_.back()->is_array()) {
    open_.back()->push_back(std::move(value));
    placed = &open_.back()->back();
  } else {
    placed = &(*open_.back())[key_];
    *placed = std::move(value);
  }
  // Only the innermost open value grows, so the pointers to those around it stay valid.
  if (opens) {
    open_.push_back(placed);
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
