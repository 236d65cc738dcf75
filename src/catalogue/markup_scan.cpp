#include "catalogue/markup_scan.hpp"

#include <algorithm>
#include <string>

#include "catalogue/open_elements.hpp"

namespace {

bool is_tag_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

bool is_ascii_letter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char ascii_lower_char(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads the text as HTML's tokenizer does, as far as finding its tags goes, and feeds them to
// the model of the open elements.
class Scanner {
 public:
  Scanner(std::string_view html, const MarkupLimits& limits) : html_(html), limits_(limits) {}

  MarkupShape run() {
    std::size_t pos = 0;
    while (!is_past_limits() && pos < html_.size()) {
      const std::size_t markup = html_.find('<', pos);
      if (markup != pos) {
        open_.text();
        note_depth();
      }
      if (markup == std::string_view::npos) {
        break;
      }
      pos = read_markup(markup);
    }
    return shape_;
  }

 private:
  bool is_past_limits() const {
    return shape_.tags > limits_.tags || shape_.attributes > limits_.attributes ||
           shape_.elements > limits_.elements || shape_.depth > limits_.depth;
  }

  void note_depth() {
    shape_.depth = std::max(shape_.depth, open_.size());
    shape_.elements = open_.created();
  }

  // Reads what starts with the '<' at `at`; gives the position after it.
  std::size_t read_markup(std::size_t at) {
    const std::size_t size = html_.size();
    std::size_t pos = at + 1;
    if (html_.substr(pos, 3) == "!--") {
      return skip_comment(pos + 3);
    }
    // A doctype, a CDATA section and bogus comments: up to the next '>', the nearest end any of
    // them may have, so that no tag after it goes unseen.
    if (pos < size && (html_[pos] == '!' || html_[pos] == '?')) {
      return after_next(pos, '>');
    }
    bool is_end = false;
    if (pos < size && html_[pos] == '/') {
      is_end = true;
      ++pos;
      if (pos < size && html_[pos] == '>') {
        return pos + 1;
      }
      if (pos < size && !is_ascii_letter(html_[pos])) {
        return after_next(pos, '>');
      }
    }
    if (pos >= size || !is_ascii_letter(html_[pos])) {
      open_.text();  // a '<' of text
      note_depth();
      return at + 1;
    }
    std::string name;
    while (pos < size && !is_tag_space(html_[pos]) && html_[pos] != '/' && html_[pos] != '>') {
      name.push_back(ascii_lower_char(html_[pos]));
      ++pos;
    }
    const std::size_t attributes_begin = pos;
    bool self_closing = false;
    pos = skip_attributes(pos, self_closing);
    if (pos == std::string_view::npos) {
      return size;  // a tag cut off by the end of the text is no tag
    }
    ++shape_.tags;
    const std::string_view attributes = html_.substr(attributes_begin, pos - 1 - attributes_begin);
    if (is_end) {
      open_.end_tag(name, attributes);
      note_depth();
      return pos;
    }
    const bool raw_text = open_.start_tag(name, attributes, self_closing);
    note_depth();
    return raw_text ? end_of_raw_text(pos, name) : pos;
  }

  std::size_t after_next(std::size_t pos, char c) const {
    const std::size_t found = html_.find(c, pos);
    return found == std::string_view::npos ? html_.size() : found + 1;
  }

  // After "<!--": "<!-->" and "<!--->" end at once; else the first "-->" or "--!>".
  std::size_t skip_comment(std::size_t pos) const {
    if (html_.substr(pos, 1) == ">") {
      return pos + 1;
    }
    if (html_.substr(pos, 2) == "->") {
      return pos + 2;
    }
    const std::size_t end = std::min(html_.find("-->", pos), html_.find("--!>", pos));
    if (end == std::string_view::npos) {
      return html_.size();
    }
    return html_.find('>', end) + 1;
  }

  // The attributes of a tag, as HTML's tokenizer reads them (a quoted value may hold '>');
  // gives the position after the closing '>', or npos when the text ends first.
  std::size_t skip_attributes(std::size_t pos, bool& self_closing) {
    const std::size_t size = html_.size();
    std::size_t attributes = 0;
    while (pos < size) {
      const char c = html_[pos];
      if (is_tag_space(c)) {
        ++pos;
      } else if (c == '>') {
        return pos + 1;
      } else if (c == '/') {
        ++pos;
        if (pos < size && html_[pos] == '>') {
          self_closing = true;
          return pos + 1;
        }
      } else {
        // A parser compares each attribute's name with those before it in the tag.
        shape_.attributes = std::max(shape_.attributes, ++attributes);
        ++pos;  // the name's first character, which may be '='
        while (pos < size && !is_tag_space(html_[pos]) && html_[pos] != '/' && html_[pos] != '>' &&
               html_[pos] != '=') {
          ++pos;
        }
        while (pos < size && is_tag_space(html_[pos])) {
          ++pos;
        }
        if (pos < size && html_[pos] == '=') {
          ++pos;
          while (pos < size && is_tag_space(html_[pos])) {
            ++pos;
          }
          if (pos < size && (html_[pos] == '"' || html_[pos] == '\'')) {
            const std::size_t close = html_.find(html_[pos], pos + 1);
            if (close == std::string_view::npos) {
              return std::string_view::npos;
            }
            pos = close + 1;
          } else {
            while (pos < size && !is_tag_space(html_[pos]) && html_[pos] != '>') {
              ++pos;
            }
          }
        }
      }
    }
    return std::string_view::npos;
  }

  // The position of the end tag of raw text `name` ("</name" and a space, '/' or '>', in any
  // letter case): its first such occurrence, the nearest end a parser may find.
  std::size_t end_of_raw_text(std::size_t pos, const std::string& name) const {
    for (std::size_t at = html_.find("</", pos); at != std::string_view::npos;
         at = html_.find("</", at + 2)) {
      const std::size_t after = at + 2 + name.size();
      if (after >= html_.size()) {
        break;
      }
      bool same = true;
      for (std::size_t i = 0; i < name.size() && same; ++i) {
        same = ascii_lower_char(html_[at + 2 + i]) == name[i];
      }
      if (same && (is_tag_space(html_[after]) || html_[after] == '/' || html_[after] == '>')) {
        return at;
      }
    }
    return html_.size();
  }

  std::string_view html_;
  MarkupLimits limits_;
  MarkupShape shape_;
  OpenElements open_;
};

}  // namespace

MarkupShape scan_markup(std::string_view html, const MarkupLimits& limits) {
  return Scanner(html, limits).run();
}
