#include "platform/cards_data.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "util/json_util.hpp"
#include "util/limits.hpp"

namespace {

std::string attachment_failure(const std::string& why) {
  return "cards object of the wrong shape: " + why;
}

std::string too_many_values() {
  return attachment_failure("its attachments hold more than " +
                            std::to_string(MAX_KEPT_ATTACHMENT_VALUES) + " values to keep");
}

bool is_one_of(std::string_view key, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), key) != names.end();
}

// Keeps of a cards object its `defaults.knowledgeid` and, of each attachment, only the members a
// video's ids come from; the attachments are taken one at a time, and nothing of them is kept
// after the first fault.
class CardsKeep final : public JsonKeep {
 public:
  bool member(const JsonPath& path, std::string_view key) override {
    switch (path.size()) {
      case 0:
        cards.empty = false;
        if (key == "attachments") {
          restart_attachments();  // the last attachments counts
          return true;
        }
        return key == "defaults";
      case 1:
        if (path[0] == "attachments" && !cards.failure) {
          cards.failure = attachment_failure("attachments is not an array");
        }
        return path[0] == "defaults" && key == "knowledgeid";
      case 2:
        return path[0] == "attachments" && is_one_of(key, {"type", "objectId", "mid", "property"});
      default:
        // Inside an id, kept whole; of an attachment's `property`, its ids.
        return path[0] == "attachments" &&
               (path.size() > 3 || path[2] != "property" || is_one_of(key, {"objectid", "mid"}));
    }
  }

  bool one_by_one(const JsonPath& path) override {
    return path.size() == 1 && path[0] == "attachments";
  }

  void element(const JsonPath&, nlohmann::json attachment) override {
    ++position_;
    if (cards.failure) {
      return;
    }
    if (!attachment.is_object()) {
      cards.failure =
          attachment_failure("attachment " + std::to_string(position_) + " is not an object");
      return;
    }
    if (position_ == 1) {
      if (const nlohmann::json* mid = find_member(attachment, "mid")) {
        cards.first_mid = *mid;
        kept_values_ += count_values(*mid);
      }
    }
    const nlohmann::json* type = find_member(attachment, "type");
    if (type == nullptr || *type != "video") {
      return;
    }
    const std::size_t values = count_values(attachment);
    if (kept_values_ + values > MAX_KEPT_ATTACHMENT_VALUES) {
      give_up();
      return;
    }
    kept_values_ += values;
    cards.videos.push_back(std::move(attachment));
  }

  // More values held at once than any cards object has: the attachments are given up there.
  void give_up() {
    if (!cards.failure) {
      cards.failure = too_many_values();
    }
  }

  CardsData cards;

 private:
  void restart_attachments() {
    cards.first_mid = nullptr;
    cards.videos.clear();
    cards.failure.reset();
    position_ = 0;
    kept_values_ = 0;
  }

  std::size_t position_ = 0;     // of the attachment last read, from 1
  std::size_t kept_values_ = 0;  // in first_mid and videos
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
  CardsKeep keep;
  JsonReader reader({MAX_ANSWER_BYTES, MAX_KEPT_ATTACHMENT_VALUES}, &keep);
  try {
    reader.read(LiteralChars(literal.data(), apostrophes_as_quotes),
                LiteralChars(literal.data() + literal.size(), apostrophes_as_quotes));
  } catch (const JsonTooDeepError&) {
    throw CardsShapeError("cards data nested deeper than " + std::to_string(MAX_JSON_DEPTH) +
                          " levels");
  } catch (const JsonTooManyValuesError&) {
    keep.give_up();  // what was read before stands; the text after it is not looked at
  } catch (const JsonError&) {
    // Not JSON, or a text or number longer than any id or title: the lesson has no cards data,
    // as for a page without any, and the run goes on.
    return std::nullopt;
  }
  const nlohmann::json data = reader.take();
  const nlohmann::json* attachments = find_member(data, "attachments");
  if (attachments != nullptr && !attachments->is_array() && !is_empty(attachments) &&
      !keep.cards.failure) {
    keep.cards.failure = attachment_failure("attachments is not an array");
  }
  const nlohmann::json* defaults = find_member(data, "defaults");
  const nlohmann::json* lesson = defaults ? find_member(*defaults, "knowledgeid") : nullptr;
  if (lesson != nullptr && lesson->is_string()) {
    keep.cards.lesson = lesson->get<std::string>();
  } else if (lesson != nullptr && lesson->is_number_unsigned()) {
    keep.cards.lesson = std::to_string(lesson->get<std::uint64_t>());
  }
  return std::move(keep.cards);
}
