// Makes a guide's page for the Windows zip: the Markdown guide as one HTML file that a double
// click opens in the browser, its headings with the anchors GitHub gives them, so that the
// guide's own links to its sections work, and its links to other files of the repository pointed
// at the pages the zip carries or, for a file the zip lacks, left as text.
//   make_guide_page LANGUAGE GUIDE.md PAGE.html [FILE.md=PAGE.html ...]
// Fails, naming it, on a link to a section the guide does not have.
#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>
#include <utf8proc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct NodeDeleter {
  void operator()(cmark_node* node) const {
    cmark_node_free(node);
  }
};
struct ParserDeleter {
  void operator()(cmark_parser* parser) const {
    cmark_parser_free(parser);
  }
};
struct IterDeleter {
  void operator()(cmark_iter* iter) const {
    cmark_iter_free(iter);
  }
};

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error(std::string("cannot read ") + path);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every node of the tree, in document order, taken before the tree is changed.
std::vector<cmark_node*> nodes_of(cmark_node* root, cmark_node_type type) {
  std::vector<cmark_node*> found;
  const std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
  for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter.get());
    if (event == CMARK_EVENT_ENTER && cmark_node_get_type(node) == type) {
      found.push_back(node);
    }
  }
  return found;
}

// The text a heading shows: its text and code spans, whatever they are inside.
std::string plain_text(cmark_node* node) {
  std::string text;
  const std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(node));
  for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    cmark_node* inner = cmark_iter_get_node(iter.get());
    const cmark_node_type type = cmark_node_get_type(inner);
    if (event == CMARK_EVENT_ENTER && (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE)) {
      text += cmark_node_get_literal(inner);
    }
  }
  return text;
}

// GitHub's anchor of a heading: lower case, every character but letters, marks, digits, "_",
// "-" and spaces left out, each space a "-".
std::string slug_of(const std::string& text) {
  std::string slug;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t pos = 0;
  const auto size = static_cast<utf8proc_ssize_t>(text.size());
  while (pos < size) {
    utf8proc_int32_t c = 0;
    const utf8proc_ssize_t length = utf8proc_iterate(bytes + pos, size - pos, &c);
    if (length <= 0) {
      throw std::runtime_error("a heading that is not UTF-8: " + text);
    }
    pos += length;
    const utf8proc_category_t category = utf8proc_category(c);
    const bool word = (category >= UTF8PROC_CATEGORY_LU && category <= UTF8PROC_CATEGORY_ND) ||
                      category == UTF8PROC_CATEGORY_NL || category == UTF8PROC_CATEGORY_NO ||
                      category == UTF8PROC_CATEGORY_PC;
    if (c == ' ') {
      slug.push_back('-');
    } else if (word || c == '-') {
      utf8proc_uint8_t encoded[4];
      const utf8proc_ssize_t n = utf8proc_encode_char(utf8proc_tolower(c), encoded);
      slug.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(n));
    }
  }
  return slug;
}

std::string escape_attribute(const std::string& text) {
  std::string out;
  for (const char c : text) {
    out += c == '"' ? "&quot;" : c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
  }
  return out;
}

std::string render(cmark_node* node, cmark_llist* extensions) {
  char* html = cmark_render_html(node, CMARK_OPT_UNSAFE, extensions);
  std::string text(html);
  std::free(html);
  return text;
}

// Each heading becomes the same HTML with its anchor as its id; gives the anchors.
std::set<std::string> give_headings_anchors(cmark_node* document, cmark_llist* extensions) {
  std::set<std::string> anchors;
  std::map<std::string, int> seen;
  for (cmark_node* heading : nodes_of(document, CMARK_NODE_HEADING)) {
    std::string anchor = slug_of(plain_text(heading));
    const int repeat = seen[anchor]++;
    if (repeat > 0) {
      anchor += "-" + std::to_string(repeat);
    }
    anchors.insert(anchor);
    std::string html = render(heading, extensions);  // "<hN>...</hN>\n"
    html.insert(3, " id=\"" + escape_attribute(anchor) + "\"");
    cmark_node* block = cmark_node_new(CMARK_NODE_HTML_BLOCK);
    cmark_node_set_literal(block, html.c_str());
    cmark_node_replace(heading, block);
    cmark_node_free(heading);
  }
  return anchors;
}

// Points each link at what the zip holds; a link to a file it lacks becomes its text.
void mend_links(cmark_node* document, const std::map<std::string, std::string>& pages,
                const std::set<std::string>& anchors) {
  for (cmark_node* link : nodes_of(document, CMARK_NODE_LINK)) {
    const std::string url = cmark_node_get_url(link);
    if (url.find("://") != std::string::npos || url.starts_with("mailto:")) {
      continue;
    }
    const std::size_t hash = url.find('#');
    const std::string file = url.substr(0, hash);
    const std::string fragment = hash == std::string::npos ? "" : url.substr(hash);
    if (file.empty()) {
      if (!anchors.contains(fragment.substr(1))) {
        throw std::runtime_error("a link to a section the guide does not have: " + url);
      }
      continue;
    }
    const auto page = pages.find(file);
    if (page != pages.end()) {
      cmark_node_set_url(link, (page->second + fragment).c_str());
      continue;
    }
    while (cmark_node* child = cmark_node_first_child(link)) {
      cmark_node_insert_before(link, child);
    }
    cmark_node_free(link);
  }
}

// The first or last code point of a text or code node's text; 0 for other nodes.
utf8proc_int32_t edge_of(cmark_node* node, bool last) {
  if (node == nullptr || (cmark_node_get_type(node) != CMARK_NODE_TEXT &&
                          cmark_node_get_type(node) != CMARK_NODE_CODE)) {
    return 0;
  }
  const std::string text = cmark_node_get_literal(node);
  std::size_t at = last ? text.size() : 0;
  if (last) {
    while (at > 0 && (static_cast<unsigned char>(text[at - 1]) & 0xC0) == 0x80) {
      --at;
    }
    at = at > 0 ? at - 1 : 0;
  }
  utf8proc_int32_t c = 0;
  utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()) + at,
                   static_cast<utf8proc_ssize_t>(text.size() - at), &c);
  return c < 0 ? 0 : c;
}

// A line break of the Markdown source between two Chinese characters is no space in Chinese, but a
// browser shows one: such breaks are left out.
void join_chinese_lines(cmark_node* document) {
  for (cmark_node* soft_break : nodes_of(document, CMARK_NODE_SOFTBREAK)) {
    const utf8proc_int32_t before = edge_of(cmark_node_previous(soft_break), true);
    const utf8proc_int32_t after = edge_of(cmark_node_next(soft_break), false);
    if (before != 0 && after != 0 && utf8proc_charwidth(before) == 2 &&
        utf8proc_charwidth(after) == 2) {
      cmark_node_free(soft_break);
    }
  }
}

// The document's first top heading, for the page's title.
std::string title_of(const std::string& markdown) {
  std::istringstream lines(markdown);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("# ")) {
      return line.substr(2);
    }
  }
  return "coursesubs";
}

constexpr char STYLE[] =
    "body{max-width:60em;margin:1em auto;padding:0 1em;line-height:1.6;"
    "font-family:system-ui,\"Microsoft YaHei\",\"PingFang SC\",sans-serif}"
    "table{border-collapse:collapse;margin:1em 0}th,td{border:1px solid #ccc;padding:.3em .6em;"
    "vertical-align:top}th{background:#f3f3f3}code{background:#f3f3f3;padding:0 .2em}"
    "pre{background:#f3f3f3;padding:.6em;overflow:auto}pre code{padding:0}";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: make_guide_page LANGUAGE GUIDE.md PAGE.html [FILE.md=PAGE.html ...]\n";
    return 2;
  }
  try {
    std::map<std::string, std::string> pages;
    for (int i = 4; i < argc; ++i) {
      const std::string pair = argv[i];
      const std::size_t equals = pair.find('=');
      if (equals == std::string::npos) {
        throw std::runtime_error("not FILE.md=PAGE.html: " + pair);
      }
      pages[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
    const std::string markdown = read_file(argv[2]);
    cmark_gfm_core_extensions_ensure_registered();
    const std::unique_ptr<cmark_parser, ParserDeleter> parser(cmark_parser_new(CMARK_OPT_UNSAFE));
    for (const char* name : {"table", "autolink", "strikethrough"}) {
      cmark_parser_attach_syntax_extension(parser.get(), cmark_find_syntax_extension(name));
    }
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    const std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
    cmark_llist* extensions = cmark_parser_get_syntax_extensions(parser.get());
    const std::set<std::string> anchors = give_headings_anchors(document.get(), extensions);
    mend_links(document.get(), pages, anchors);
    join_chinese_lines(document.get());

    std::ofstream out(argv[3], std::ios::binary);
    out << "<!DOCTYPE html>\n<html lang=\"" << escape_attribute(argv[1])
        << "\">\n<head>\n<meta charset=\"utf-8\">\n"
        << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
        << escape_attribute(title_of(markdown)) << "</title>\n<style>" << STYLE
        << "</style>\n</head>\n<body>\n"
        << render(document.get(), extensions) << "</body>\n</html>\n";
    if (!out.flush()) {
      throw std::runtime_error(std::string("cannot write ") + argv[3]);
    }
  } catch (const std::exception& error) {
    std::cerr << "make_guide_page: " << argv[2] << ": " << error.what() << "\n";
    return 1;
  }
  return 0;
}
