// What the phases read of a lesson's cards object, and its reader: the bounded JSON reader keeps
// only that, one attachment at a time, so that an answer's size alone bounds the memory it takes.
#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// A cards object whose `attachments` or attachment `property` is not what the platform sends, or
/// that is nested deeper or holds more than any the platform sends.
class CardsShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The values kept of a cards object's attachments (the video attachments and the ids they hold),
/// and the values the reader holds at once. A real lesson has a few videos of a few values each.
inline constexpr std::size_t MAX_KEPT_ATTACHMENT_VALUES = 65536;

/// What the phases read of a cards object; everything else in it is passed over as it is read.
struct CardsData {
  /// The object has no members at all.
  bool empty = true;
  /// Its `defaults.knowledgeid` when that is text or a whole number: the lesson it names; "" when
  /// it names none.
  std::string lesson;
  /// The `mid` member of its first attachment, whatever that attachment's type; null when absent.
  nlohmann::json first_mid;
  /// Its video attachments (type "video") in array order, each an object holding only `type`,
  /// `objectId`, `mid`, and `property` (with only `objectid` and `mid` when it is an object).
  std::vector<nlohmann::json> videos;
  /// Why a walk of the attachments fails right after `videos`: `attachments` is not an array (and
  /// not empty), or an element is not an object, or the attachments hold more than
  /// MAX_KEPT_ATTACHMENT_VALUES values to keep. Nothing after the fault is kept.
  std::optional<std::string> failure;

  bool operator==(const CardsData&) const = default;
};

/// The cards object in the mArg literal `literal` (the text from its "{" through the "}" before
/// ";"), read as JSON with its line feeds read as spaces, and with apostrophes read as double
/// quotes too when `apostrophes_as_quotes`; absent when it is not JSON or holds a text or number
/// longer than MAX_JSON_TOKEN_BYTES. Throws CardsShapeError for data nested deeper than
/// MAX_JSON_DEPTH levels.
std::optional<CardsData> read_cards(std::string_view literal, bool apostrophes_as_quotes);
