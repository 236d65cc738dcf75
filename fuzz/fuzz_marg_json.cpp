// The cards-page extractor on any text: absent or an object, never a crash.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/cards.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<nlohmann::json> marg =
      extract_marg_json(std::string_view(reinterpret_cast<const char*>(data), size));
  if (marg && !marg->is_object()) {
    std::abort();
  }
  return 0;
}
