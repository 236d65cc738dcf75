// Readable text from subtitle cues: rolling repeats dropped, cues joined into paragraphs that end
// at a pause or after about 300 characters at the end of a sentence, each with its start time.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "transcript/srt_reader.hpp"

struct Paragraph {
  std::chrono::milliseconds start;
  std::string text;  // one line
};

/// The paragraphs of `cues`, taken in the given order (read_srt_cues sorts them by start). A cue
/// whose trimmed text equals the previous kept cue's is dropped; one that begins with the whole
/// previous text (rolling captions) adds only what follows it, when that begins a new word. Texts
/// are joined by append_joined. A paragraph ends before a cue that starts 2 s or more after every
/// earlier cue has ended, after a cue that ends a sentence once it holds 300 code points, and
/// after any cue once it holds 1,000 (for captions without punctuation).
std::vector<Paragraph> make_paragraphs(const std::vector<Cue>& cues);

/// "[mm:ss]", or "[h:mm:ss]" from one hour on; a negative time shows as "[00:00]".
std::string format_timestamp(std::chrono::milliseconds time);

/// Each paragraph as one line "[mm:ss] text", paragraphs separated by a blank line, ending with a
/// line feed; empty for no paragraphs. Line ends inside a text become spaces.
std::string render_transcript_text(const std::vector<Paragraph>& paragraphs);
