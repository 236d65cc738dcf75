// The cookie string parser on any bytes: names are unique and hold no "=" or ";".
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "platform/settings.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::set<std::string> names;
  for (const auto& [name, value] :
       parse_cookie_string(std::string_view(reinterpret_cast<const char*>(data), size))) {
    if (!names.insert(name).second || name.find_first_of("=;") != std::string::npos ||
        value.find(';') != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
