#include "run/output_names.hpp"

#include <algorithm>
#include <optional>

#include "util/files.hpp"
#include "util/text.hpp"

namespace {

// A title cut this short leaves room for " (n)" and ".{k}.srt" on the names made from it.
constexpr std::size_t MAX_CUT_STEM_BYTES = 240;

constexpr std::string_view INVALID_FILENAME_CHARACTERS = "\\/:*?\"<>|";

constexpr std::string_view TRACK_LIST_EXTENSION = ".txt";

// A language as players read it from a name ("en", "zh-CN"); anything else could not stand in a
// file name safely.
bool is_language_tag(std::string_view text) {
  constexpr std::size_t MAX_LANGUAGE_BYTES = 16;
  return !text.empty() && text.size() <= MAX_LANGUAGE_BYTES &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
         });
}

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

void OutputNames::claim(const std::filesystem::path& path, const std::string& owner) {
  owners_[path] = owner;
  claimants_.insert(owner);
}

std::filesystem::path OutputNames::track_list(std::string_view title,
                                              const std::string& owner) const {
  std::string stem = sanitize_filename(title);
  if (stem.size() + TRACK_LIST_EXTENSION.size() > MAX_FILE_NAME_BYTES) {
    stem = cut_utf8(stem, MAX_CUT_STEM_BYTES);
  }
  return next_free(SUBTITLES_FOLDER, stem, "", TRACK_LIST_EXTENSION, owner);
}

std::filesystem::path OutputNames::srt(std::string_view list_stem, int track,
                                       std::string_view language, const std::string& owner) const {
  std::string track_suffix;
  if (track > 1) {
    track_suffix.append(".").append(is_language_tag(language) ? std::string(language)
                                                              : std::to_string(track));
  }
  return next_free(SRT_FOLDER, list_stem, track_suffix, ".srt", owner);
}

void OutputNames::mark_written(const std::filesystem::path& path) {
  written_.insert(path);
}

void OutputNames::forget_written(const std::filesystem::path& path) {
  written_.erase(path);
}

std::filesystem::path OutputNames::next_free(const char* folder, std::string_view stem,
                                             std::string_view track_suffix,
                                             std::string_view extension,
                                             const std::string& owner) const {
  const auto candidate = [&](int n) {
    std::string suffix(track_suffix);
    if (n > 1) {
      suffix.append(" (").append(std::to_string(n)).append(")");
    }
    suffix.append(extension);
    // Every suffix is reserved before the cut, so only the stem ever gets shorter.
    const std::size_t room =
        MAX_FILE_NAME_BYTES > suffix.size() ? MAX_FILE_NAME_BYTES - suffix.size() : 0;
    return std::filesystem::path(folder) / path_from_utf8(cut_utf8(stem, room) + suffix);
  };
  // Past this many, no name is claimed or written yet: the first free one is among them.
  const int last = static_cast<int>(written_.size() + owners_.size()) + 1;
  // Only an owner that claims a name needs the names past the first free one looked at: without
  // this, a run of a thousand files looks at a thousand names for each.
  const bool may_own_one = !owner.empty() && claimants_.contains(owner);
  std::optional<std::filesystem::path> first_free;
  for (int n = 1; n <= last; ++n) {
    std::filesystem::path name = candidate(n);
    if (written_.contains(name)) {
      continue;
    }
    const auto claimed = owners_.find(name);
    if (claimed == owners_.end()) {
      if (!may_own_one) {
        return name;
      }
      if (!first_free) {
        first_free = std::move(name);
      }
    } else if (!owner.empty() && claimed->second == owner) {
      return name;  // the name this owner's file had in an earlier run
    }
  }
  return first_free ? *first_free : candidate(last + 1);
}
