// A quick look at the mark-up of a page before an HTML parser builds its tree: how many tags it
// has and how deep its elements will nest, in one pass over the text.
#pragma once
#include <cstddef>
#include <string_view>

struct MarkupShape {
  std::size_t tags = 0;        // start and end tags
  std::size_t attributes = 0;  // the most attributes of one tag
  std::size_t elements = 0;    // the elements of the tree, estimated
  std::size_t depth = 0;       // the most elements open at once, estimated
};

/// What ends a scan early: the shape is past one of these, and how far no longer matters.
struct MarkupLimits {
  std::size_t tags;
  std::size_t attributes;
  std::size_t elements;
  std::size_t depth;
};

/// The shape of `html`, found in time linear in its size; the scan ends as soon as the shape is
/// past one of `limits`. The depth is that of a model of gumbo's tree building (OpenElements),
/// which keeps at least as many elements open as gumbo does, give or take a few.
MarkupShape scan_markup(std::string_view html, const MarkupLimits& limits);
