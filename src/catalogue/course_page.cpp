#include "catalogue/course_page.hpp"

#include <gumbo.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>
#include <vector>

#include "catalogue/markup_scan.hpp"
#include "catalogue/parse_arena.hpp"
#include "util/files.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"
#include "util/unicode.hpp"

namespace {

constexpr std::string_view CATALOGUE_NAME_CLASS = "posCatalog_name";
constexpr std::string_view HANDLER_NAME = "getTeacherAjax";

bool is_digit(char32_t c) {
  return unicode_category(c) == UnicodeCategory::Nd;
}

// One argument of the handler call: an apostrophe, one or more digits of any script, an
// apostrophe. Gives the digits as written and moves `pos` past the closing apostrophe.
std::optional<std::string_view> match_quoted_digits(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] != '\'') {
    return std::nullopt;
  }
  const std::size_t digits_begin = pos + 1;
  const std::size_t digits_end = skip_code_points(text, digits_begin, is_digit);
  if (digits_end == digits_begin || digits_end >= text.size() || text[digits_end] != '\'') {
    return std::nullopt;
  }
  pos = digits_end + 1;
  return text.substr(digits_begin, digits_end - digits_begin);
}

// A comma and then any white space, which the page writes after the commas, and only there.
bool match_separator(std::string_view text, std::size_t& pos) {
  if (pos >= text.size() || text[pos] != ',') {
    return false;
  }
  pos = skip_white_space(text, pos + 1);
  return true;
}

struct HandlerCall {
  std::string_view course_id;
  std::string_view class_id;
  std::string_view knowledge_id;
};

// The call getTeacherAjax('course id','class id','knowledge id') starting right at `pos`.
std::optional<HandlerCall> match_call_at(std::string_view text, std::size_t pos) {
  pos += HANDLER_NAME.size();
  if (pos >= text.size() || text[pos] != '(') {
    return std::nullopt;
  }
  ++pos;
  const std::optional<std::string_view> course_id = match_quoted_digits(text, pos);
  if (!course_id || !match_separator(text, pos)) {
    return std::nullopt;
  }
  const std::optional<std::string_view> class_id = match_quoted_digits(text, pos);
  if (!class_id || !match_separator(text, pos)) {
    return std::nullopt;
  }
  const std::optional<std::string_view> knowledge_id = match_quoted_digits(text, pos);
  if (!knowledge_id || pos >= text.size() || text[pos] != ')') {
    return std::nullopt;
  }
  return HandlerCall{*course_id, *class_id, *knowledge_id};
}

// The first handler call anywhere in an onclick value. An occurrence of the name that does not
// start a whole call does not hide a later one.
std::optional<HandlerCall> match_onclick(std::string_view onclick) {
  for (std::size_t at = onclick.find(HANDLER_NAME); at != std::string_view::npos;
       at = onclick.find(HANDLER_NAME, at + 1)) {
    if (const std::optional<HandlerCall> call = match_call_at(onclick, at)) {
      return call;
    }
  }
  return std::nullopt;
}

const GumboVector* child_nodes(const GumboNode& node) {
  switch (node.type) {
    case GUMBO_NODE_DOCUMENT:
      return &node.v.document.children;
    case GUMBO_NODE_ELEMENT:
    case GUMBO_NODE_TEMPLATE:
      return &node.v.element.children;
    default:
      return nullptr;
  }
}

// Visits the descendants of `root` in document order; `visit` answers whether to go into a node's
// children. A stack of its own keeps deeply nested tag soup from exhausting the call stack.
template <typename Visit>
void walk_descendants(const GumboNode& root, Visit visit) {
  std::vector<const GumboNode*> pending;
  const auto push_children = [&pending](const GumboNode& node) {
    if (const GumboVector* children = child_nodes(node)) {
      for (unsigned int i = children->length; i > 0; --i) {
        pending.push_back(static_cast<const GumboNode*>(children->data[i - 1]));
      }
    }
  };
  push_children(root);
  while (!pending.empty()) {
    const GumboNode& node = *pending.back();
    pending.pop_back();
    if (visit(node)) {
      push_children(node);
    }
  }
}

// The attribute's value with character references decoded; absent when the attribute is missing.
std::optional<std::string_view> attribute_value(const GumboElement& element, const char* name) {
  const GumboAttribute* attribute = gumbo_get_attribute(&element.attributes, name);
  if (attribute == nullptr) {
    return std::nullopt;
  }
  return std::string_view(attribute->value);
}

bool is_html_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// HTML splits the class attribute at ASCII white space only; names compare exactly.
bool has_class(const GumboElement& element, std::string_view wanted) {
  const std::string_view classes = attribute_value(element, "class").value_or("");
  std::size_t pos = 0;
  while (pos < classes.size()) {
    while (pos < classes.size() && is_html_space(classes[pos])) {
      ++pos;
    }
    const std::size_t begin = pos;
    while (pos < classes.size() && !is_html_space(classes[pos])) {
      ++pos;
    }
    if (classes.substr(begin, pos - begin) == wanted) {
      return true;
    }
  }
  return false;
}

bool is_catalogue_name(const GumboNode& node) {
  return node.type == GUMBO_NODE_ELEMENT && node.v.element.tag == GUMBO_TAG_SPAN &&
         has_class(node.v.element, CATALOGUE_NAME_CLASS);
}

// `text` with its white-space runs made single spaces and none at either end.
void append_normalized(std::string& out, std::string_view text) {
  bool first = true;
  for (const std::string_view part : split_white_space(text)) {
    if (!first) {
      out += ' ';
    }
    first = false;
    out += part;
  }
}

// What the titles of all lessons may still take. Nested lessons share their text, so without a
// bound their titles could come to hundreds of times the page.
class TitleBudget {
 public:
  explicit TitleBudget(const std::string& page_name) : page_name_(page_name) {}

  void spend(std::size_t bytes) {
    if (bytes > left_) {
      const std::string bound = size_text(MAX_COURSE_PAGE_BYTES);
      throw CoursePageTooComplex(page_name_ +
                                 " is too complex to read: its lesson titles come to " +
                                 "more than " + bound);
    }
    left_ -= bytes;
  }

 private:
  const std::string& page_name_;
  std::size_t left_ = MAX_COURSE_PAGE_BYTES;
};

// The element's text pieces, each trimmed, joined with nothing between them, white space made
// single spaces. Comments and the content of script, style and template elements are not text.
std::string text_content(const GumboNode& element, TitleBudget& budget) {
  std::string text;
  walk_descendants(element, [&](const GumboNode& node) {
    switch (node.type) {
      case GUMBO_NODE_TEXT:
      case GUMBO_NODE_WHITESPACE:
      case GUMBO_NODE_CDATA: {
        // A trimmed piece starts and ends with no white space: normalising piece by piece is
        // normalising the whole.
        const std::size_t before = text.size();
        append_normalized(text, trim_white_space(node.v.text.text));
        budget.spend(text.size() - before);
        return false;
      }
      case GUMBO_NODE_ELEMENT:
      case GUMBO_NODE_TEMPLATE: {
        const GumboTag tag = node.v.element.tag;
        return tag != GUMBO_TAG_SCRIPT && tag != GUMBO_TAG_STYLE && tag != GUMBO_TAG_TEMPLATE;
      }
      default:
        return false;
    }
  });
  return text;
}

// A title attribute that is present and not empty wins, even when it holds only white space.
std::string catalogue_title(const GumboNode& element, TitleBudget& budget) {
  const std::optional<std::string_view> title = attribute_value(element.v.element, "title");
  if (title && !title->empty()) {
    std::string text;
    append_normalized(text, *title);
    budget.spend(text.size());
    return text;
  }
  return text_content(element, budget);
}

// gumbo's tree, all of it in `arena`, or null when the arena abandoned the parse. The arena's
// jump lands here past gumbo's frames alone, and no object with a destructor lives in this one.
const GumboOutput* parse_in_arena(ParseArena& arena, std::string_view html) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ParseArena::allocate;
  options.deallocator = &ParseArena::deallocate;
  options.userdata = &arena;
  options.max_errors = 0;  // errors are of no use here, and each would take memory
  if (setjmp(arena.abandon_point()) != 0) {
    return nullptr;
  }
  return gumbo_parse_with_options(&options, html.data(), html.size());
}

// `html` must be valid UTF-8; `name` names the page in messages.
CoursePage parse_valid_html(std::string_view html, const std::string& name) {
  const std::string too_complex = name + " is too complex to read: ";
  const MarkupShape shape = scan_markup(html, {MAX_COURSE_PAGE_TAGS, MAX_COURSE_PAGE_TAG_ATTRIBUTES,
                                               MAX_COURSE_PAGE_ELEMENTS, MAX_COURSE_PAGE_DEPTH});
  if (shape.tags > MAX_COURSE_PAGE_TAGS) {
    throw CoursePageTooComplex(too_complex + "it has more than " +
                               std::to_string(MAX_COURSE_PAGE_TAGS) + " tags");
  }
  if (shape.elements > MAX_COURSE_PAGE_ELEMENTS) {
    throw CoursePageTooComplex(too_complex + "its tree would have more than " +
                               std::to_string(MAX_COURSE_PAGE_ELEMENTS) + " elements");
  }
  if (shape.attributes > MAX_COURSE_PAGE_TAG_ATTRIBUTES) {
    throw CoursePageTooComplex(too_complex + "a tag of it has more than " +
                               std::to_string(MAX_COURSE_PAGE_TAG_ATTRIBUTES) + " attributes");
  }
  if (shape.depth > MAX_COURSE_PAGE_DEPTH) {
    throw CoursePageTooComplex(too_complex + "its elements nest deeper than " +
                               std::to_string(MAX_COURSE_PAGE_DEPTH) + " levels");
  }
  // The whole tree goes with the arena at once: gumbo's own way frees it recursively, which a
  // deep tree overflows the stack with. Parts of the tree (the original_* spans) point into
  // `html`, which outlives it.
  ParseArena arena(MAX_COURSE_PAGE_TREE_BYTES, MAX_COURSE_PAGE_PARSE_TIME);
  const GumboOutput* parsed = parse_in_arena(arena, html);
  if (parsed == nullptr && arena.exceeded() == ParseArena::Exceeded::time) {
    throw CoursePageTooComplex(too_complex + "building its document tree took more than " +
                               std::to_string(MAX_COURSE_PAGE_PARSE_TIME.count()) +
                               " s of processor time");
  }
  if (parsed == nullptr) {
    throw CoursePageTooComplex(too_complex + "its document tree needs more than " +
                               size_text(MAX_COURSE_PAGE_TREE_BYTES));
  }

  CoursePage page;
  std::unordered_set<std::string> seen_ids;
  TitleBudget title_budget(name);
  walk_descendants(*parsed->document, [&](const GumboNode& node) {
    if (!is_catalogue_name(node)) {
      return true;
    }
    const std::optional<std::string_view> onclick = attribute_value(node.v.element, "onclick");
    const std::optional<HandlerCall> call = match_onclick(onclick.value_or(""));
    // The first element with a knowledge id names the lesson; later ones are ignored whole.
    if (call && seen_ids.insert(std::string(call->knowledge_id)).second) {
      if (page.entries.empty()) {
        page.course_id = call->course_id;
        page.class_id = call->class_id;
      }
      page.entries.push_back(
          {std::string(call->knowledge_id), catalogue_title(node, title_budget)});
    }
    return true;
  });
  return page;
}

// The course's name from the page's <title>; empty when it has none or only the name every study
// page has.
std::string page_title(std::string_view html) {
  const std::string lower =
      ascii_lower(html.substr(0, std::min<std::size_t>(html.size(), 1 << 16)));
  const std::size_t open = lower.find("<title");
  const std::size_t start = open == std::string::npos ? open : lower.find('>', open);
  const std::size_t end = start == std::string::npos ? start : lower.find("</title", start);
  if (end == std::string::npos) {
    return {};
  }
  std::string title;
  for (const std::string_view part : split_white_space(html.substr(start + 1, end - start - 1))) {
    title.append(title.empty() ? "" : " ").append(part);
  }
  for (const std::string_view generic : {"学生学习页面", "学习进度页面", "学习页面"}) {
    if (title == generic) {
      return {};
    }
  }
  return title;
}

// The first "cpi=" value of a link or script in the page ("?cpi=", "&cpi=", "&amp;cpi=");
// empty when there is none.
std::string page_cpi(std::string_view html) {
  const std::string lower = ascii_lower(html);
  for (std::size_t at = lower.find("cpi="); at != std::string::npos;
       at = lower.find("cpi=", at + 1)) {
    if (at == 0 || (lower[at - 1] != '?' && lower[at - 1] != '&' && lower[at - 1] != ';')) {
      continue;
    }
    std::size_t end = at + 4;
    while (end < lower.size() && lower[end] >= '0' && lower[end] <= '9') {
      ++end;
    }
    if (end > at + 4) {
      return lower.substr(at + 4, end - at - 4);
    }
  }
  return {};
}

}  // namespace

CoursePage parse_course_page(const std::filesystem::path& html_path) {
  const std::string name = "course page " + display_path(html_path);
  const std::string too_large = name + " is larger than " + size_text(MAX_COURSE_PAGE_BYTES);
  // A regular file's size tells at once; one byte more than allowed in the read tells a file
  // that grew since.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(html_path, error);
  if (!error && size > MAX_COURSE_PAGE_BYTES) {
    throw CoursePageTooLarge(too_large);
  }
  const std::string html = read_file_bytes(html_path, MAX_COURSE_PAGE_BYTES + 1);
  if (html.size() > MAX_COURSE_PAGE_BYTES) {
    throw CoursePageTooLarge(too_large);
  }
  return parse_course_page_html(html, display_path(html_path));
}

CoursePage parse_course_page_html(std::string_view html, const std::string& file) {
  if (html.size() > MAX_COURSE_PAGE_BYTES) {
    throw CoursePageTooLarge("course page " + file + " is larger than " +
                             size_text(MAX_COURSE_PAGE_BYTES));
  }
  if (!is_valid_utf8(html)) {
    throw std::runtime_error("invalid UTF-8 in " + file);
  }
  CoursePage page = parse_valid_html(html, "course page " + file);
  page.title = page_title(html);
  page.cpi = page_cpi(html);
  return page;
}

std::vector<KnowledgeEntry> parse_knowledge_entries(const std::filesystem::path& html_path) {
  return parse_course_page(html_path).entries;
}

std::vector<KnowledgeEntry> parse_knowledge_entries_from_html(std::string_view html) {
  if (html.size() > MAX_COURSE_PAGE_BYTES) {
    throw CoursePageTooLarge("course page is larger than " + size_text(MAX_COURSE_PAGE_BYTES));
  }
  if (!is_valid_utf8(html)) {
    throw std::runtime_error("course page is not valid UTF-8");
  }
  return parse_valid_html(html, "course page").entries;
}
