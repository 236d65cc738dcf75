#include "catalogue/course_page.hpp"

#include <gumbo.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstddef>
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

#include "catalogue/handler_call.hpp"
#include "catalogue/parse_arena.hpp"
#include "util/cpu_time.hpp"
#include "util/files.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

constexpr std::string_view CATALOGUE_NAME_CLASS = "posCatalog_name";
// The row of the table of contents around a lesson's name (or a chapter's title).
constexpr std::string_view CATALOGUE_ROW_CLASS = "posCatalog_select";
constexpr std::string_view CATALOGUE_TITLE_CLASS = "posCatalog_title";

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

bool is_catalogue_row(const GumboNode& node) {
  return node.type == GUMBO_NODE_ELEMENT && has_class(node.v.element, CATALOGUE_ROW_CLASS);
}

bool is_catalogue_name(const GumboNode& node) {
  return node.type == GUMBO_NODE_ELEMENT && node.v.element.tag == GUMBO_TAG_SPAN &&
         has_class(node.v.element, CATALOGUE_NAME_CLASS);
}

bool is_chapter_title(const GumboNode& node) {
  return node.type == GUMBO_NODE_ELEMENT && node.v.element.tag == GUMBO_TAG_SPAN &&
         has_class(node.v.element, CATALOGUE_TITLE_CLASS);
}

// Elements whose content is no text of a title around them.
bool hides_text(const GumboNode& node) {
  if (node.type != GUMBO_NODE_ELEMENT && node.type != GUMBO_NODE_TEMPLATE) {
    return false;
  }
  const GumboTag tag = node.v.element.tag;
  return tag == GUMBO_TAG_SCRIPT || tag == GUMBO_TAG_STYLE || tag == GUMBO_TAG_TEMPLATE;
}

// Appends `text` with its white-space runs made single spaces and none at either end; invalid
// bytes stay. Appends at most `text`'s size.
void append_normalized(std::string& out, std::string_view text) {
  const std::size_t out_begin = out.size();
  bool space = false;
  for_each_code_point(text, [&](std::optional<char32_t> c, std::size_t begin, std::size_t end) {
    if (c && is_white_space(*c)) {
      space = true;
      return;
    }
    if (space && out.size() > out_begin) {
      out += ' ';
    }
    space = false;
    out.append(text, begin, end - begin);
  });
}

char lower_letter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string seconds_text(const CpuTimeLimit& limit) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit.budget()).count());
}

// What the walk over a page's tree finds: its lessons, and how many rows its table of contents has.
struct Catalogue {
  std::vector<KnowledgeEntry> entries;
  std::vector<Chapter> chapters;
  std::size_t rows = 0;
};

// The lessons of a page, read in one walk over its tree, in time linear in the tree and the
// titles, within what the tree has left of the memory bound (the walk's own stack, the lessons and
// their titles count) and within the page's processor time.
//
// A page is read by its handler calls, or, when none of its lesson names carries one (a browser's
// single-file save drops every event handler), by the ids of the rows around them; never both.
// Until the first handler call the walk reads by the rows, and that call drops what they gave.
class CatalogueReader {
 public:
  CatalogueReader(const std::string& page_name, std::size_t tree_bytes, CpuTimeLimit& time_limit)
      : page_name_(page_name),
        left_(MAX_COURSE_PAGE_TREE_BYTES - std::min(tree_bytes, MAX_COURSE_PAGE_TREE_BYTES)),
        time_limit_(time_limit) {}

  Catalogue read(const GumboNode& document) {
    // Each element comes off the stack twice: on the way in, and marked as left once its
    // descendants are done. A stack of its own keeps deep tag soup from exhausting the call stack.
    std::vector<std::pair<const GumboNode*, bool>> pending;
    make_room(pending, 1);
    pending.push_back({&document, false});
    while (!pending.empty()) {
      const auto [node, leaving] = pending.back();
      pending.pop_back();
      step();
      if (leaving) {
        leave(*node);
        continue;
      }
      if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
          node->type == GUMBO_NODE_CDATA) {
        add_text(node->v.text.text);
        continue;
      }
      const GumboVector* children = child_nodes(*node);
      if (children == nullptr) {
        continue;
      }
      enter(*node);
      make_room(pending, children->length + 1);
      pending.push_back({node, true});
      for (unsigned int i = children->length; i > 0; --i) {
        pending.push_back({static_cast<const GumboNode*>(children->data[i - 1]), false});
      }
    }
    return {std::move(entries_), std::move(chapters_), rows_found_};
  }

 private:
  // A lesson (or chapter) whose title is its text, still being read.
  struct OpenTitle {
    const GumboNode* element;
    std::size_t entry;
    bool chapter = false;
  };
  // An element that hides its content from the titles open around it.
  struct Hider {
    const GumboNode* element;
    std::size_t titles_outside;
  };

  void enter(const GumboNode& node) {
    if (hides_text(node)) {
      make_room(hiders_, 1);
      hiders_.push_back({&node, open_titles_.size()});
    }
    // A chapter that is a lesson too starts before it.
    if (is_chapter_title(node)) {
      read_chapter(node);
    }
    // A lesson's name is read before the row it may be, so that its own row is not its enclosing.
    if (is_catalogue_name(node)) {
      rows_found_ += open_rows_.empty() ? 1 : 0;
      read_name(node);
    }
    if (is_catalogue_row(node)) {
      ++rows_found_;
      make_room(open_rows_, 1);
      open_rows_.push_back(&node);
    }
  }

  void read_name(const GumboNode& node) {
    const std::optional<std::string_view> onclick = attribute_value(node.v.element, "onclick");
    const std::optional<HandlerCall> call = match_onclick(onclick.value_or(""));
    if (call && !by_handlers_) {
      drop_row_lessons();
    }
    std::optional<std::string_view> knowledge_id;
    if (call) {
      knowledge_id = call->knowledge_id;
    } else if (!by_handlers_ && !open_rows_.empty()) {
      knowledge_id = match_row_id(attribute_value(open_rows_.back()->v.element, "id").value_or(""));
    }
    // The first element with a knowledge id names the lesson; later ones are ignored whole. The
    // ids point into the tree, which outlives the reader; a set takes some 64 bytes for each.
    if (!knowledge_id) {
      return;
    }
    spend(64);
    if (!seen_ids_.insert(*knowledge_id).second) {
      left_ += 64;
      return;
    }
    const std::string_view course_id = call ? call->course_id : std::string_view();
    const std::string_view class_id = call ? call->class_id : std::string_view();
    make_room(entries_, 1);
    spend(knowledge_id->size() + course_id.size() + class_id.size());
    entries_.push_back(
        {std::string(*knowledge_id), {}, std::string(course_id), std::string(class_id)});
    // A title attribute that is present and not empty wins, even when it holds only white space.
    const std::optional<std::string_view> title = attribute_value(node.v.element, "title");
    if (title && !title->empty()) {
      make_room(entries_.back().title, title->size());
      append_normalized(entries_.back().title, *title);
    } else {
      make_room(open_titles_, 1);
      open_titles_.push_back({&node, entries_.size() - 1});
    }
  }

  void read_chapter(const GumboNode& node) {
    make_room(chapters_, 1);
    chapters_.push_back({{}, entries_.size()});
    const std::optional<std::string_view> title = attribute_value(node.v.element, "title");
    if (title && !title->empty()) {
      make_room(chapters_.back().title, title->size());
      append_normalized(chapters_.back().title, *title);
    } else {
      make_room(open_titles_, 1);
      open_titles_.push_back({&node, chapters_.size() - 1, true});
    }
  }

  std::string& title_of(const OpenTitle& open) {
    return open.chapter ? chapters_[open.entry].title : entries_[open.entry].title;
  }

  // The page has handler calls: what the rows gave so far goes. The memory of their titles is not
  // counted back, which only errs on the safe side, once.
  void drop_row_lessons() {
    by_handlers_ = true;
    left_ += 64 * seen_ids_.size();
    seen_ids_.clear();
    entries_.clear();
    open_titles_.clear();
    for (Chapter& chapter : chapters_) {
      chapter.first_lesson = 0;
    }
    for (Hider& hider : hiders_) {
      hider.titles_outside = 0;
    }
  }

  void leave(const GumboNode& node) {
    if (!open_rows_.empty() && open_rows_.back() == &node) {
      open_rows_.pop_back();
    }
    if (!open_titles_.empty() && open_titles_.back().element == &node) {
      open_titles_.pop_back();
    }
    if (!hiders_.empty() && hiders_.back().element == &node) {
      hiders_.pop_back();
    }
  }

  // A text piece, trimmed, goes to the end of each title open around it with nothing between
  // them, its white space made single spaces: a trimmed piece starts and ends with no white space,
  // so normalising piece by piece is normalising the whole. Comments are no text.
  void add_text(std::string_view text) {
    const std::size_t first = hiders_.empty() ? 0 : hiders_.back().titles_outside;
    const std::string_view trimmed = trim_white_space(text);
    if (first >= open_titles_.size() || trimmed.empty()) {
      return;
    }
    // The innermost title first; the others copy what it got. Each title grows by a byte at
    // least, and all of them together stay within the bound: nested lessons sharing their text
    // cost no more, however many there are.
    std::string& inner = title_of(open_titles_.back());
    const std::size_t piece_begin = inner.size();
    make_room(inner, trimmed.size());
    append_normalized(inner, trimmed);
    for (std::size_t i = first; i + 1 < open_titles_.size(); ++i) {
      std::string& title = title_of(open_titles_[i]);
      make_room(title, inner.size() - piece_begin);
      title.append(inner, piece_begin);
      step();
    }
  }

  // Makes room for `more` elements, counting the memory before it is taken (the old block is
  // given back after the new one is made).
  template <typename Items>
  void make_room(Items& items, std::size_t more) {
    const std::size_t needed = items.size() + more;
    if (needed <= items.capacity()) {
      return;
    }
    // Twice as much, as containers grow by themselves; a string's own bytes count once they are
    // on the heap.
    const std::size_t unit = sizeof(typename Items::value_type);
    const std::size_t wanted = std::max(needed, 2 * items.capacity());
    const std::size_t old_bytes = items.capacity() > Items().capacity() ? items.capacity() : 0;
    spend(wanted * unit);
    items.reserve(wanted);
    left_ += old_bytes * unit;
  }

  void spend(std::size_t bytes) {
    if (bytes > left_) {
      throw CoursePageTooComplex(page_name_ + " is too complex to read: its document tree and " +
                                 "its lessons need more than " +
                                 size_text(MAX_COURSE_PAGE_TREE_BYTES));
    }
    left_ -= bytes;
  }

  // A look at the clock now and then.
  void step() {
    if (++steps_ % CLOCK_STRIDE == 0 && time_limit_.passed()) {
      throw CoursePageTooComplex(page_name_ + " is too complex to read: reading its lessons " +
                                 "took more than " + seconds_text(time_limit_) +
                                 " s of processor time");
    }
  }

  static constexpr std::size_t CLOCK_STRIDE = 256;

  const std::string& page_name_;
  std::size_t left_;
  CpuTimeLimit& time_limit_;
  std::size_t steps_ = 0;
  std::vector<KnowledgeEntry> entries_;
  std::vector<Chapter> chapters_;
  std::unordered_set<std::string_view> seen_ids_;
  std::vector<OpenTitle> open_titles_;
  std::vector<Hider> hiders_;
  std::vector<const GumboNode*> open_rows_;  // the catalogue rows around the walk, innermost last
  std::size_t rows_found_ = 0;
  bool by_handlers_ = false;
};

// The first child element of `node` with the tag `tag`; null when it has none.
const GumboNode* child_element(const GumboNode& node, GumboTag tag) {
  const GumboVector* children = child_nodes(node);
  for (unsigned int i = 0; children != nullptr && i < children->length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children->data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == tag) {
      return child;
    }
  }
  return nullptr;
}

// The course's name from the <title> in the page's head, its character references decoded as the
// parser decodes every text; empty when it has none or only the name every study page has.
std::string page_title(const GumboNode& document) {
  const GumboNode* html = child_element(document, GUMBO_TAG_HTML);
  const GumboNode* head = html == nullptr ? nullptr : child_element(*html, GUMBO_TAG_HEAD);
  const GumboNode* title_element =
      head == nullptr ? nullptr : child_element(*head, GUMBO_TAG_TITLE);
  const GumboVector* children = title_element == nullptr ? nullptr : child_nodes(*title_element);
  std::string text;
  for (unsigned int i = 0; children != nullptr && i < children->length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children->data[i]);
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE) {
      text += child->v.text.text;
    }
  }
  std::string title;
  for (const std::string_view part : split_white_space(text)) {
    title.append(title.empty() ? "" : " ").append(part);
  }
  for (const std::string_view generic : {"学生学习页面", "学习进度页面", "学习页面"}) {
    if (title == generic) {
      return {};
    }
  }
  return title;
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
  CpuTimeLimit time_limit(MAX_COURSE_PAGE_PARSE_TIME);
  // The whole tree goes with the arena at once: gumbo's own way frees it recursively, which a
  // deep tree overflows the stack with. Parts of the tree (the original_* spans) point into
  // `html`, which outlives it.
  ParseArena arena(MAX_COURSE_PAGE_TREE_BYTES, time_limit);
  const GumboOutput* parsed = parse_in_arena(arena, html);
  if (parsed == nullptr && arena.exceeded() == ParseArena::Exceeded::time) {
    throw CoursePageTooComplex(too_complex + "building its document tree took more than " +
                               seconds_text(time_limit) + " s of processor time");
  }
  if (parsed == nullptr) {
    throw CoursePageTooComplex(too_complex + "its document tree needs more than " +
                               size_text(MAX_COURSE_PAGE_TREE_BYTES));
  }
  Catalogue catalogue =
      CatalogueReader(name, arena.held_bytes(), time_limit).read(*parsed->document);
  CoursePage page;
  page.entries = std::move(catalogue.entries);
  page.chapters = std::move(catalogue.chapters);
  page.rows = catalogue.rows;
  page.title = page_title(*parsed->document);
  return page;
}

// The first "cpi=" value of a link or script in the page ("?cpi=", "&cpi=", "&amp;cpi=", in
// any letter case); empty when there is none.
std::string page_cpi(std::string_view html) {
  constexpr std::string_view KEY = "cpi=";
  const auto same_letter = [](char a, char b) { return lower_letter(a) == b; };
  for (auto at = std::search(html.begin(), html.end(), KEY.begin(), KEY.end(), same_letter);
       at != html.end();
       at = std::search(at + 1, html.end(), KEY.begin(), KEY.end(), same_letter)) {
    if (at == html.begin() || (at[-1] != '?' && at[-1] != '&' && at[-1] != ';')) {
      continue;
    }
    const auto digits = at + static_cast<std::ptrdiff_t>(KEY.size());
    const auto end = std::find_if(digits, html.end(), [](char c) { return c < '0' || c > '9'; });
    if (end != digits) {
      return std::string(digits, end);
    }
  }
  return {};
}

// The address a browser's "Webpage, Complete" save writes near the top of the page,
// `<!-- saved from url=(0042)https://… -->`, the number being the address's length; empty when
// the page has none.
std::string saved_from_address(std::string_view html) {
  constexpr std::string_view MARK = "<!-- saved from url=(";
  constexpr std::size_t LOOKED_AT = 4096;  // it stands before <html>, after a doctype at most
  const std::string head = ascii_lower(html.substr(0, LOOKED_AT));
  const std::size_t mark = head.find(MARK);
  if (mark == std::string::npos) {
    return {};
  }
  const std::size_t close = html.find(')', mark + MARK.size());
  const std::size_t end = close == std::string::npos ? close : html.find("-->", close);
  if (end == std::string::npos || end - close > MAX_PAGE_ADDRESS_BYTES) {
    return {};
  }
  return std::string(trim_white_space(html.substr(close + 1, end - close - 1)));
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
  page.cpi = page_cpi(html);
  page.address = saved_from_address(html);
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
