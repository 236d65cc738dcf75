// What each file of a course folder holds, kept as "subtitles/.coursesubs-index.json": which
// lesson's video each track list holds and which track of which list each subtitle text came from,
// each with a digest of the text as saved. A resume keeps a file only when the index says it holds
// the same thing and the file still matches its digest; the transcripts find a lesson's files
// through it.
//
//   {"version": 2,
//    "track_lists": [
//     {"file": "Intro.txt", "knowledge_id": "333", "object_id": "o1", "digest": "…", "checked":
//     true},
//     ...],
//    "srt": [
//     {"file": "Intro.srt", "track_list": "Intro.txt", "track": 1, "url": "https://…",
//      "language": "zh", "default": true, "digest": "…", "checked": true},
//     ...]}
//
// A record with "checked": false names a file that a run found in a folder without an index and
// kept by its name alone: it tells whose name it is, but it vouches for nothing.
#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "run/course_folder.hpp"
#include "util/files.hpp"

/// The digest the index keeps of a file's text: FNV-1a of 64 bits of the text as read back (CR LF
/// and a lone CR as one line feed), as 16 hexadecimal digits. It tells a file that changed or was
/// replaced from the one saved (the folder is the student's own, so no one forges one), costs no
/// library, and reads faster than the disk; and it is the same whether the file's lines end as
/// Windows or as Linux ends them, so a folder moved between the two keeps its files.
std::string text_digest(std::string_view text);

struct TrackListRecord {
  std::string file;  // the name in "subtitles"
  std::string knowledge_id;
  std::string object_id;  // as the cards data gives it, written as text
  std::string digest;     // text_digest of the file as saved
  bool checked = true;    // false: kept by its name alone, vouching for nothing

  /// What owns the name: the lesson's video.
  std::string owner() const;
  bool operator==(const TrackListRecord&) const = default;
};

struct SrtRecord {
  std::string file;        // the name in "srt"
  std::string track_list;  // the name in "subtitles" of the list it came from
  int track = 1;           // its place among the list's tracks with a url, from 1
  std::string url;         // the track's own: what tells it from the list's other tracks
  std::string language;    // as the list names it; empty when it names none
  bool is_default = false;
  std::string digest;
  bool checked = true;

  /// What owns the name: the track list. Which of its tracks the file holds, the record says.
  std::string owner() const;
  bool operator==(const SrtRecord&) const = default;
};

class CourseIndex {
 public:
  enum class State {
    absent,    // no index: a folder of an earlier version, or a new one
    usable,    // read whole
    unusable,  // there, but damaged or of another version: nothing is kept on its word
  };

  /// The index in `subtitles_dir`. When it is absent or unusable, the index starts empty and
  /// records only this run's files.
  static CourseIndex load(const std::filesystem::path& subtitles_dir);

  State state() const {
    return state_;
  }
  /// Why an index that is there cannot be used; empty when it can, or is absent.
  const std::string& problem() const {
    return problem_;
  }
  /// False when the index must be left as it is: one a newer version wrote, or a folder in its
  /// place. Then nothing is written.
  bool writable() const {
    return writable_;
  }

  /// In the order first recorded.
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

  /// Puts `record` in, replacing any record of the same file, unless the index would then grow
  /// past MAX_INDEX_BYTES, the most that is read back: then the record is left out, and the first
  /// one left out is warned of.
  void record(TrackListRecord record);
  void record(SrtRecord record);

  /// Writes the index into `subtitles_dir`, whole or not at all, when it changed since it was last
  /// written and is writable. Throws FileError.
  void save(const std::filesystem::path& subtitles_dir);

  /// The same, but only once a second has passed since it was last written: a run stopped at
  /// any moment loses at most the records of its last second (their files are fetched again),
  /// and a long course does not write the whole index once per file. Throws FileError.
  void save_when_due(const std::filesystem::path& subtitles_dir);

  /// How long records may wait for the index to be written.
  static constexpr std::chrono::seconds TIME_BETWEEN_SAVES{1};

  /// The text of the index file.
  std::string text() const;

 private:
  State state_ = State::absent;
  bool writable_ = true;
  std::string problem_;
  std::size_t unsaved_ = 0;
  std::chrono::steady_clock::time_point saved_at_ = std::chrono::steady_clock::now();
  std::vector<TrackListRecord> track_lists_;
  std::vector<SrtRecord> srts_;
  std::unordered_map<std::string, std::size_t> track_list_at_;  // file -> place in track_lists_
  std::unordered_map<std::string, std::size_t> srt_at_;         // file -> place in srts_
  // Each record as the file holds it, made once when recorded: a save then only joins them.
  std::vector<std::string> track_list_lines_;
  std::vector<std::string> srt_lines_;
  std::optional<std::size_t> text_bytes_;  // the size of text(), once first needed
  bool full_ = false;                      // a record was left out for the size

  /// Whether the index stays within MAX_INDEX_BYTES with `line`, the record of `file`, in place
  /// of `replaced` (nullptr for a new record).
  bool fits(const std::string& line, const std::string* replaced, const std::string& file);
};
