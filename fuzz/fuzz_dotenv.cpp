// The settings-file parser on any bytes: every entry has a usable variable name.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/dotenv.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const DotenvEntry& entry :
       parse_dotenv(std::string_view(reinterpret_cast<const char*>(data), size))) {
    if (entry.name.empty() || entry.name.find_first_of("=\n\r") != std::string::npos) {
      std::abort();
    }
  }
  return 0;
}
