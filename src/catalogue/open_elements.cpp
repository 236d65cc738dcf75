#include "catalogue/open_elements.hpp"

#include <gumbo.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// What the rules of tree building say of an HTML element, as far as the depth depends on it.
// The lists follow the elements gumbo 0.10 knows (it knows neither dialog nor search).
enum Flag : unsigned {
  VOID = 1u << 0,              // never has content: br, img, ...
  RAW_TEXT = 1u << 1,          // its content is text up to its end tag: script, style, ...
  FORMATTING = 1u << 2,        // b, i, a, font, ...: opened again where text needs it
  BOUNDARY = 1u << 3,          // ends the search for an element "in scope"
  MARKER = 1u << 4,            // cells, captions, objects: formatting does not reach past them
  SPECIAL = 1u << 5,           // ends the search of a plain end tag for its element
  CLOSES_P = 1u << 6,          // a start tag that closes an open p
  HEADING = 1u << 7,           // h1 to h6
  BY_SCOPE = 1u << 8,          // an end tag that closes its element if it is in scope
  NEVER_OPENED = 1u << 9,      // html, head, body: made once, never nested
  NO_REOPENING = 1u << 10,     // a start tag before which the formatting elements are not reopened
  BUTTON_BOUNDARY = 1u << 11,  // also ends a search in button scope
  LIST_BOUNDARY = 1u << 12,    // also ends a search in list item scope
  TABLE_BOUNDARY = 1u << 13    // ends a search in table scope
};

using Flags = unsigned;

const std::unordered_map<std::string_view, Flags>& html_flags() {
  static const std::unordered_map<std::string_view, Flags> flags = [] {
    std::unordered_map<std::string_view, Flags> table;
    const auto add = [&table](Flags flag, std::initializer_list<std::string_view> names) {
      for (const std::string_view name : names) {
        table[name] |= flag;
      }
    };
    add(VOID, {"area",  "base",     "basefont", "bgsound", "br",     "col",     "embed",
               "frame", "hr",       "image",    "img",     "input",  "isindex", "keygen",
               "link",  "menuitem", "meta",     "param",   "source", "track",   "wbr"});
    add(RAW_TEXT, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"});
    add(FORMATTING, {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike",
                     "strong", "tt", "u"});
    add(BOUNDARY,
        {"applet", "caption", "html", "table", "td", "th", "marquee", "object", "template"});
    add(MARKER, {"applet", "caption", "marquee", "object", "template", "td", "th"});
    add(SPECIAL,
        {"address", "applet",     "area",     "article",    "aside",     "base",     "basefont",
         "bgsound", "blockquote", "body",     "br",         "button",    "caption",  "center",
         "col",     "colgroup",   "dd",       "details",    "dir",       "div",      "dl",
         "dt",      "embed",      "fieldset", "figcaption", "figure",    "footer",   "form",
         "frame",   "frameset",   "h1",       "h2",         "h3",        "h4",       "h5",
         "h6",      "head",       "header",   "hgroup",     "hr",        "html",     "iframe",
         "img",     "input",      "keygen",   "li",         "link",      "listing",  "main",
         "marquee", "menu",       "meta",     "nav",        "noembed",   "noframes", "noscript",
         "object",  "ol",         "p",        "param",      "plaintext", "pre",      "script",
         "section", "select",     "source",   "style",      "summary",   "table",    "tbody",
         "td",      "template",   "textarea", "tfoot",      "th",        "thead",    "title",
         "tr",      "track",      "ul",       "wbr",        "xmp"});
    add(CLOSES_P,
        {"address", "article", "aside",    "blockquote", "center",    "details", "dir",
         "div",     "dl",      "fieldset", "figcaption", "figure",    "footer",  "header",
         "hgroup",  "main",    "menu",     "nav",        "ol",        "p",       "section",
         "summary", "ul",      "h1",       "h2",         "h3",        "h4",      "h5",
         "h6",      "pre",     "listing",  "form",       "plaintext", "hr",      "xmp",
         "li",      "dd",      "dt"});
    add(HEADING, {"h1", "h2", "h3", "h4", "h5", "h6"});
    add(BY_SCOPE,
        {"address", "applet", "article", "aside",    "blockquote", "button", "center", "details",
         "dir",     "div",    "dl",      "fieldset", "figcaption", "figure", "footer", "form",
         "header",  "hgroup", "listing", "main",     "marquee",    "menu",   "nav",    "object",
         "ol",      "pre",    "section", "summary",  "template",   "ul"});
    add(NEVER_OPENED, {"html", "head", "body"});
    add(BUTTON_BOUNDARY, {"button"});
    add(LIST_BOUNDARY, {"ol", "ul"});
    add(TABLE_BOUNDARY, {"html", "table", "template"});
    // Blocks, tables and what belongs in the head; the others (xmp among the blocks) reopen.
    add(NO_REOPENING,
        {"address", "article",  "aside",    "blockquote", "center",    "details",  "dir",
         "div",     "dl",       "fieldset", "figcaption", "figure",    "footer",   "header",
         "hgroup",  "main",     "menu",     "nav",        "ol",        "p",        "section",
         "summary", "ul",       "h1",       "h2",         "h3",        "h4",       "h5",
         "h6",      "pre",      "listing",  "form",       "plaintext", "hr",       "li",
         "dd",      "dt",       "table",    "html",       "head",      "body",     "frameset",
         "base",    "basefont", "bgsound",  "link",       "meta",      "noframes", "script",
         "style",   "template", "title",    "caption",    "col",       "colgroup", "frame",
         "tbody",   "td",       "tfoot",    "th",         "thead",     "tr",       "textarea",
         "iframe",  "noembed",  "param",    "source",     "track",     "isindex"});
    return table;
  }();
  return flags;
}

Flags html_flags_of(std::string_view name) {
  const auto it = html_flags().find(name);
  return it == html_flags().end() ? 0 : it->second;
}

// Start tags that end SVG or MathML content and go back to HTML. "font" ends it only with some
// attributes; taken as staying, more elements stay open.
bool leaves_foreign_content(std::string_view name) {
  static constexpr std::string_view NAMES[] = {
      "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
      "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
      "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
      "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
      "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};
  return std::find(std::begin(NAMES), std::end(NAMES), name) != std::end(NAMES);
}

// gumbo's enum for a name; GUMBO_TAG_UNKNOWN for all names it does not know, so that an end tag
// of an unknown name closes the nearest element of any unknown name, as in gumbo.
GumboTag tag_of(std::string_view name) {
  return gumbo_tagn_enum(name.data(), static_cast<unsigned int>(name.size()));
}

bool is_table_section(std::string_view name) {
  return name == "tbody" || name == "thead" || name == "tfoot";
}

bool is_table_part(std::string_view name) {
  return name == "table" || is_table_section(name) || name == "tr" || name == "td" ||
         name == "th" || name == "caption" || name == "colgroup";
}

std::string_view trim_tag_space(std::string_view text) {
  const auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/';
  };
  while (!text.empty() && is_space(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && is_space(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

class OpenElements::Model {
 public:
  bool start_tag(const std::string& name, std::string_view attributes, bool self_closing) {
    const std::size_t select = find_select();
    if (select != NOT_FOUND) {
      if (name == "select") {
        pop_to(select);  // acts as its end tag
        return false;
      }
      // These end the select; so do the parts of a table when the select is in one.
      if (name == "input" || name == "keygen" || name == "textarea" ||
          (is_table_part(name) && is_in_table(select))) {
        pop_to(select);
      } else if (name != "option" && name != "optgroup" && name != "script" && name != "template") {
        return false;  // dropped inside a select
      }
    }
    if (in_foreign_content()) {
      if (!leaves_foreign_content(name)) {
        if (self_closing) {
          ++created_;
        } else {
          push(name, 0, open_.back().space);
        }
        return false;
      }
      while (in_foreign_content()) {
        pop_to(open_.size() - 1);
      }
    }
    if (name == "svg" || name == "math") {
      reopen_formatting();
      if (self_closing) {
        ++created_;
      } else {
        push(name, 0, name == "svg" ? Namespace::svg : Namespace::math);
      }
      return false;
    }
    const Flags flags = html_flags_of(name);
    if ((flags & NEVER_OPENED) != 0) {
      return false;
    }
    const bool table_part = is_table_part(name) && name != "table";
    const bool in_table = table_part && is_in_table(open_.size());
    if (table_part && !in_table && !is_in_table(open_.size(), true)) {
      return false;  // dropped outside a table or template
    }
    // In a template, whether the parts of a table close anything depends on what came first:
    // taken as closing nothing, more stays open.
    if (!table_part || in_table) {
      close_implied_by(name, flags);
    }
    // Inside a select, gumbo reopens nothing.
    if ((flags & NO_REOPENING) == 0 && find_select() == NOT_FOUND) {
      reopen_formatting();
    }
    if ((flags & (VOID | RAW_TEXT)) != 0) {
      ++created_;
      return (flags & RAW_TEXT) != 0;
    }
    if (in_table) {
      clear_to_table_context_for(name);
    }
    open_table_parts_for(name);
    push(name, flags, Namespace::html);
    if ((flags & FORMATTING) != 0) {
      add_formatting(name, attributes);
    }
    if ((flags & MARKER) != 0) {
      formatting_.push_back({});  // the marker
    }
    return false;
  }

  void end_tag(const std::string& name, std::string_view rest) {
    const std::size_t select = find_select();
    if (select != NOT_FOUND) {
      // Inside a select every other end tag is dropped.
      const std::size_t top = open_.size() - 1;
      if (name == "select") {
        pop_to(select);
      } else if (name == "option" && open_[top].tag == GUMBO_TAG_OPTION) {
        pop_to(top);
      } else if (name == "optgroup") {
        if (open_[top].tag == GUMBO_TAG_OPTION && top > select + 1 &&
            open_[top - 1].tag == GUMBO_TAG_OPTGROUP) {
          pop_to(top - 1);
        } else if (open_[top].tag == GUMBO_TAG_OPTGROUP) {
          pop_to(top);
        }
      }
      return;
    }
    // gumbo 0.10 matches an end tag to an SVG or MathML element by all it holds after "</", so
    // one with anything after its name matches none.
    if (!open_.empty() && open_.back().space != Namespace::html && rest.empty()) {
      for (std::size_t i = open_.size(); i > 0; --i) {
        if (open_[i - 1].space == Namespace::html) {
          break;  // the rules of HTML decide
        }
        if (open_[i - 1].name == name) {
          pop_to(i - 1);
          return;
        }
      }
    }
    const Flags flags = html_flags_of(name);
    if ((flags & NEVER_OPENED) != 0 || name == "br") {
      return;
    }
    if ((flags & FORMATTING) != 0) {
      close_formatting(name);
      return;
    }
    std::size_t found = NOT_FOUND;
    const GumboTag tag = tag_of(name);
    if (name == "p") {
      found = find_in_scope([](const Element& e) { return e.tag == GUMBO_TAG_P; }, BUTTON_SCOPE);
    } else if (name == "li") {
      found = find_in_scope([](const Element& e) { return e.tag == GUMBO_TAG_LI; }, LIST_SCOPE);
    } else if ((flags & HEADING) != 0) {
      found =
          find_in_scope([](const Element& e) { return (e.flags & HEADING) != 0; }, DEFAULT_SCOPE);
    } else if (is_table_part(name)) {
      found = find_in_scope([tag](const Element& e) { return e.tag == tag; }, TABLE_SCOPE);
    } else if ((flags & BY_SCOPE) != 0 || name == "dd" || name == "dt") {
      found = find_in_scope([tag](const Element& e) { return e.tag == tag; }, DEFAULT_SCOPE);
    } else {
      close_by_name(name);
    }
    if (found != NOT_FOUND) {
      pop_to(found);
    }
  }

  void text() {
    if (find_select() == NOT_FOUND && !in_foreign_content()) {
      reopen_formatting();
    }
  }

  std::size_t size() const {
    return open_.size();
  }

  std::size_t created() const {
    return created_;
  }

 private:
  enum class Namespace { html, svg, math };

  struct Element {
    std::string name;  // lower case
    GumboTag tag;      // GUMBO_TAG_UNKNOWN for SVG and MathML elements
    Flags flags;
    Namespace space;
    std::uint64_t id;  // tells copies of a formatting element apart
  };

  // An entry of the list of active formatting elements; one without a name is a marker.
  struct FormattingEntry {
    std::string name;
    std::string_view attributes;  // as written, white space around them left out
    std::uint64_t element = 0;    // the element it stands for
  };

  enum Scope { DEFAULT_SCOPE, BUTTON_SCOPE, LIST_SCOPE, TABLE_SCOPE };

  static constexpr std::size_t NOT_FOUND = static_cast<std::size_t>(-1);

  static bool is_integration_point(std::string_view name, Namespace space) {
    if (space == Namespace::svg) {
      return name == "foreignobject" || name == "desc" || name == "title";
    }
    return space == Namespace::math &&
           (name == "mi" || name == "mo" || name == "mn" || name == "ms" || name == "mtext" ||
            name == "annotation-xml");
  }

  static bool is_integration_point(const Element& e) {
    return e.space != Namespace::html && is_integration_point(e.name, e.space);
  }

  bool in_foreign_content() const {
    return !open_.empty() && open_.back().space != Namespace::html &&
           !is_integration_point(open_.back());
  }

  // The elements a start tag closes before it opens.
  void close_implied_by(const std::string& name, Flags flags) {
    if (name == "li" || name == "dd" || name == "dt") {
      // The nearest list item of the same kind, unless a special element other than address,
      // div and p stands between.
      for (std::size_t i = open_.size(); i > 0; --i) {
        const Element& e = open_[i - 1];
        const bool same_kind =
            name == "li" ? e.tag == GUMBO_TAG_LI : (e.tag == GUMBO_TAG_DD || e.tag == GUMBO_TAG_DT);
        if (same_kind) {
          pop_to(i - 1);
          break;
        }
        if ((e.flags & SPECIAL) != 0 && e.tag != GUMBO_TAG_ADDRESS && e.tag != GUMBO_TAG_DIV &&
            e.tag != GUMBO_TAG_P) {
          break;
        }
      }
    }
    if ((flags & CLOSES_P) != 0) {
      const std::size_t p =
          find_in_scope([](const Element& e) { return e.tag == GUMBO_TAG_P; }, BUTTON_SCOPE);
      if (p != NOT_FOUND) {
        pop_to(p);
      }
    }
    if ((flags & HEADING) != 0 && !open_.empty() && (open_.back().flags & HEADING) != 0) {
      pop_to(open_.size() - 1);
    }
    if (name == "button") {
      const std::size_t button =
          find_in_scope([](const Element& e) { return e.tag == GUMBO_TAG_BUTTON; }, DEFAULT_SCOPE);
      if (button != NOT_FOUND) {
        pop_to(button);
      }
    }
    if (name == "nobr" && find_in_scope([](const Element& e) { return e.tag == GUMBO_TAG_NOBR; },
                                        DEFAULT_SCOPE) != NOT_FOUND) {
      close_formatting(name);
    }
    if (name == "a" && std::any_of(last_marker(), formatting_.end(),
                                   [](const FormattingEntry& f) { return f.name == "a"; })) {
      close_formatting(name);
    }
    if (name == "option" || name == "optgroup") {
      if (!open_.empty() && open_.back().tag == GUMBO_TAG_OPTION) {
        pop_to(open_.size() - 1);
      }
      // An optgroup closes one before it only inside a select.
      if (name == "optgroup" && !open_.empty() && open_.back().tag == GUMBO_TAG_OPTGROUP &&
          find_select() != NOT_FOUND) {
        pop_to(open_.size() - 1);
      }
    }
    const auto close_in_table = [this](std::initializer_list<GumboTag> tags) {
      const std::size_t found = find_in_scope(
          [tags](const Element& e) {
            return std::find(tags.begin(), tags.end(), e.tag) != tags.end();
          },
          TABLE_SCOPE);
      if (found != NOT_FOUND) {
        pop_to(found);
      }
    };
    if (name == "td" || name == "th") {
      close_in_table({GUMBO_TAG_TD, GUMBO_TAG_TH});
    } else if (name == "tr") {
      close_in_table({GUMBO_TAG_TR});
    } else if (is_table_section(name)) {
      close_in_table({GUMBO_TAG_TBODY, GUMBO_TAG_THEAD, GUMBO_TAG_TFOOT});
    }
  }

  // A part of a table goes into the table, its section or its row: elements standing above
  // those (put before the table, where they were no part of it) close first.
  void clear_to_table_context_for(const std::string& name) {
    if (name != "td" && name != "th" && name != "tr" && !is_table_section(name)) {
      return;
    }
    for (std::size_t i = open_.size(); i > 0; --i) {
      const GumboTag tag = open_[i - 1].tag;
      if (tag == GUMBO_TAG_TABLE || tag == GUMBO_TAG_TBODY || tag == GUMBO_TAG_THEAD ||
          tag == GUMBO_TAG_TFOOT || tag == GUMBO_TAG_TR) {
        pop_to(i);
        break;
      }
      if (tag == GUMBO_TAG_TD || tag == GUMBO_TAG_TH || tag == GUMBO_TAG_CAPTION ||
          tag == GUMBO_TAG_TEMPLATE || tag == GUMBO_TAG_HTML) {
        break;
      }
    }
  }

  // A row outside a section, or a cell outside a row, gets the parts a parser makes for it.
  void open_table_parts_for(const std::string& name) {
    const bool is_cell = name == "td" || name == "th";
    if (!is_cell && name != "tr") {
      return;
    }
    if (!open_.empty() && open_.back().tag == GUMBO_TAG_TABLE) {
      push("tbody", html_flags_of("tbody"), Namespace::html);
    }
    if (is_cell && !open_.empty() && is_table_section(open_.back().name)) {
      push("tr", html_flags_of("tr"), Namespace::html);
    }
  }

  // A new entry for the element just opened; with three alike after the last marker already,
  // the first of them goes. gumbo compares attributes as sets; alike here means written the same,
  // which keeps more entries.
  void add_formatting(const std::string& name, std::string_view attributes) {
    const FormattingEntry entry{name, trim_tag_space(attributes), open_.back().id};
    const auto alike = [&entry](const FormattingEntry& f) {
      return f.name == entry.name && f.attributes == entry.attributes;
    };
    const auto begin = last_marker();
    if (std::count_if(begin, formatting_.end(), alike) >= 3) {
      formatting_.erase(std::find_if(begin, formatting_.end(), alike));
    }
    formatting_.push_back(entry);
  }

  // The end of a formatting element, as the adoption agency algorithm has it. With a special
  // element inside it, gumbo moves elements about and keeps about as many open: all stay open
  // here.
  void close_formatting(const std::string& name) {
    const auto begin = std::make_reverse_iterator(last_marker());
    const auto entry = std::find_if(formatting_.rbegin(), begin,
                                    [&name](const FormattingEntry& f) { return f.name == name; });
    if (entry == begin) {
      return;  // gumbo 0.10 drops it (HTML would close it as any other end tag)
    }
    const auto element = std::find_if(
        open_.begin(), open_.end(), [&entry](const Element& e) { return e.id == entry->element; });
    if (element == open_.end()) {
      formatting_.erase(std::next(entry).base());
      return;
    }
    const std::size_t index = static_cast<std::size_t>(element - open_.begin());
    const auto inside = open_.begin() + static_cast<std::ptrdiff_t>(index) + 1;
    if (std::any_of(inside, open_.end(),
                    [](const Element& e) { return is_boundary(DEFAULT_SCOPE, e); })) {
      return;  // not in scope: dropped
    }
    if (std::any_of(inside, open_.end(),
                    [](const Element& e) { return (e.flags & SPECIAL) != 0; })) {
      return;
    }
    formatting_.erase(std::next(entry).base());
    pop_to(index);
  }

  // Any other end tag closes the nearest element of its name, unless a special element stands
  // above it.
  void close_by_name(const std::string& name) {
    const GumboTag tag = tag_of(name);
    for (std::size_t i = open_.size(); i > 0; --i) {
      const Element& e = open_[i - 1];
      if (e.space == Namespace::html && e.tag == tag) {
        pop_to(i - 1);
        return;
      }
      if ((e.flags & SPECIAL) != 0) {
        return;
      }
    }
  }

  // The formatting entries after the last marker whose elements were closed get elements again,
  // in order, from the first after the last that is still open.
  void reopen_formatting() {
    std::size_t first = formatting_.size();
    while (first > 0 && !formatting_[first - 1].name.empty() &&
           !open_ids_.contains(formatting_[first - 1].element)) {
      --first;
    }
    for (std::size_t i = first; i < formatting_.size(); ++i) {
      push(formatting_[i].name, html_flags_of(formatting_[i].name), Namespace::html);
      formatting_[i].element = open_.back().id;
    }
  }

  std::vector<FormattingEntry>::iterator last_marker() {
    const auto marker = std::find_if(formatting_.rbegin(), formatting_.rend(),
                                     [](const FormattingEntry& f) { return f.name.empty(); });
    return marker.base();
  }

  static bool is_boundary(Scope scope, const Element& e) {
    if (scope == TABLE_SCOPE) {
      return (e.flags & TABLE_BOUNDARY) != 0;
    }
    return (e.flags & BOUNDARY) != 0 ||
           (scope == BUTTON_SCOPE && (e.flags & BUTTON_BOUNDARY) != 0) ||
           (scope == LIST_SCOPE && (e.flags & LIST_BOUNDARY) != 0);
  }

  // The nearest open element for which `wanted` holds, searching from the current one down to
  // the first element that bounds `scope`.
  template <typename Predicate>
  std::size_t find_in_scope(Predicate wanted, Scope scope) const {
    for (std::size_t i = open_.size(); i > 0; --i) {
      if (wanted(open_[i - 1])) {
        return i - 1;
      }
      if (is_boundary(scope, open_[i - 1])) {
        break;
      }
    }
    return NOT_FOUND;
  }

  // An open select, if nothing but option and optgroup elements stand above it.
  std::size_t find_select() const {
    for (std::size_t i = open_.size(); i > 0; --i) {
      const Element& e = open_[i - 1];
      if (e.tag == GUMBO_TAG_SELECT) {
        return i - 1;
      }
      if (e.tag != GUMBO_TAG_OPTION && e.tag != GUMBO_TAG_OPTGROUP) {
        break;
      }
    }
    return NOT_FOUND;
  }

  // Whether the elements below `index` include an open table (or, if `or_template`, a template,
  // which takes the parts of a table too).
  bool is_in_table(std::size_t index, bool or_template = false) const {
    for (std::size_t i = index; i > 0; --i) {
      const Element& e = open_[i - 1];
      if (e.tag == GUMBO_TAG_TABLE || (or_template && e.tag == GUMBO_TAG_TEMPLATE)) {
        return true;
      }
      if (is_boundary(TABLE_SCOPE, e)) {
        break;
      }
    }
    return false;
  }

  void push(std::string_view name, Flags flags, Namespace space) {
    if (space != Namespace::html) {
      // Integration points are special and bound a scope, as HTML's cells do.
      flags = is_integration_point(name, space) ? Flags{SPECIAL | BOUNDARY} : Flags{0};
    }
    const GumboTag tag = space == Namespace::html ? tag_of(name) : GUMBO_TAG_UNKNOWN;
    open_.push_back({std::string(name), tag, flags, space, next_id_++});
    ++created_;
    open_ids_.insert(open_.back().id);
  }

  // Closes the element at `index` and every element above it; a closed cell, caption or object
  // takes the formatting entries after its marker with it.
  void pop_to(std::size_t index) {
    while (open_.size() > index) {
      const Element& e = open_.back();
      if (e.space == Namespace::html && (e.flags & MARKER) != 0) {
        while (!formatting_.empty()) {
          const bool is_marker = formatting_.back().name.empty();
          formatting_.pop_back();
          if (is_marker) {
            break;
          }
        }
      }
      open_ids_.erase(e.id);
      open_.pop_back();
    }
  }

  std::vector<Element> open_;
  std::vector<FormattingEntry> formatting_;  // the list of active formatting elements
  std::unordered_set<std::uint64_t> open_ids_;
  std::uint64_t next_id_ = 1;
  std::size_t created_ = 0;
};

OpenElements::OpenElements() : model_(std::make_unique<Model>()) {}
OpenElements::~OpenElements() = default;

bool OpenElements::start_tag(const std::string& name, std::string_view attributes,
                             bool self_closing) {
  return model_->start_tag(name, attributes, self_closing);
}

void OpenElements::end_tag(const std::string& name, std::string_view rest) {
  model_->end_tag(name, rest);
}

void OpenElements::text() {
  model_->text();
}

std::size_t OpenElements::size() const {
  return model_->size();
}

std::size_t OpenElements::created() const {
  return model_->created();
}
