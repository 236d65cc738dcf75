// What each file of a course folder holds, kept as "subtitles/.coursesubs-index.json": which
// lesson's video each track list holds and which list's track each subtitle text came from. A
// resume keeps a file only when the index says it holds the same thing, and the transcripts find a
// lesson's files through it. A folder without an index (an earlier version's) is read as before.
//
//   {"version": 1,
//    "track_lists": [{"file": "Intro.txt", "knowledge_id": "333", "object_id": "o1"}, ...],
//    "srt": [{"file": "Intro.srt", "track_list": "Intro.txt", "track": 1, "language": "zh",
//             "default": true}, ...]}
#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/files.hpp"

inline constexpr char COURSE_INDEX_FILE[] = ".coursesubs-index.json";

class FileBatch;

struct TrackListRecord {
  std::string file;  // the name in "subtitles"
  std::string knowledge_id;
  std::string object_id;  // as the cards data gives it, written as text

  /// What owns the name: the lesson's video.
  std::string owner() const;
  bool operator==(const TrackListRecord&) const = default;
};

struct SrtRecord {
  std::string file;        // the name in "srt"
  std::string track_list;  // the name in "subtitles" of the list it came from
  int track = 1;           // its place among the list's tracks, from 1
  std::string language;    // as the list names it; empty when it names none
  bool is_default = false;

  std::string owner() const;
  bool operator==(const SrtRecord&) const = default;
};

class CourseIndex {
 public:
  /// The index in `subtitles_dir`; an empty one, not found(), when there is none. An index that
  /// cannot be read or parsed counts as none, and `problem` says why.
  static CourseIndex load(const std::filesystem::path& subtitles_dir);

  /// Whether an index was there: then only what it names may be kept.
  bool found() const {
    return found_;
  }
  /// Why an index that was there could not be used; empty when none.
  const std::string& problem() const {
    return problem_;
  }

  const std::vector<TrackListRecord>& track_lists() const {
    return track_lists_;
  }
  const std::vector<SrtRecord>& srts() const {
    return srts_;
  }

  /// The record of the track list `file`; nullptr when the index names none.
  const TrackListRecord* track_list(const std::string& file) const;
  /// The record of the subtitle text `file`; nullptr when the index names none.
  const SrtRecord* srt(const std::string& file) const;

  /// Puts `record` in, replacing any record of the same file.
  void record(const TrackListRecord& record);
  void record(const SrtRecord& record);

  /// Writes the index into `subtitles_dir`, whole or not at all, when it changed since it was last
  /// written. Throws FileError.
  void save(const std::filesystem::path& subtitles_dir);

  /// The same, but only every so many records or seconds: often enough that a stopped run loses
  /// little, seldom enough that a long course does not write it once per file. With `batch`, the
  /// file is handed to it and lands later: a failure then goes to `failed` (on the thread that
  /// collects), and the next save writes the index again.
  void save_when_due(const std::filesystem::path& subtitles_dir, FileBatch* batch = nullptr,
                     std::function<void(const FileError&)> failed = {});

 private:
  std::string text() const;

  bool found_ = false;
  std::size_t unsaved_ = 0;
  std::chrono::steady_clock::time_point saved_at_ = std::chrono::steady_clock::now();
  std::string problem_;
  std::vector<TrackListRecord> track_lists_;
  std::vector<SrtRecord> srts_;
};
