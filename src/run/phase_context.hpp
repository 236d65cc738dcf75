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

class FileBatch;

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
  FileBatch* batch = nullptr;              // while a phase lends one, saves land through it
  bool index_save_failed = false;          // the warning that says so is given once
};

/// Lends `batch` to the context's saves for as long as it lives.
class LentBatch {
 public:
  LentBatch(PhaseContext& context, FileBatch& batch) : context_(context) {
    context_.batch = &batch;
  }
  ~LentBatch() {
    context_.batch = nullptr;
  }
  LentBatch(const LentBatch&) = delete;
  LentBatch& operator=(const LentBatch&) = delete;

 private:
  PhaseContext& context_;
};

/// The platform session both phases use, with the settings' cookies; prints how many cookies it
/// took, or warns that there are none.
PlatformSession open_platform_session(const Settings& settings,
                                      const RequestLimits& limits = PLATFORM_LIMITS);

/// Makes `text` the whole content of `path` (relative to the course folder) and takes the name for
/// this run; once the file is in place, prints "[INFO] {label}{path}" and calls `saved`. Without a
/// batch that is at once, and any failure throws FileError. With the context's batch, the file
/// lands later and its line comes from a later print_landed_saves or finish_saves, in the order
/// saved: a temporary file that cannot be written still throws at once, a later failure (the
/// flush, the rename) gives the name back and goes to `failed` (a plain warning without one).
void save_course_file(PhaseContext& context, const std::filesystem::path& path,
                      std::string_view text, std::string_view label,
                      std::function<void()> saved = {},
                      std::function<void(const FileError&)> failed = {});

/// save_course_file for a text written piece by piece: `file` was made for the course folder's
/// `path` and written and closed.
void save_course_file(PhaseContext& context, const std::filesystem::path& path, StagedFile file,
                      std::string_view label, std::function<void()> saved = {},
                      std::function<void(const FileError&)> failed = {});

/// Prints the lines of the batch's files that have landed by now. Never waits.
void print_landed_saves(PhaseContext& context);

/// Waits until every file of the batch has landed, printing their lines: before any other line,
/// so that the console shows the saves where they happened.
void finish_saves(PhaseContext& context);

/// Keeps `path` as an earlier run left it: takes the name for this run and prints
/// "[INFO] Kept {path}" (after finish_saves).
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

/// Writes the course index when it is due (CourseIndex::save_when_due), through the context's
/// batch when it lends one; with `now`, at once. A failure is warned about as the index's, once a
/// run, and the run goes on: the files are in place, and what the index on the disk does not name
/// is fetched again by a later run.
void save_course_index(PhaseContext& context, bool now = false);
