// The course page parser on raw bytes: invalid UTF-8 is refused, anything else gives a catalogue.
#include <cstdint>
#include <stdexcept>
#include <string_view>

#include "catalogue/course_page.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    parse_knowledge_entries_from_html(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::runtime_error&) {
  }
  return 0;
}
