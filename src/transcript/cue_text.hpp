// The text of one subtitle cue from its lines as SRT files hold them: HTML tags and ASS overrides
// removed, ASS escapes and entities decoded, white space runs made one space, control characters
// dropped.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

/// Gathers the lines of one cue after another; one serves every cue of a file, so that its
/// buffers are made once.
class CueText {
 public:
  /// Adds `line` (valid UTF-8, without its line end). A `<br>`, `\N` or a line-breaking character
  /// in it starts another line; a line left without text is dropped.
  void add_line(std::string_view line);

  /// The bytes gathered since the last take().
  std::size_t size() const {
    return text_.size();
  }

  /// The lines added since the last call, joined by '\n'.
  std::string take();

 private:
  void remove_markup(std::string_view line);
  void end_piece();

  std::string text_;
  std::string piece_;
  std::string markup_free_;
  bool space_pending_ = false;
};
