#include "run/output_names.hpp"

#include <algorithm>

#include "util/files.hpp"
#include "util/text.hpp"

namespace {

// A title cut this short leaves room for " (n)" and ".{k}.srt" on the names made from it.
constexpr std::size_t MAX_CUT_STEM_BYTES = 240;

constexpr std::string_view INVALID_FILENAME_CHARACTERS = "\\/:*?\"<>|";

constexpr std::string_view TRACK_LIST_EXTENSION = ".txt";

// Names Windows keeps for devices, in any letter case and with any extension: "CON.txt" opens
// the console. The digits include the superscripts Windows counts too.
bool is_reserved_device_name(std::string_view part) {
  while (part.ends_with(' ')) {
    part.remove_suffix(1);  // Windows reads "CON .txt" as CON too
  }
  const std::string lower = ascii_lower(part);
  if (lower == "con" || lower == "prn" || lower == "aux" || lower == "nul") {
    return true;
  }
  if (!lower.starts_with("com") && !lower.starts_with("lpt")) {
    return false;
  }
  const std::string_view number = std::string_view(lower).substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "¹" ||
         number == "²" || number == "³";
}

}  // namespace

std::string sanitize_filename(std::string_view name) {
  std::string cleaned(name);
  for (char& c : cleaned) {
    if (INVALID_FILENAME_CHARACTERS.find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  std::string stem(trim_white_space(cleaned));
  if (stem.empty()) {
    return "untitled";
  }
  // The same names on Linux, so that a folder copied to Windows keeps working.
  const std::size_t first_dot = std::min(stem.find('.'), stem.size());
  if (is_reserved_device_name(std::string_view(stem).substr(0, first_dot))) {
    stem = stem.substr(0, first_dot) + "_" + stem.substr(first_dot);  // insert() trips g++ 12
  }
  // Windows drops a dot or space at the end of a name.
  if (stem.back() == '.' || stem.back() == ' ') {
    stem.back() = '_';
  }
  return stem;
}

std::filesystem::path OutputNames::track_list(std::string_view title) const {
  std::string stem = sanitize_filename(title);
  if (stem.size() + TRACK_LIST_EXTENSION.size() > MAX_FILE_NAME_BYTES) {
    stem = cut_utf8(stem, MAX_CUT_STEM_BYTES);
  }
  return next_free(SUBTITLES_FOLDER, stem, "", TRACK_LIST_EXTENSION);
}

std::filesystem::path OutputNames::srt(std::string_view list_stem, int track) const {
  std::string track_suffix;
  if (track > 1) {
    track_suffix.append(".").append(std::to_string(track));
  }
  return next_free(SRT_FOLDER, list_stem, track_suffix, ".srt");
}

void OutputNames::mark_written(const std::filesystem::path& path) {
  written_.insert(path);
}

std::filesystem::path OutputNames::next_free(const char* folder, std::string_view stem,
                                             std::string_view track_suffix,
                                             std::string_view extension) const {
  for (int n = 1;; ++n) {
    std::string suffix(track_suffix);
    if (n > 1) {
      suffix.append(" (").append(std::to_string(n)).append(")");
    }
    suffix.append(extension);
    // Every suffix is reserved before the cut, so only the stem ever gets shorter.
    const std::size_t room =
        MAX_FILE_NAME_BYTES > suffix.size() ? MAX_FILE_NAME_BYTES - suffix.size() : 0;
    std::filesystem::path candidate =
        std::filesystem::path(folder) / path_from_utf8(cut_utf8(stem, room) + suffix);
    if (!written_.contains(candidate)) {
      return candidate;
    }
  }
}
