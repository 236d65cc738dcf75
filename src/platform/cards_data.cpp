#include "platform/cards_data.hpp"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "util/json_util.hpp"

namespace {

std::string attachment_failure(const std::string& why) {
  return "cards object of the wrong shape: " + why;
}

// What the array or object being read is to the cards object.
enum class Role {
  cards,               // the cards object itself
  defaults,            // its `defaults`
  attachments,         // its `attachments` array
  attachments_object,  // an `attachments` that is an object
  attachment,          // an element of `attachments` that is an object
  property,            // the `property` object of an attachment
  kept,                // inside a value kept whole (an id)
  passed_over,         // inside anything else
};

// The members read; the others are passed over.
enum class Member { other, attachments, defaults, knowledgeid, type, object_id, mid, property };

Member member_named(Role role, std::string_view key) {
  switch (role) {
    case Role::cards:
      return key == "attachments" ? Member::attachments
             : key == "defaults"  ? Member::defaults
                                  : Member::other;
    case Role::defaults:
      return key == "knowledgeid" ? Member::knowledgeid : Member::other;
    case Role::attachment:
      return key == "type"       ? Member::type
             : key == "objectId" ? Member::object_id
             : key == "mid"      ? Member::mid
             : key == "property" ? Member::property
                                 : Member::other;
    case Role::property:
      return key == "objectid" ? Member::object_id : key == "mid" ? Member::mid : Member::other;
    default:
      return Member::other;
  }
}

// Reads the events of a cards object into CardsData, keeping of each attachment only the members
// a video's ids come from, and nothing of the attachments after the first fault.
class CardsReader final : public JsonEvents {
 public:
  bool null() override {
    begin_value(nullptr);
    return true;
  }
  bool boolean(bool value) override {
    begin_value(value);
    return true;
  }
  bool number_integer(number_integer_t value) override {
    begin_value(value);
    return true;
  }
  bool number_unsigned(number_unsigned_t value) override {
    begin_value(value);
    return true;
  }
  bool number_float(number_float_t value, const string_t&) override {
    begin_value(value);
    return true;
  }
  bool string(string_t& value) override {
    begin_value(std::move(value));
    return true;
  }
  bool binary(binary_t&) override {
    return true;  // JSON text has no binary values
  }
  bool start_object(std::size_t) override {
    open(nlohmann::json::value_t::object);
    return true;
  }
  bool key(string_t& key) override {
    const Role role = roles_.back();
    if (role == Role::kept) {
      kept_.key(std::move(key));
      return true;
    }
    if (role == Role::cards) {
      cards_.empty = false;
    } else if (role == Role::attachments_object && !cards_.failure) {
      cards_.failure = attachment_failure("attachments is not an array");
    }
    member_ = member_named(role, key);
    return true;
  }
  bool end_object() override {
    close();
    return true;
  }
  bool start_array(std::size_t) override {
    open(nlohmann::json::value_t::array);
    return true;
  }
  bool end_array() override {
    close();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
    return false;
  }

  CardsData take() && {
    return std::move(cards_);
  }

 private:
  // A scalar value begins and ends.
  void begin_value(nlohmann::json value) {
    if (roles_.empty()) {
      return;  // the literal begins with "{", so this is never the whole value
    }
    switch (roles_.back()) {
      case Role::kept:
        kept_.scalar(std::move(value));
        finish_kept();
        return;
      case Role::cards:
        if (member_ == Member::attachments) {
          reset_attachments();
          if (!is_empty(&value)) {
            cards_.failure = attachment_failure("attachments is not an array");
          }
        } else if (member_ == Member::defaults) {
          cards_.lesson.clear();
        }
        return;
      case Role::defaults:
        if (member_ == Member::knowledgeid) {
          cards_.lesson = value.is_string()            ? value.get<std::string>()
                          : value.is_number_unsigned() ? std::to_string(value.get<std::uint64_t>())
                                                       : std::string();
        }
        return;
      case Role::attachments:
        begin_element(false);
        return;
      case Role::attachment:
      case Role::property:
        begin_member(std::move(value), false);
        return;
      default:
        return;
    }
  }

  // An array or object begins.
  void open(nlohmann::json::value_t kind) {
    const bool is_object = kind == nlohmann::json::value_t::object;
    if (roles_.empty()) {
      roles_.push_back(Role::cards);
      return;
    }
    Role role = Role::passed_over;
    switch (roles_.back()) {
      case Role::kept:
        kept_.open(kind);
        role = Role::kept;
        break;
      case Role::cards:
        if (member_ == Member::attachments) {
          reset_attachments();
          role = is_object ? Role::attachments_object : Role::attachments;
        } else if (member_ == Member::defaults) {
          cards_.lesson.clear();
          role = is_object ? Role::defaults : Role::passed_over;
        }
        break;
      case Role::defaults:
        if (member_ == Member::knowledgeid) {
          cards_.lesson.clear();
        }
        break;
      case Role::attachments:
        role = begin_element(is_object) ? Role::attachment : Role::passed_over;
        break;
      case Role::attachment:
        if (member_ == Member::property && is_object) {
          attachment_["property"] = nlohmann::json::object();
          role = Role::property;
          break;
        }
        [[fallthrough]];
      case Role::property:
        if (begin_member(nlohmann::json(kind), true)) {
          role = Role::kept;
        }
        break;
      default:
        break;
    }
    roles_.push_back(role);
  }

  // An array or object ends.
  void close() {
    const Role role = roles_.back();
    roles_.pop_back();
    if (role == Role::kept) {
      kept_.close();
      finish_kept();
    } else if (role == Role::attachment && in_attachment_) {
      end_attachment();
    }
  }

  void reset_attachments() {
    cards_.first_mid = nullptr;
    cards_.videos.clear();
    cards_.failure.reset();
    position_ = 0;
    kept_values_ = 0;
  }

  // An element of `attachments` begins; true when it is an object whose members are to be read.
  bool begin_element(bool is_object) {
    ++position_;
    if (cards_.failure) {
      return false;
    }
    if (!is_object) {
      cards_.failure =
          attachment_failure("attachment " + std::to_string(position_) + " is not an object");
      return false;
    }
    in_attachment_ = true;
    is_video_ = false;
    attachment_ = nlohmann::json::object();
    attachment_values_ = 0;
    return true;
  }

  // The value of an attachment's or its property's member begins; true when it is an array or
  // object to be kept whole.
  bool begin_member(nlohmann::json value, bool opens) {
    if (!in_attachment_) {
      return false;
    }
    const bool in_property = roles_.back() == Role::property;
    if (member_ == Member::type && !in_property) {
      is_video_ = value == "video";
      return false;
    }
    if (member_ == Member::other || member_ == Member::type) {
      return false;
    }
    nlohmann::json& holder = in_property ? attachment_["property"] : attachment_;
    kept_target_ = &holder[member_ == Member::mid        ? "mid"
                           : member_ == Member::property ? "property"
                           : in_property                 ? "objectid"
                                                         : "objectId"];
    if (opens) {
      kept_.open(value.type());
    } else {
      kept_.scalar(std::move(value));
      finish_kept();
    }
    return opens;
  }

  // Moves a value kept whole to its place once it is complete; past the bound, gives up the
  // attachments.
  void finish_kept() {
    if (kept_values_ + kept_.values() > MAX_KEPT_ATTACHMENT_VALUES) {
      give_up_attachments();
      return;
    }
    if (kept_.done()) {
      kept_values_ += kept_.values();
      attachment_values_ += kept_.values();
      *kept_target_ = kept_.take();
    }
  }

  void give_up_attachments() {
    cards_.failure =
        attachment_failure("its attachments hold more than " +
                           std::to_string(MAX_KEPT_ATTACHMENT_VALUES) + " values to keep");
    in_attachment_ = false;
    attachment_ = nullptr;
    static_cast<void>(kept_.take());
    // What is still open inside the attachments is passed over to its end.
    for (auto role = roles_.rbegin(); role != roles_.rend() && *role != Role::attachments; ++role) {
      *role = Role::passed_over;
    }
  }

  void end_attachment() {
    in_attachment_ = false;
    if (position_ == 1) {
      if (const nlohmann::json* mid = find_member(attachment_, "mid")) {
        cards_.first_mid = *mid;
      }
    }
    if (is_video_ && kept_values_ + 2 > MAX_KEPT_ATTACHMENT_VALUES) {
      give_up_attachments();
      return;
    }
    if (is_video_) {
      attachment_["type"] = "video";
      kept_values_ += 2;  // the attachment and its type
      cards_.videos.push_back(std::move(attachment_));
    } else if (position_ > 1) {
      kept_values_ -= attachment_values_;  // the first one's mid stays
    }
    attachment_ = nullptr;
  }

  CardsData cards_;
  std::vector<Role> roles_;  // of the arrays and objects being read, innermost last
  Member member_ = Member::other;
  std::size_t position_ = 0;  // of the attachment being read, from 1
  bool in_attachment_ = false;
  bool is_video_ = false;
  nlohmann::json attachment_;
  JsonBuilder kept_;
  nlohmann::json* kept_target_ = nullptr;
  std::size_t kept_values_ = 0;        // in the attachments read so far
  std::size_t attachment_values_ = 0;  // in the attachment being read
};

// The characters of an mArg literal as they are read as JSON: line feeds as spaces, and on the
// second try apostrophes as double quotes too. Read in place: an answer may be 16 MiB.
class LiteralChars {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  LiteralChars(const char* at, bool apostrophes_as_quotes)
      : at_(at), apostrophes_as_quotes_(apostrophes_as_quotes) {}
  char operator*() const {
    const char c = *at_;
    return c == '\n' ? ' ' : c == '\'' && apostrophes_as_quotes_ ? '"' : c;
  }
  LiteralChars& operator++() {
    ++at_;
    return *this;
  }
  LiteralChars operator++(int) {
    LiteralChars before = *this;
    ++at_;
    return before;
  }
  bool operator==(const LiteralChars& other) const {
    return at_ == other.at_;
  }

 private:
  const char* at_;
  bool apostrophes_as_quotes_;
};

}  // namespace

std::optional<CardsData> read_cards(std::string_view literal, bool apostrophes_as_quotes) {
  CardsReader reader;
  JsonDepthBound bound(reader, MAX_JSON_DEPTH);
  try {
    nlohmann::json::sax_parse(LiteralChars(literal.data(), apostrophes_as_quotes),
                              LiteralChars(literal.data() + literal.size(), apostrophes_as_quotes),
                              &bound);
  } catch (const JsonTooDeepError&) {
    throw CardsShapeError("cards data nested deeper than " + std::to_string(MAX_JSON_DEPTH) +
                          " levels");
  } catch (const JsonError&) {
    return std::nullopt;
  }
  return std::move(reader).take();
}
