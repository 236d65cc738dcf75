/*
 * Builds a JSON value from text within bounds on bytes, nesting and number of values, while a
 * JsonKeep may pass over members or receive array elements one at a time. JsonReader::read checks
 * the text, then lets the library's parser send events to Events, which grows the tree in place
 * and follows the innermost open value with a stack and a path. JsonReader::take hands the tree
 * over and resets that state, so it belongs between two reads. Broken bounds and syntax errors
 * leave as exceptions. The free functions word errors, look up members and judge or count values.
 */
#include "util/json_util.hpp"

#include <cstdint>
#include <utility>

#include "util/text.hpp"

// These defaults keep each member and build arrays whole, so a reader given no JsonKeep yields the
// full document.
bool JsonKeep::member(const JsonPath&, std::string_view) {
  return true;
}

bool JsonKeep::one_by_one(const JsonPath&) {
  return false;
}

// Called only for arrays that one_by_one accepted. The element has already left the tree, so this
// default drops it.
void JsonKeep::element(const JsonPath&, nlohmann::json) {}

// Builds the value from the library's events, in time linear in its size. nlohmann's own parser
// with a callback looks over the parent of each value it drops, which is quadratic in the members
// of one object or array, and builds what it drops first.
class JsonReader::Events final : public nlohmann::json_sax<nlohmann::json> {
 public:
  Events(const JsonBounds& bounds, JsonKeep& keep) : bounds_(bounds), keep_(keep) {}

  bool null() override {
    return scalar(nullptr);
  }
  bool boolean(bool value) override {
    return scalar(value);
  }
  bool number_integer(number_integer_t value) override {
    return scalar(value);
  }
  bool number_unsigned(number_unsigned_t value) override {
    return scalar(value);
  }
  bool number_float(number_float_t value, const string_t&) override {
    return scalar(value);
  }
  bool string(string_t& value) override {
    return scalar(std::move(value));
  }
  bool binary(binary_t&) override {
    return true;  // JSON text has no binary values
  }
  bool start_object(std::size_t) override {
    return open(nlohmann::json::value_t::object);
  }
  // Asked with the path of the object that holds the member; inside a value passed over nothing is
  // asked. After a refusal, pass_next_ makes the next scalar or open skip its value and clears
  // itself.
  bool key(string_t& key) override {
    if (passed_levels_ == 0) {
      if (keep_.member(path_, key)) {
        key_ = std::move(key);
      } else {
        pass_next_ = true;
      }
    }
    return true;
  }
  bool end_object() override {
    return close();
  }
  bool start_array(std::size_t) override {
    return open(nlohmann::json::value_t::array);
  }
  bool end_array() override {
    return close();
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::json::exception& error) override {
    throw JsonError(json_error_message(error));
  }

  // Without this reset, the value count of one document would carry over into the bound of the
  // next.
  nlohmann::json take() {
    nlohmann::json value = std::move(root_);
    root_ = nullptr;
    open_.clear();
    path_.clear();
    values_ = 0;
    depth_ = 0;
    passed_levels_ = 0;
    pass_next_ = false;
    return value;
  }

 private:
  struct Level {
    nlohmann::json* value;
    bool one_by_one = false;
    std::size_t values_before_element = 0;  // held when its element being read began
  };

  // A scalar passed over returns before add, so it does not count towards the bound on values.
  bool scalar(nlohmann::json value) {
    if (passed_levels_ > 0 || std::exchange(pass_next_, false)) {
      return true;
    }
    add(std::move(value), false);
    value_ended();
    return true;
  }

  bool open(nlohmann::json::value_t kind) {
    // Checked before the test for passed values, so skipped nesting is bounded too: with a depth
    // of 2, "[[" is accepted and a third "[" throws.
    if (depth_ >= bounds_.depth) {
      throw JsonTooDeepError(json_too_deep_message(bounds_.depth));
    }
    ++depth_;
    if (passed_levels_ > 0 || std::exchange(pass_next_, false)) {
      ++passed_levels_;
      return true;
    }
    add(nlohmann::json(kind), true);
    return true;
  }

  bool close() {
    --depth_;
    if (passed_levels_ > 0) {
      --passed_levels_;
      return true;
    }
    // Undoes what add did on opening. The outermost value put no part on the path, so none is
    // removed for it. value_ended comes last, when the stack and path are those of the parent.
    open_.pop_back();
    if (!open_.empty()) {
      path_.pop_back();
    }
    value_ended();
    return true;
  }

  void add(nlohmann::json value, bool opens) {
    nlohmann::json* placed = &root_;
    std::string place;
    if (!open_.empty()) {
      Level& parent = open_.back();
      if (parent.one_by_one) {
        // Noted before the element is counted, so that value_ended can go back to it.
        parent.values_before_element = values_;
      }
      if (parent.value->is_array()) {
        parent.value->push_back(nullptr);
        placed = &parent.value->back();
      } else {
        const auto known = parent.value->find(key_);
        if (known != parent.value->end()) {
          // For {"a":[1,2],"a":3} the count is 4 after the array, 1 once its three values are
          // taken off, and 2 with the new one.
          values_ -= count_values(*known);  // a member given twice keeps its last value
          placed = &*known;
        } else {
          placed = &(*parent.value)[key_];
        }
        place = key_;
      }
    }
    if (++values_ > bounds_.values) {
      throw JsonTooManyValuesError("invalid JSON: more than " + std::to_string(bounds_.values) +
                              " values");
    }
    *placed = std::move(value);
    if (!opens) {
      return;
    }
    // Only the innermost open value grows, so the pointers to those around it stay valid.
    if (!open_.empty()) {
      // An array element adds an empty part: in {"a":[{"b":1}]} the member b is asked about with
      // the path "a", "".
      path_.push_back(std::move(place));
    }
    open_.push_back({placed});
    // Asked after the path has grown, so it names the array itself rather than its parent.
    open_.back().one_by_one = placed->is_array() && keep_.one_by_one(path_);
  }

  // A value kept has ended: an element of an array read one by one is handed over.
  void value_ended() {
    if (open_.empty() || !open_.back().one_by_one) {
      return;
    }
    Level& array = open_.back();
    nlohmann::json element = std::move(array.value->back());
    array.value->erase(array.value->end() - 1);
    // The bound thus covers one element at a time plus what surrounds it: in {"a":[1,[2,3]]} the
    // count rises to 3, returns to 2, rises to 5 and returns to 2.
    values_ = array.values_before_element;
    keep_.element(path_, std::move(element));
  }

  const JsonBounds& bounds_;
  JsonKeep& keep_;
  nlohmann::json root_;
  std::vector<Level> open_;  // the arrays and objects being built, innermost last
  JsonPath path_;            // of the innermost of them
  std::string key_;
  std::size_t values_ = 0;         // held in root_
  int depth_ = 0;                  // of arrays and objects open, built or not
  std::size_t passed_levels_ = 0;  // open inside a value passed over
  bool pass_next_ = false;         // the member that begins next is passed over
};

// Events refers to bounds_ and to `keep` without copying them, so a `keep` passed in must outlive
// the reader's use.
JsonReader::JsonReader(JsonBounds bounds, JsonKeep* keep)
    : bounds_(bounds),
      events_(std::make_unique<Events>(bounds_, keep != nullptr ? *keep : default_keep_)),
      sax_(events_.get()) {}

// Defined here, where Events is a complete type, as deleting it through unique_ptr requires.
JsonReader::~JsonReader() = default;

void JsonReader::read(std::string_view text) {
  // Comes first, so that a text over the bound is refused before it is scanned.
  check_size(text.size());
  check_tokens(text.begin(), text.end());
  // The result needs no check: the events return true or throw, parse_error included.
  nlohmann::json::sax_parse(text, sax_);
}

nlohmann::json JsonReader::take() {
  return events_->take();
}

void JsonReader::check_size(std::size_t bytes) const {
  if (bytes > bounds_.bytes) {
    throw JsonTooLargeError("invalid JSON: larger than " + size_text(bounds_.bytes));
  }
}

nlohmann::json parse_json(std::string_view text, JsonBounds bounds) {
  JsonReader reader(bounds);
  reader.read(text);
  return reader.take();
}

// Drops the library's tag: "[json.exception.parse_error.101] parse error ..." becomes "invalid
// JSON: parse error ...".
std::string json_error_message(const nlohmann::json::exception& error) {
  std::string_view text = error.what();
  if (text.starts_with("[json.exception.")) {
    const std::size_t end = text.find("] ");
    if (end != std::string_view::npos) {
      text.remove_prefix(end + 2);
    }
  }
  return "invalid JSON: " + excerpt(text);
}

std::string json_too_deep_message(int max_depth) {
  return "invalid JSON: nested deeper than " + std::to_string(max_depth) + " levels";
}

// Null when `value` is no object or lacks the key; a member that is JSON null still gives a
// pointer. The pointer leads into `value` and lasts only as long as that member.
const nlohmann::json* find_member(const nlohmann::json& value, std::string_view key) {
  if (!value.is_object()) {
    return nullptr;
  }
  const auto it = value.find(key);
  return it == value.end() ? nullptr : &*it;
}

// Takes find_member's result directly, a missing member counting as empty. So do false and zero,
// but not the string "0" or the array [0].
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

// Counts the value itself and whatever it holds, not the keys: {"a":[1,2]} gives 4. add relies on
// this matching its own count.
std::size_t count_values(const nlohmann::json& value) {
  std::size_t count = 1;
  if (value.is_structured()) {
    for (const nlohmann::json& inside : value) {
      count += count_values(inside);
    }
  }
  return count;
}
