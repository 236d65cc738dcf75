#include "run/output_names.hpp"

#include <algorithm>
#include <charconv>
#include <optional>

#include "util/files.hpp"
#include "util/text.hpp"

namespace {

// A title cut this short leaves room for " (n)" and ".{k}.srt" on the names made from it.
constexpr std::size_t MAX_CUT_STEM_BYTES = 240;

// A stem this long may have lost its end to the cut, so it may be a prefix of any title that
// starts alike: the longest suffix, ".{language}.srt" with " (n)", takes less than 55 bytes.
constexpr std::size_t MAX_UNCUT_STEM_BYTES = MAX_FILE_NAME_BYTES - 55;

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
// the console, "CONIN$" its input. The digits include the superscripts Windows counts too.
bool is_reserved_device_name(std::string_view part) {
  while (part.ends_with(' ')) {
    part.remove_suffix(1);  // Windows reads "CON .txt" as CON too
  }
  const std::string lower = ascii_lower(part);
  for (const std::string_view device :
       {"con", "prn", "aux", "nul", "conin$", "conout$", "clock$"}) {
    if (lower == device) {
      return true;
    }
  }
  if (!lower.starts_with("com") && !lower.starts_with("lpt")) {
    return false;
  }
  const std::string_view number = std::string_view(lower).substr(3);
  return (number.size() == 1 && number[0] >= '0' && number[0] <= '9') || number == "¹" ||
         number == "²" || number == "³";
}

// What tells two names apart on every file system the course folder may be on.
std::string name_key(const std::filesystem::path& path) {
  return fold_case_utf8(path_to_utf8(path));
}

// The stem of the track lists of a lesson titled `title`.
std::string lesson_stem(std::string_view title) {
  std::string stem = sanitize_filename(title);
  if (stem.size() + TRACK_LIST_EXTENSION.size() > MAX_FILE_NAME_BYTES) {
    stem = cut_utf8(stem, MAX_CUT_STEM_BYTES);
  }
  return stem;
}

// The n of a name ending " (n){extension}", 1 for a name without it; absent when it ends
// otherwise.
std::optional<int> duplicate_number(std::string_view name, std::string_view extension) {
  if (!name.ends_with(extension)) {
    return std::nullopt;
  }
  name.remove_suffix(extension.size());
  if (!name.ends_with(')')) {
    return 1;
  }
  const std::size_t open = name.rfind(" (");
  if (open == std::string_view::npos) {
    return 1;
  }
  const std::string_view digits = name.substr(open + 2, name.size() - open - 3);
  int n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (error != std::errc() || end != digits.data() + digits.size() || n < 2) {
    return 1;  // "x (a).txt" is a stem of its own
  }
  return n;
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
  auto [known, added] = owners_.try_emplace(name_key(path), owner);
  if (!added) {
    return;  // the first record of a name wins, as the index reads
  }
  claims_[owner].push_back(path);
}

std::filesystem::path OutputNames::track_list(std::string_view title,
                                              const std::string& owner) const {
  return next_free(SUBTITLES_FOLDER, lesson_stem(title), "", TRACK_LIST_EXTENSION, owner);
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
  written_keys_.insert(name_key(path));
}

void OutputNames::forget_written(const std::filesystem::path& path) {
  written_.erase(path);
  written_keys_.erase(name_key(path));
}

void OutputNames::note_lessons(const std::vector<KnowledgeEntry>& lessons) {
  for (const KnowledgeEntry& lesson : lessons) {
    auto [known, added] = lesson_stems_.try_emplace(fold_case_utf8(lesson_stem(lesson.title)),
                                                    StemOwner{lesson.knowledge_id});
    if (!added && known->second.knowledge_id != lesson.knowledge_id) {
      known->second.shared = true;
    }
  }
}

bool OutputNames::is_lessons_alone(const std::filesystem::path& path,
                                   const std::string& knowledge_id) const {
  std::string name = name_key(path.filename());
  const std::size_t extension = name.rfind('.');
  if (extension == std::string::npos || extension > MAX_UNCUT_STEM_BYTES) {
    return false;
  }
  name.resize(extension);
  // Every stem the name may have been made from: itself, or what comes before a ".{track}" or a
  // " (n)" that a lesson's later tracks and videos get.
  bool own = false;
  for (std::size_t end = 1; end <= name.size(); ++end) {
    if (end < name.size() && name[end] != '.' && name.compare(end, 2, " (") != 0) {
      continue;
    }
    const auto lesson = lesson_stems_.find(name.substr(0, end));
    if (lesson == lesson_stems_.end()) {
      continue;
    }
    if (lesson->second.shared || lesson->second.knowledge_id != knowledge_id) {
      return false;
    }
    own = true;
  }
  return own;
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
  // The name the owner's file had in an earlier run, when it is one of these: each claimed name
  // says which n it would be, so the names are not searched for it.
  const auto claimed = owner.empty() ? claims_.end() : claims_.find(owner);
  if (claimed != claims_.end()) {
    const std::filesystem::path* best = nullptr;
    int best_n = 0;
    for (const std::filesystem::path& name : claimed->second) {
      const std::string key = name_key(name);
      const std::optional<int> n = duplicate_number(key, extension);
      if (n && (best == nullptr || *n < best_n) && name_key(candidate(*n)) == key &&
          !written_keys_.contains(key)) {
        best = &name;  // as it is on the disk, should the title's letter case have changed
        best_n = *n;
      }
    }
    if (best != nullptr) {
      return *best;
    }
  }
  for (int n = 1;; ++n) {
    std::filesystem::path name = candidate(n);
    const std::string key = name_key(name);
    if (written_keys_.contains(key)) {
      continue;
    }
    const auto claim = owners_.find(key);
    if (claim == owners_.end() || (!owner.empty() && claim->second == owner)) {
      return name;
    }
  }
}
