#include "run/output_names.hpp"

std::string cut_utf8(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) {
    return std::string(text);
  }
  std::size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
    --end;  // text[end] continues the sequence before it: cut before that sequence starts
  }
  return std::string(text.substr(0, end));
}

std::filesystem::path WrittenFiles::next_free(const std::filesystem::path& folder,
                                              std::string_view stem,
                                              std::string_view extension) const {
  for (int n = 1;; ++n) {
    const std::string suffix =
        (n == 1 ? "" : " (" + std::to_string(n) + ")") + std::string(extension);
    const std::size_t room =
        MAX_FILE_NAME_BYTES > suffix.size() ? MAX_FILE_NAME_BYTES - suffix.size() : 0;
    std::filesystem::path candidate = folder / (cut_utf8(stem, room) + suffix);
    if (!written_.contains(candidate)) {
      return candidate;
    }
  }
}

void WrittenFiles::mark_written(const std::filesystem::path& path) {
  written_.insert(path);
}
