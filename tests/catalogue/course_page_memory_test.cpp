// The peak memory of reading hostile course pages, each in a process of its own (the POSIX process
// runner starts it).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "catalogue/hostile_pages.hpp"
#include "support/child_probe.hpp"

// The bound: the page (32 MiB) and its tree with what is read from it (128 MiB), and room for the
// rest of the test program. AddressSanitizer, when the tests are built with it, keeps freed
// memory in quarantine and adds its shadow.
TEST(ParseKnowledgeEntriesSlow, StaysWithinItsMemoryBound) {
#ifdef __SANITIZE_ADDRESS__
  constexpr long MAX_PEAK_RSS_KIB = 8 * 176 * 1024;
#else
  constexpr long MAX_PEAK_RSS_KIB = 176 * 1024;
#endif
  struct Case {
    const char* probe;
    std::function<std::string()> page;
    std::string expected;
  };
  const Case cases[] = {
      {"a tree past its memory bound, 256 attributes on each of 20,000 elements",
       [] {
         std::string tag = "<i";
         for (int i = 0; i < 256; ++i) {
           tag += " a" + std::to_string(i);
         }
         return LESSON + repeated(tag + "></i>", 20000);
       },
       PAST_THE_TREE_BOUND},
      {"a lesson and 400,000 nested spans", [] { return LESSON + repeated("<span>", 400000); },
       "1 entries"},
      {"10 million paragraphs", [] { return repeated("<p>", 10000000); }, PAST_THE_TREE_BOUND},
      {"32 MB of comments", [] { return LESSON + repeated("<!--a-->", 4000000); },
       PAST_THE_TREE_BOUND},
      {"one text of 30 MB", [] { return "<div>" + std::string(30000000, 'x') + "</div>" + LESSON; },
       "1 entries"},
      {"four nested lessons around one text of 31 MB",
       [] { return nested_lessons(4, std::string(31000000, 'x')); }, PAST_THE_LESSONS_BOUND},
      {"1,200 nested lessons sharing a long title, 31 MB of white space in them",
       [] { return nested_lessons(1200, std::string(120000, 'x') + std::string(31000000, ' ')); },
       PAST_THE_LESSONS_BOUND},
      {"20,000 lessons",
       [] {
         std::string html;
         for (int i = 0; i < 20000; ++i) {
           html += "<div class=\"posCatalog_select\">" +
                   row_with_onclick("getTeacherAjax('1','22','" + std::to_string(i) + "')") +
                   "<em class=\"posCatalog_sbar\"></em></div>\n";
         }
         return html;
       },
       "20000 entries"},
  };
  const std::string probe = child_probe();
  for (const Case& c : cases) {
    if (probe == c.probe) {
      const std::string outcome = outcome_of(c.page());
#ifdef __SANITIZE_ADDRESS__
      // Many times slower under the sanitizers, a heavy page may meet the processor-time bound
      // before the one this test is about: refused sooner, within its memory all the same.
      const bool as_expected = outcome == c.expected ||
                               outcome.find(" s of processor time") != std::string::npos;
#else
      const bool as_expected = outcome == c.expected;
#endif
      if (!as_expected) {
        std::fprintf(stderr, "%s\n", outcome.c_str());
      }
      finish_probe(as_expected ? 0 : 3);
    }
  }
  if (!probe.empty()) {
    finish_probe(4);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    const ProbeResult result = run_probe_in_child(c.probe);
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_GT(result.peak_rss_kib, 0);
    EXPECT_LT(result.peak_rss_kib, MAX_PEAK_RSS_KIB);
  }
}
