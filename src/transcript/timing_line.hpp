// The timing line of an SRT cue in every form players read, and the lines meant as one that
// cannot be read.
#pragma once
#include <chrono>
#include <optional>
#include <string_view>

struct Timing {
  std::chrono::milliseconds start;
  std::chrono::milliseconds end;  // never before `start`
};

/// `start --> end` with times `[H:]M:S[,mmm]`: one to three digits a field (hours up to nine), `,`
/// `.` or `:` before the fraction or none; white space around the arrow optional and any run of
/// two or more `-` before its `>`; the end time optional (then the cue ends where it starts), an
/// end before the start read as the start; anything after white space ignored (WebVTT settings,
/// a player's position words `X1:40 X2:600`). Absent for any other line.
std::optional<Timing> read_timing_line(std::string_view line);

/// A line with an arrow that read_timing_line cannot read but that was meant as a timing line
/// (`--> 02:00:10,901`, `00:00:04,000x`): a time on one side of the arrow, a time or nothing on
/// the other.
bool is_unreadable_timing_line(std::string_view line);
