/*
 * Opens the platform session, puts a run's files into the course folder, decides whether an
 * earlier run's file can stay, and loads and saves the course index. Saving and keeping both mark
 * the name in context.names, so names chosen later in the run avoid it. open_course_index claims
 * the names earlier runs used, so it has to come before names are handed out. keep_earlier_file
 * gives only a verdict; the name is taken by keep_course_file.
 */
#include "run/phase_context.hpp"

#include <string>
#include <utility>

#include "run/course_folder.hpp"
#include "util/console.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

PlatformSession open_platform_session(const Settings& settings, const RequestLimits& limits) {
  PlatformSession made = make_platform_session(settings, load_cookie_from_env(settings), limits);
  // The two cookie sources are reported apart, and the warning needs both to be missing: a cookie
  // file that yields nothing shows as "Loaded 0 cookies from ..." below.
  if (made.string_cookies > 0) {
    info("Loaded " + std::to_string(made.string_cookies) + " cookies from environment");
  } else if (settings.cookie_file.empty()) {
    warn("No cookies provided. Requests may fail if authentication is required.");
  }
  if (!settings.cookie_file.empty()) {
    std::string line =
        "Loaded " + std::to_string(made.file_cookies) + " cookies from " + settings.cookie_file;
    if (settings.cookie_file_expired > 0) {
      line += " (另有 " + std::to_string(settings.cookie_file_expired) +
              " 个已过期: 请在浏览器中登录后重新导出)";
    }
    info(line);
  }
  return made;
}

void save_course_file(PhaseContext& context, const std::filesystem::path& path,
                      std::string_view text, std::string_view label) {
  StagedFile file(context.folder / path);
  file.append(text);
  save_course_file(context, path, std::move(file), label);
}

void save_course_file(PhaseContext& context, const std::filesystem::path& path, StagedFile file,
                      std::string_view label) {
  // Placing comes first because it can throw: the name is then not marked as written, and no line
  // claims a save.
  file.place();
  context.names.mark_written(path);
  info(std::string(label) + display_path(path));
}

void keep_course_file(PhaseContext& context, const std::filesystem::path& path) {
  context.names.mark_written(path);
  info("Kept " + display_path(path));
}

std::optional<KeptFile> keep_earlier_file(const PhaseContext& context, const EarlierFile& file,
                                          const std::string* known_digest) {
  if (!context.skip_existing) {
    return std::nullopt;
  }
  const CourseIndex::State state = context.index.state();
  const bool vouched = state == CourseIndex::State::usable;
  // An unusable index fails both arms: it cannot vouch for a digest, and its presence rules out
  // the name test meant for folders without an index.
  const bool may_keep = vouched ? known_digest != nullptr
                                : state == CourseIndex::State::absent &&
                                      context.names.is_lessons_alone(file.path, file.knowledge_id);
  if (!may_keep) {
    return std::nullopt;
  }
  std::string text;
  try {
    text = read_file_bytes(context.folder / file.path, file.max_bytes);
  } catch (const FileError&) {
    return std::nullopt;  // gone, no regular file, unreadable or too large: fetched again
  }
  if (!file.holds(text)) {
    return std::nullopt;
  }
  // The digest is worked out even without an index, so the caller has it for an unchecked file
  // too; `checked` tells the two cases apart.
  KeptFile kept{text_digest(text), vouched};
  if (vouched && kept.digest != *known_digest) {
    return std::nullopt;
  }
  return kept;
}

CourseIndex open_course_index(const std::filesystem::path& folder, OutputNames& names) {
  const std::filesystem::path subtitles_dir = folder / SUBTITLES_FOLDER;
  CourseIndex index = CourseIndex::load(subtitles_dir);
  if (index.state() == CourseIndex::State::unusable) {
    warn(display_path(subtitles_dir / COURSE_INDEX_FILE) + ": " + one_line(index.problem()) +
         (index.writable() ? "; no file is kept on its word, and it is made anew from this run"
                           : "; no file is kept on its word, and it is left as it is"));
  }
  // Records hold bare file names, while OutputNames compares paths from the course folder, so
  // "a.txt" is claimed as "subtitles/a.txt".
  for (const TrackListRecord& record : index.track_lists()) {
    names.claim(std::filesystem::path(SUBTITLES_FOLDER) / path_from_utf8(record.file),
                record.owner());
  }
  for (const SrtRecord& record : index.srts()) {
    names.claim(std::filesystem::path(SRT_FOLDER) / path_from_utf8(record.file), record.owner());
  }
  return index;
}

void save_course_index(PhaseContext& context, bool now) {
  // Only the warning is limited to one: after a failure, later calls still try to save.
  const auto failed = [&context](const FileError& error) {
    if (!context.index_save_failed) {
      context.index_save_failed = true;
      warn("The course index was not saved: " + one_line(error.what()));
    }
  };
  const std::filesystem::path subtitles_dir = context.folder / SUBTITLES_FOLDER;
  try {
    if (now) {
      context.index.save(subtitles_dir);
    } else {
      context.index.save_when_due(subtitles_dir);
    }
  } catch (const FileError& error) {
    failed(error);
  }
}
