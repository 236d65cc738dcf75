// Names of the files a run writes: each name is written at most once per run, so no track list
// or subtitle text is lost to a later one of the same name, and none is longer than a file
// system allows.
#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

/// The longest file name, in bytes, that common file systems accept.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;

/// `text` cut to at most `max_bytes` bytes, never inside a UTF-8 sequence.
std::string cut_utf8(std::string_view text, std::size_t max_bytes);

class WrittenFiles {
 public:
  /// The first of `{stem}{extension}`, `{stem} (2){extension}`, `{stem} (3){extension}`, ... in
  /// `folder` not yet written in this run; a name that would be too long has its stem cut.
  std::filesystem::path next_free(const std::filesystem::path& folder, std::string_view stem,
                                  std::string_view extension) const;

  void mark_written(const std::filesystem::path& path);

 private:
  std::set<std::filesystem::path> written_;
};
