// Names of the files a run writes, in one place: cleaning a lesson title into a file name, cutting
// it to what a file system accepts, numbering duplicates " (n)" and later tracks ".k". Each name
// is written at most once per run, so no track list or subtitle text is lost to a later one of the
// same name, and no name passes 255 bytes or loses a suffix to the cut.
#pragma once
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

inline constexpr char SUBTITLES_FOLDER[] = "subtitles";
inline constexpr char SRT_FOLDER[] = "srt";

/// The longest file name, in bytes, that common file systems accept.
inline constexpr std::size_t MAX_FILE_NAME_BYTES = 255;

/// A file name stem for a lesson title: the characters Windows forbids in names become "_", white
/// space is trimmed, an empty result is "untitled", a name Windows keeps for a device (CON, PRN,
/// AUX, NUL, COM0 to COM9, LPT0 to LPT9, in any case, before the first dot) gets "_" after it,
/// and a dot or space at the end becomes "_". The same on every platform.
std::string sanitize_filename(std::string_view name);

class OutputNames {
 public:
  /// "subtitles/{stem}.txt" for a lesson title, its stem cleaned and, when too long for a name,
  /// cut to 240 bytes; " (2)", " (3)", ... before ".txt" when the name was written in this run.
  std::filesystem::path track_list(std::string_view title) const;

  /// "srt/{list_stem}.srt" for the first saved track of a track list, "srt/{list_stem}.{track}.srt"
  /// for later ones, with " (n)" before ".srt" when the name was written in this run; the stem is
  /// cut so that every suffix fits.
  std::filesystem::path srt(std::string_view list_stem, int track) const;

  void mark_written(const std::filesystem::path& path);

 private:
  std::filesystem::path next_free(const char* folder, std::string_view stem,
                                  std::string_view track_suffix, std::string_view extension) const;

  std::set<std::filesystem::path> written_;
};
