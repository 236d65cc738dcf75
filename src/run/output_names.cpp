#include "run/output_names.hpp"

#include <algorithm>
#include <optional>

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

}  // namespace

std::string sanitize_filename(std::string_view name) {
  std::string cleaned(name);
  for (char& c : cleaned) {
    if (INVALID_FILENAME_CHARACTERS.find(c) != std::string_view::npos) {
      c = '_';
    }
  }
  const std::string_view trimmed = trim_white_space(cleaned);
  return trimmed.empty() ? "untitled" : std::string(trimmed);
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
    return std::filesystem::path(folder) / (cut_utf8(stem, room) + suffix);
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
