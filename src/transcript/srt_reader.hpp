// Reads the cues of an SRT file as platforms send it: a byte-order mark, any line ends, missing or
// wrong cue numbers, blank lines inside a cue, cues out of order, HTML tags, ASS overrides and
// entities, invalid UTF-8.
#pragma once
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

struct Cue {
  std::chrono::milliseconds start;
  std::chrono::milliseconds end;  // never before `start`
  std::string text;               // one line: tags gone, entities decoded, the cue's lines joined
};

/// The cues of `bytes` with text, sorted by start time (cues that start together keep their
/// order). A cue begins at its timing line, `[H:]MM:SS,mmm --> [H:]MM:SS,mmm` with `.` allowed for
/// `,` and settings allowed after the end time, and its text runs to the next timing line, less
/// a bare number right before it (the next cue's number). Text before the first timing line is
/// not read. Never throws but for memory; the work is linear in the size of `bytes` (plus the
/// sort).
std::vector<Cue> read_srt_cues(std::string_view bytes);
