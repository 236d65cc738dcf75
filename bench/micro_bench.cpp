// Micro-benchmarks of the parsers of outside input, each beside the floor it can be held to.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <cstdio>
#include <string>

#include "catalogue/course_page.hpp"
#include "http/charset.hpp"
#include "platform/cards.hpp"
#include "platform/endpoints.hpp"
#include "platform/settings.hpp"
#include "platform/tried.hpp"
#include "support/fake_platform.hpp"
#include "transcript/course_markdown.hpp"
#include "transcript/srt_reader.hpp"
#include "transcript/transcript.hpp"

namespace {

std::string generated_course_page(int lessons) {
  std::vector<std::pair<std::string, std::string>> rows;
  rows.reserve(static_cast<std::size_t>(lessons));
  for (int i = 0; i < lessons; ++i) {
    rows.emplace_back(std::to_string(1200000000 + i), "第" + std::to_string(i / 10 + 1) + "章 第" +
                                                          std::to_string(i % 10 + 1) +
                                                          "节 需求分析与建模");
  }
  return course_page_html(rows);
}

const std::string& course_page() {
  static const std::string page = generated_course_page(20000);
  return page;
}

void BM_GumboBareParse(benchmark::State& state) {
  const std::string& page = course_page();
  for (auto _ : state) {
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, page.data(), page.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_GumboBareParse)->Unit(benchmark::kMillisecond);

void BM_ParseKnowledgeEntries(benchmark::State& state) {
  const std::string& page = course_page();
  for (auto _ : state) {
    const std::vector<KnowledgeEntry> entries = parse_knowledge_entries_from_html(page);
    if (entries.size() != 20000) {
      state.SkipWithError("wrong number of lessons");
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
BENCHMARK(BM_ParseKnowledgeEntries)->Unit(benchmark::kMillisecond);

// Hostile pages, each read or refused within the page's bounds (its processor time, its tree's
// memory). Before those bounds the first crashed or took gigabytes, the comments took minutes in
// a look ahead for each, the nested lessons half a minute in a walk for each.
void BM_HostileCoursePage(benchmark::State& state) {
  const std::string row =
      "<span class=\"posCatalog_name\" onclick=\"getTeacherAjax('1','2','3')\">x</span>";
  const auto repeated = [](const std::string& text, std::size_t times) {
    std::string out;
    out.reserve(text.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
      out += text;
    }
    return out;
  };
  const auto nested_lessons = [](int levels) {
    std::string out;
    for (int i = 0; i < levels; ++i) {
      out += "<span class=\"posCatalog_name\" onclick=\"getTeacherAjax('1','2','" +
             std::to_string(i) + "')\">";
    }
    return out;
  };
  std::string page;
  switch (state.range(0)) {
    case 0:  // a lesson, then 400,000 nested spans
      page = row + repeated("<span>", 400000);
      break;
    case 1:  // 50,000 nested divs
      page = repeated("<div>", 50000);
      break;
    case 2:  // 30 MB of paragraphs
      page = repeated("<p>", 10000000);
      break;
    case 3:  // formatting reopened in every block, a node per element per block
      page = row + "<div>";
      for (int i = 0; i < 250; ++i) {
        page += "<b id=" + std::to_string(i) + ">";
      }
      page += "</div>" + repeated("<div>x</div>", 100000);
      break;
    case 4:  // 700 KB of comments
      page = row + repeated("<!--a-->", 90000);
      break;
    case 5:  // 510 nested lessons around 280,000 line breaks
      page = nested_lessons(510) + repeated("<br>\n", 280000);
      break;
    case 6:  // 300 nested lessons sharing a long title, then 29 MB of white space
      page =
          nested_lessons(300) + std::string(120000, 'x') + "</span>" + std::string(29000000, ' ');
      break;
    case 7:  // a tag of a million attributes, each compared with all before it
      page = "<div";
      for (int i = 0; i < 1000000; ++i) {
        page += " a" + std::to_string(i);
      }
      page += ">" + row;
      break;
    default:  // 400,000 nested spans, then end tags that each look through all of them
      page = row + repeated("<span>", 400000) + repeated("</x>", 1000000);
  }
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(parse_knowledge_entries_from_html(page));
    } catch (const CoursePageTooComplex&) {
    }
  }
  state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_HostileCoursePage)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExtractMargJson(benchmark::State& state) {
  nlohmann::json marg = {{"attachments", nlohmann::json::array()}};
  // About 1 MB: a long script before the data, as the platform's pages have, and many attachments.
  std::string page = "<html><head><script>\n" + std::string(700000, ' ') + "var x = 1;\n";
  for (int i = 0; i < 2500; ++i) {
    marg["attachments"].push_back(
        {{"type", "video"},
         {"objectId", "0123456789abcdef0123456789abcdef" + std::to_string(i)},
         {"mid", 5000000 + i},
         {"property", {{"name", "第" + std::to_string(i) + "讲.mp4"}}}});
  }
  page += cards_page_html(marg);
  for (auto _ : state) {
    std::optional<CardsData> parsed = extract_marg_json(page);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
  state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_ExtractMargJson)->Unit(benchmark::kMillisecond);

void BM_FormatTried(benchmark::State& state) {
  const std::vector<Attempt> tried = {
      {std::string(DEFAULT_PLATFORM_ORIGIN) + RICH_ALLSUBTITLE_PATH,
       {{"mid", nullptr}, {"objectid", "d0'c8\"e\\f\t第一讲\u00a0"}, {"courseId", "256005147"}}},
      {std::string(DEFAULT_PLATFORM_ORIGIN) + RICH_SUBTITLE_PATH,
       {{"mid", 50012002}, {"objectid", "0123456789abcdef"}, {"courseId", "256005147"}}},
      {std::string(DEFAULT_PLATFORM_ORIGIN) + EDITOR_SUBTITLE_PATH,
       {{"objectid", "0123456789abcdef"}}},
  };
  for (auto _ : state) {
    std::string text = format_tried(tried);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_FormatTried);

// A lesson's SRT file as the platforms send it: numbered cues, CR LF, Chinese lines of about 20
// characters with some English and tags, a rolling repeat now and then.
std::string generated_srt(int lesson, int cues) {
  static const char* const LINES[] = {
      "大家好，今天我们来学习排序算法的基本思想", "首先我们看一下<i>冒泡排序</i>的过程",
      "它的时间复杂度是 O(n²)，在最坏的情况下",   "接下来我们用 Python 写一个简单的例子",
      "请大家注意这里的边界条件&nbsp;不要越界",   "{\\an8}这一部分在考试中经常出现。",
  };
  std::string srt;
  std::string previous_lines;
  for (int i = 0; i < cues; ++i) {
    const int start = lesson * 7 + i * 3000;
    const auto timestamp = [](int ms) {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d,%03d", ms / 3600000, ms / 60000 % 60,
                    ms / 1000 % 60, ms % 1000);
      return std::string(buffer);
    };
    std::string lines = std::string(LINES[(lesson + i) % 6]) + "\r\n";
    if (i % 3 == 0) {
      lines += std::string(LINES[(lesson + i + 1) % 6]) + "\r\n";
    }
    if (i % 5 == 4) {
      lines = previous_lines + lines;  // a rolling caption: the last cue's text, then more
    }
    srt += std::to_string(i + 1) + "\r\n" + timestamp(start) + " --> " + timestamp(start + 2800) +
           "\r\n" + lines + "\r\n";
    previous_lines = lines;
  }
  return srt;
}

// 1,000 SRT files of 40 cues each read, made into paragraphs and written as transcript text, and
// the course document of all of them.
void BM_ReadAndRenderTranscripts(benchmark::State& state) {
  std::vector<std::string> files;
  std::size_t bytes = 0;
  for (int lesson = 0; lesson < 1000; ++lesson) {
    files.push_back(generated_srt(lesson, 40));
    bytes += files.back().size();
  }
  for (auto _ : state) {
    std::vector<LessonTranscript> lessons;
    std::size_t written = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      std::vector<Paragraph> paragraphs = make_paragraphs(read_srt_cues(files[i]));
      written += render_transcript_text(paragraphs).size();
      lessons.push_back(
          {"第" + std::to_string(i + 1) + "课", LessonState::text, std::move(paragraphs)});
    }
    written += render_course_markdown("数据结构与算法", lessons).size();
    benchmark::DoNotOptimize(written);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["srt_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadAndRenderTranscripts)->Unit(benchmark::kMillisecond);
// A megabyte declared gbk, every byte invalid: each becomes U+FFFD. The conversion once
// zero-filled the rest of its buffer at each byte and took 18 s; linear, it stays beside the
// floor of a valid megabyte in the same charset. (us-ascii, used before, is windows-1252 as
// browsers read it, where every byte is a character.)
void BM_ConvertInvalidBytes(benchmark::State& state) {
  const std::string body(std::size_t{1} << 20, state.range(0) != 0 ? '\xFF' : 'x');
  for (auto _ : state) {
    std::optional<std::string> text = convert_to_utf8(body, "gbk", {});
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_ConvertInvalidBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
