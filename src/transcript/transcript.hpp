// Readable text from subtitle cues: rolling repeats dropped, cues joined into paragraphs that end
// at a pause, at the end of a sentence past about 200 characters, and in any case near 400
// characters or a minute of talk, each with its start time.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "transcript/srt_reader.hpp"

struct Paragraph {
  std::chrono::milliseconds start;
  std::string text;  // one line
};

/// Makes paragraphs of cues given one at a time in order of start (as SrtReader gives them),
/// handing each paragraph on as it ends, so that a lesson's text is never held whole.
///
/// A cue's lines are joined by append_joined, cues by append_cue_text. A cue whose text begins
/// with the previous kept cue's whole text (a growing caption) or with its last lines, up to a line
/// end of its own (two-line rolling captions), adds only what follows, when that begins a new word;
/// a cue that adds nothing is dropped. A paragraph ends before a cue that starts 2 s or more after
/// every earlier cue has ended; after a cue that ends a sentence once it holds 200 code points;
/// and at the cue boundary nearest to 400 code points or to 60 s after its start, whichever comes
/// first (for captions without punctuation).
class ParagraphMaker {
 public:
  using Emit = std::function<void(const Paragraph&)>;

  explicit ParagraphMaker(Emit emit);

  void add(const Cue& cue);

  /// Hands on the last paragraph. Call once, after the last cue.
  void finish();

 private:
  void end_paragraph();

  Emit emit_;
  Paragraph paragraph_;
  bool open_ = false;
  std::size_t length_ = 0;  // code points in the paragraph
  std::optional<std::chrono::milliseconds> latest_end_;
  std::string previous_;                     // the last kept cue's lines, joined
  std::vector<std::size_t> previous_lines_;  // where each of them begins in `previous_`
  std::string joined_;                       // the same for the cue being added
  std::vector<std::size_t> joined_lines_;
};

/// The paragraphs of `cues`, as ParagraphMaker makes them.
std::vector<Paragraph> make_paragraphs(const std::vector<Cue>& cues);

/// "[mm:ss]", or "[h:mm:ss]" from one hour on; a negative time shows as "[00:00]".
std::string format_timestamp(std::chrono::milliseconds time);

/// A paragraph as the text file shows it: "[mm:ss] text" and a line feed, line ends inside the
/// text made spaces.
std::string paragraph_line(const Paragraph& paragraph);

/// Each paragraph as paragraph_line gives it, with a blank line between them; empty for none.
std::string render_transcript_text(const std::vector<Paragraph>& paragraphs);
