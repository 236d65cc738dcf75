// Reads the cues of an SRT file as players take them: any form of timing line they accept, a
// byte-order mark, any line ends, missing or wrong cue numbers, blank lines inside a cue, cues out
// of order, HTML tags, ASS overrides and escapes, entities, invalid UTF-8. One cue at a time, so
// that a long file is never held twice.
#pragma once
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct Cue {
  std::chrono::milliseconds start;
  std::chrono::milliseconds end;  // never before `start`
  // The cue's lines, joined by '\n': tags gone, entities decoded, white space runs made one space,
  // none empty.
  std::string text;
};

/// What a reading left out. A block is a run of lines between blank lines.
struct SrtOmissions {
  std::size_t untimed_blocks = 0;  // blocks of text no readable timing line times
  std::size_t lone_numbers = 0;    // cue numbers with no cue after them
};

/// The cues of an SRT file in order of start (cues that start together keep the file's order).
/// A cue begins at its timing line, in any form read_timing_line reads. Its text (as CueText
/// makes it) runs to the next timing line, less the cue number right before it; a block that
/// begins with a cue number but has no timing line, or follows a timing line that cannot be read,
/// ends the cue before it and is left out, as is text before the first timing line. `\N` is a
/// line break, `\h` a space. A cue of more than about 16 KiB of text comes in parts with the same
/// times. The work is linear in the size of the file; what is held besides the file is about 24
/// bytes a cue.
class SrtReader {
 public:
  /// Reads the timing lines of `bytes`, which must outlive the reader.
  explicit SrtReader(std::string_view bytes);
  ~SrtReader();
  SrtReader(const SrtReader&) = delete;
  SrtReader& operator=(const SrtReader&) = delete;

  /// Puts the next cue with text into `cue`; false after the last.
  bool next(Cue& cue);

  /// Known from construction on.
  const SrtOmissions& omissions() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

/// Every cue of `bytes`, as SrtReader gives them.
std::vector<Cue> read_srt_cues(std::string_view bytes);
