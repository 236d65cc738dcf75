// The console's escaping on any bytes: valid UTF-8 on one line, with no control character and no
// bidirectional formatting character left, and text that needs no escape kept as it is.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "util/console.hpp"
#include "util/text.hpp"

namespace {

bool must_be_escaped(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
         c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string shown = escape_for_console(text);
  bool needs_escapes = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::optional<char32_t> c = next_code_point(text, pos);
    if (!c || must_be_escaped(*c)) {
      needs_escapes = true;
      break;
    }
  }
  if (!needs_escapes && shown != text) {
    std::abort();
  }
  pos = 0;
  while (pos < shown.size()) {
    const std::optional<char32_t> c = next_code_point(shown, pos);
    if (!c || must_be_escaped(*c)) {
      std::abort();
    }
  }
  return 0;
}
