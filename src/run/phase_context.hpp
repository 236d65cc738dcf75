// What the lesson phase and the SRT phase work with; the run makes it once and lends it to both.
// Both save their files through the same two steps.
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_session.hpp"
#include "platform/course.hpp"
#include "platform/endpoints.hpp"
#include "platform/session_profiles.hpp"
#include "platform/settings.hpp"
#include "run/course_index.hpp"
#include "run/output_names.hpp"
#include "run/progress.hpp"
#include "util/files.hpp"

struct PhaseContext {
  HttpSession& session;  // the platform session, for the whole run
  const Endpoints& endpoints;
  const Course& course;          // the run's; each lesson's requests take course_for_lesson's
  std::filesystem::path folder;  // the course folder; "subtitles" and "srt" are made in it
  OutputNames& names;
  CourseIndex& index;                      // what each file holds, kept for later runs
  Progress& progress;                      // a run without a terminal has one that draws nothing
  std::function<void()> pause_after_save;  // paces the platform after each saved track list
  bool skip_existing = false;              // keep what an earlier run saved
  bool index_save_failed = false;          // the warning that says so is given once
};

/// The platform session both phases use, with the settings' cookies; prints how many cookies it
/// took, or warns that there are none.
PlatformSession open_platform_session(const Settings& settings,
                                      const RequestLimits& limits = PLATFORM_LIMITS);

/// Makes `text` the whole content of `path` (relative to the course folder), takes the name for
/// this run and prints "[INFO] {label}{path}". Throws FileError when the file cannot be put in
/// place; whatever was at its name stays as it was.
void save_course_file(PhaseContext& context, const std::filesystem::path& path,
                      std::string_view text, std::string_view label);

/// save_course_file for a text written piece by piece: `file` was made for the course folder's
/// `path` and written.
void save_course_file(PhaseContext& context, const std::filesystem::path& path, StagedFile file,
                      std::string_view label);

/// Keeps `path` as an earlier run left it: takes the name for this run and prints
/// "[INFO] Kept {path}".
void keep_course_file(PhaseContext& context, const std::filesystem::path& path);

/// The file an earlier run left, as --skip-existing asks after it.
struct EarlierFile {
  std::filesystem::path path;       // relative to the course folder
  std::string knowledge_id;         // the lesson this run would write it for
  std::size_t max_bytes;            // more than this is not such a file
  bool (*holds)(std::string_view);  // whether its bytes are what such a file holds
};

/// What is known of a file --skip-existing keeps.
struct KeptFile {
  std::string digest;  // text_digest of its bytes
  bool checked;        // the course index vouched for it
};

/// Whether --skip-existing keeps `file`, by what the course index can say: with a usable index,
/// when the index's record of the same thing at that name (`known_digest`; null when it records
/// nothing, something else, or nothing checked) still matches the file; without an index (an
/// earlier version's folder), when no other lesson could have written that name
/// (OutputNames::is_lessons_alone), then unchecked; with an index that cannot be used, never.
/// The file must be a regular file within its bound that holds what such a file holds.
std::optional<KeptFile> keep_earlier_file(const PhaseContext& context, const EarlierFile& file,
                                          const std::string* known_digest);

/// Loads the course index of `folder`'s "subtitles" and claims in `names` every name a usable
/// index records; warns once when an index is there but cannot be used.
CourseIndex open_course_index(const std::filesystem::path& folder, OutputNames& names);

/// Writes the course index when it is due (CourseIndex::save_when_due); with `now`, at once. A
/// failure is warned about as the index's, once a run, and the run goes on: the files are in place,
/// and what the index on the disk does not name is fetched again by a later run.
void save_course_index(PhaseContext& context, bool now = false);
