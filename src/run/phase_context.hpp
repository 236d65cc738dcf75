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

/// How --skip-existing may keep what an earlier run left, by what the course index can say.
enum class KeepRule {
  nothing,  // no --skip-existing, or an index that is there but cannot be used
  vouched,  // what the index vouches for, while the file still matches its digest
  by_name,  // no index (an earlier version's folder): a file whose name no other lesson could have
            // written (OutputNames::is_lessons_alone), recorded as unchecked
};
KeepRule keep_rule(const PhaseContext& context);

/// The bytes of the file an earlier run left at `path` (relative to the course folder); absent
/// when it is no regular file or cannot be read within `max_bytes`.
std::optional<std::string> read_earlier_file(const PhaseContext& context,
                                             const std::filesystem::path& path,
                                             std::size_t max_bytes);

/// Loads the course index of `folder`'s "subtitles" and claims in `names` every name a usable
/// index records; warns once when an index is there but cannot be used.
CourseIndex open_course_index(const std::filesystem::path& folder, OutputNames& names);

/// Writes the course index when it is due (CourseIndex::save_when_due), through the context's
/// batch when it lends one; with `now`, at once. A failure is warned about as the index's, once a
/// run, and the run goes on: the files are in place, and what the index on the disk does not name
/// is fetched again by a later run.
void save_course_index(PhaseContext& context, bool now = false);
