// The cards-page extractor on any text: absent, what the phases read of an object, or the one
// typed refusal; never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/cards.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const std::optional<CardsData> cards =
        extract_marg_json(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!cards) {
      return 0;
    }
    for (const nlohmann::json& video : cards->videos) {
      if (!video.is_object() || video.value("type", "") != "video") {
        std::abort();
      }
    }
  } catch (const CardsShapeError&) {
  }
  return 0;
}
