// One lesson of the course, as the course page's table of contents names it.
#pragma once
#include <string>

struct KnowledgeEntry {
  std::string knowledge_id;  // decimal digits exactly as written in the page
  std::string title;         // white space normalised; may be empty
  // The course and class the lesson's handler call names, digits as written; empty when unknown.
  std::string course_id = {};
  std::string class_id = {};

  bool operator==(const KnowledgeEntry&) const = default;
};
