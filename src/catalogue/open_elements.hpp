// A model of the stack of open elements that gumbo (0.10) keeps while it builds a page's tree,
// fed with tags alone, to tell how deep a page will nest before gumbo sees it.
#pragma once
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

/// Follows HTML's rules of tree building far enough that gumbo's stack never holds many more
/// elements than this one: end tags close what they close there, start tags close what they
/// imply (p, li, dd, dt, option, table rows and cells, headings, links), void elements and
/// elements dropped where they stand open nothing, formatting elements (b, i, a, font, ...)
/// closed over text are opened again as gumbo reopens them, and SVG and MathML keep their own
/// rules. Where a rule is not followed in full, the model keeps more elements open, not fewer.
class OpenElements {
 public:
  OpenElements();
  ~OpenElements();
  OpenElements(const OpenElements&) = delete;
  OpenElements& operator=(const OpenElements&) = delete;

  /// A start tag, its name in lower case and its attributes as written (they must outlive the
  /// model). Gives whether text up to the element's end tag follows (script, style, textarea,
  /// title, ...): such an element is not kept open, since the parser closes it where that text
  /// ends.
  bool start_tag(const std::string& name, std::string_view attributes, bool self_closing);

  /// An end tag, its name in lower case, `rest` what it holds after the name, up to the '>'.
  void end_tag(const std::string& name, std::string_view rest);

  /// Text between tags, where gumbo opens closed formatting elements again.
  void text();

  /// How many elements are open.
  std::size_t size() const;

  /// How many elements the tags so far made, those reopened and those a parser adds (a table's
  /// body and row) among them.
  std::size_t created() const;

 private:
  class Model;
  std::unique_ptr<Model> model_;
};
