// What a run did, counted as it goes, and what a person at a terminal sees of it: one status line
// redrawn in place and a summary at the end, with hints where the run shows a cause. Standard
// output is never touched, so logs, pipes and scripts see the same lines with or without it.
#pragma once
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/course_page.hpp"
#include "platform/course.hpp"
#include "platform/settings.hpp"
#include "util/environment.hpp"

/// What a run counts.
enum class Counter {
  lessons,
  lessons_without_data,  // cards that gave no object, or an empty one
  sign_in_pages,         // of those, the platform's sign-in page
  lessons_without_marg,  // a 200 cards answer, no sign-in page, and no object ("mArg")
  lessons_without_video,
  saved_cards_uses,  // lessons that got the saved cards page's object
  track_lists_saved,
  track_lists_kept,
  videos_without_track_list,
  track_lists_failed,  // no endpoint gave one (also a video without track list)
  srt_saved,
  srt_kept,
  srt_failed,
  srt_sign_in_pages,  // a track URL of the platform's site answered with the sign-in page
  empty_track_lists,
  transcripts_saved,
  untimed_blocks,  // subtitle blocks no readable timing line times, left out of transcripts
  texts_with_untimed_blocks,
  count_  // the number of counters
};

/// A run's counts, one per Counter.
class Counts {
 public:
  void add(Counter counter, std::size_t amount = 1) {
    counts_[static_cast<std::size_t>(counter)] += amount;
  }
  std::size_t operator[](Counter counter) const {
    return counts_[static_cast<std::size_t>(counter)];
  }

 private:
  std::array<std::size_t, static_cast<std::size_t>(Counter::count_)> counts_{};
};

/// What the hints know of the settings in force, so that each says only what is not set yet, and
/// of the system, so that each names the command as the student runs it there.
struct HintSettings {
  SystemShell shell = SystemShell::posix;
  bool dotenv_found = true;
  std::string misnamed_dotenv;  // no `.env`, but this file beside it; else empty
  bool course_url_set = false;
  bool skip_existing_set = false;  // COURSESUBS_SKIP_EXISTING=1
  bool cookie_set = false;         // CHAOXING_COOKIE or CHAOXING_COOKIE_FILE given
  std::string cookie_file;
  CookieFileFormat cookie_file_format = CookieFileFormat::netscape;
};

/// The hint settings of `settings` on a system whose shell is `shell`.
HintSettings hint_settings(const Settings& settings, SystemShell shell);

/// What a run stopped by Ctrl-C says on standard error: that the saved files are whole, and how to
/// go on, as `settings` and the system need it said; ends with a line feed.
std::string interrupt_hint_text(const HintSettings& settings);

/// What the summary's hints read.
struct HintFacts {
  const Counts& counts;
  const HintSettings& settings;
  bool session_has_cookies;
  const Course& course;  // as make_course gives it
  const CoursePage& page;
};

/// The hint lines ("提示: ...") for what a run shows, in the order of the table of hints.
std::vector<std::string> summary_hints(const HintFacts& facts);

/// The warning for a run whose settings or COURSE_URL name another course or class than the
/// page's first lesson: both courses, and which identifiers the requests use and from where;
/// absent when they agree.
std::optional<std::string> other_course_warning(const Course& course, const CoursePage& page);

class Progress {
 public:
  /// `shown`: draw the status line and print the summary (on standard error). The elapsed time
  /// counts from `started`.
  explicit Progress(
      bool shown, std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now());

  void add(Counter counter, std::size_t amount = 1) {
    counts_.add(counter, amount);
  }
  std::size_t count(Counter counter) const {
    return counts_[counter];
  }

  /// Counts the lesson and shows it in the status line.
  void lesson_started(std::size_t index, std::size_t count, const KnowledgeEntry& lesson);
  void track_list_started(std::size_t index, std::size_t count, const std::string& name);
  /// A track list, `name` without its extension, that names no track.
  void track_list_empty(const std::string& name);
  /// Blocks of a subtitle text that no readable timing line times, left out of its transcript.
  void transcript_text_untimed(std::size_t blocks);
  /// Whether the platform session carries any cookie; the sign-in hints depend on it.
  void set_session_has_cookies(bool has_cookies);
  /// The settings in force, as the hints need them.
  void settings_read(HintSettings settings);

  /// The summary lines for a run of `course` (as make_course gives it) over `page`, with hints;
  /// empty when not shown.
  std::vector<std::string> summary(const Course& course, const CoursePage& page) const;
  /// Clears the status line and prints the summary.
  void finish(const Course& course, const CoursePage& page) const;

 private:
  bool shown_;
  std::chrono::steady_clock::time_point start_;
  Counts counts_;
  bool session_has_cookies_ = true;
  std::vector<std::string> empty_track_list_names_;  // the first few
  HintSettings settings_;
};
