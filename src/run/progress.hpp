// What a run did, counted as it goes, and what a person at a terminal sees of it: one status line
// redrawn in place and a summary at the end, with hints where the run shows a cause. Standard
// output is never touched, so logs, pipes and scripts see the same lines with or without it.
#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/course_page.hpp"
#include "platform/course.hpp"
#include "platform/settings.hpp"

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

  void lesson_started(std::size_t index, std::size_t count, const KnowledgeEntry& lesson);
  /// A lesson whose cards gave no object, or an empty one; `sign_in_page` when the platform
  /// answered with its sign-in page.
  void lesson_without_data(bool sign_in_page);
  void lesson_without_video();
  /// A lesson whose cards answer (200, no sign-in page) held no object ("mArg").
  void lesson_without_marg();
  /// A lesson that got the saved cards page's object.
  void saved_cards_used();
  void track_list_saved();
  void track_list_kept();
  void video_without_track_list();
  /// A video for which no endpoint gave a track list (also a video_without_track_list).
  void track_list_failed();

  void track_list_started(std::size_t index, std::size_t count, const std::string& name);
  void srt_saved();
  void srt_kept();
  void srt_failed();
  /// A track URL of the platform's site that answered with the sign-in page.
  void srt_sign_in_page();
  /// A track list, `name` without its extension, that names no track.
  void track_list_empty(const std::string& name);
  void transcript_saved();
  /// Blocks of a subtitle text that no readable timing line times, left out of its transcript.
  void transcript_text_untimed(std::size_t blocks);
  /// Whether the platform session carries any cookie; the sign-in hints depend on it.
  void set_session_has_cookies(bool has_cookies);
  /// What the settings show that the hints explain: a settings file not read under its name
  /// (".env.txt"), a cookies file not in the Netscape format.
  void settings_read(const Settings& settings);

  /// The summary lines for a run of `course` (as make_course gives it) over `page`, with hints;
  /// empty when not shown.
  std::vector<std::string> summary(const Course& course, const CoursePage& page) const;
  /// Clears the status line and prints the summary.
  void finish(const Course& course, const CoursePage& page) const;

 private:
  bool shown_;
  std::chrono::steady_clock::time_point start_;
  std::size_t lessons_ = 0;
  std::size_t lessons_without_data_ = 0;
  std::size_t sign_in_pages_ = 0;
  std::size_t lessons_without_video_ = 0;
  std::size_t saved_cards_uses_ = 0;
  std::size_t track_lists_saved_ = 0;
  std::size_t track_lists_kept_ = 0;
  std::size_t videos_without_track_list_ = 0;
  std::size_t srt_saved_ = 0;
  std::size_t srt_kept_ = 0;
  std::size_t srt_failed_ = 0;
  std::size_t empty_track_lists_ = 0;
  std::size_t transcripts_saved_ = 0;
  bool session_has_cookies_ = true;
  std::size_t lessons_without_marg_ = 0;
  std::size_t track_lists_failed_ = 0;
  std::size_t srt_sign_in_pages_ = 0;
  std::vector<std::string> empty_track_list_names_;  // the first few
  std::string misnamed_dotenv_;
  std::string cookie_file_;
  CookieFileFormat cookie_file_format_ = CookieFileFormat::netscape;
  std::size_t untimed_blocks_ = 0;
  std::size_t texts_with_untimed_blocks_ = 0;
};
