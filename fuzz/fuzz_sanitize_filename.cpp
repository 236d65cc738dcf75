// File naming on any title: a non-empty name without a path separator or a forbidden character,
// not ending in a dot or space, and a cut that never splits a UTF-8 sequence.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "run/output_names.hpp"
#include "util/text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string title(reinterpret_cast<const char*>(data), size);
  const std::string stem = sanitize_filename(title);
  if (stem.empty() || stem.find_first_of("\\/:*?\"<>|") != std::string::npos ||
      stem.back() == '.' || stem.back() == ' ') {
    std::abort();
  }
  for (std::size_t limit : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{240}}) {
    const std::string cut = cut_utf8(stem, limit);
    if (cut.size() > limit || (is_valid_utf8(stem) && !is_valid_utf8(cut))) {
      std::abort();
    }
  }
  return 0;
}
