// One lesson of the course, as the course page's table of contents names it.
#pragma once
#include <string>

struct KnowledgeEntry {
  std::string knowledge_id;  // decimal digits exactly as written in the page
  std::string title;         // white space normalised; may be empty

  bool operator==(const KnowledgeEntry&) const = default;
};
