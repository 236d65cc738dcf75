// The failure message's notation on any text: one line, quoted, nothing below a space unescaped.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/tried.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string written = quote_value(nlohmann::json(text));
  if (written.size() < 2 || (written.front() != '\'' && written.front() != '"') ||
      written.back() != written.front()) {
    std::abort();
  }
  for (const char c : written) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
      std::abort();
    }
  }
  format_tried({{text, {{"mid", nullptr}, {"objectid", text}, {"courseId", 256005147}}}});
  return 0;
}
