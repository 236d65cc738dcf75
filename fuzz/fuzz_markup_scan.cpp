// The estimate of a page's depth beside the tree gumbo builds from the same bytes: the estimate
// follows gumbo's rules of tree building, so the tree may be a little deeper (void elements,
// rules followed only in part) but never much. A tree much deeper than estimated is a hole
// through which a page could reach gumbo past the depth bound.
#include <gumbo.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/markup_scan.hpp"

namespace {

// Elements from the document down, html and body included.
std::size_t tree_depth(const GumboNode& root) {
  std::vector<std::pair<const GumboNode*, std::size_t>> pending{{&root, 0}};
  std::size_t deepest = 0;
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    const GumboVector* children = nullptr;
    if (node->type == GUMBO_NODE_DOCUMENT) {
      children = &node->v.document.children;
    } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
      children = &node->v.element.children;
    }
    for (unsigned int i = 0; children != nullptr && i < children->length; ++i) {
      pending.push_back({static_cast<const GumboNode*>(children->data[i]), depth + 1});
    }
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string html(reinterpret_cast<const char*>(data), size);
  const MarkupShape shape = scan_markup(html, {1000000, 1000000, 1000000, 1000000});
  // gumbo frees its tree recursively; inputs here are too small for that to matter.
  GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
  const std::size_t depth = tree_depth(*output->document);
  gumbo_destroy_output(&kGumboDefaultOptions, output);
  if (depth > 2 * shape.depth + 8) {
    std::abort();
  }
  return 0;
}
