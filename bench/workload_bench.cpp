// Whole-run workloads against the fake platform on 127.0.0.1, each beside its floor: the same
// requests made by one curl process over one connection. Then hostile answers, each with the
// program's time and peak memory; COURSESUBS_PROGRAM (as for the end-to-end tests) runs those with
// another build, e.g. the Windows one under Wine. Prints one table.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "e2e/program_under_test.hpp"
#include "platform/course.hpp"
#include "platform/endpoints.hpp"
#include "support/fake_platform.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "util/limits.hpp"

namespace {

const std::string COOKIE = "uid=42; token=secret";
const char TIME_BINARY[] = "/usr/bin/time";  // GNU time (Debian's "time")

struct Workload {
  std::string name;
  // Fills the course folder and the platform's routes; returns the URLs the run requests, in order.
  std::function<std::vector<std::string>(const TempDir&, FakePlatform&)> arrange;
  int runs = 5;
  bool by_default = true;  // else only when an argument names it
};

enum class Client { ours, curl };

struct Measured {
  std::vector<double> seconds;
  long peak_rss_kib = 0;
  std::size_t connections = 0;
  std::size_t requests = 0;

  double median() const {
    return median_of(seconds);
  }

  // The median of this run's time over the other's, run by run: steadier than the ratio of the
  // medians when the machine's speed drifts.
  double ratio_to(const Measured& other) const {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < seconds.size() && i < other.seconds.size(); ++i) {
      ratios.push_back(seconds[i] / other.seconds[i]);
    }
    return median_of(ratios);
  }

  static double median_of(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  }
};

// Every answer of `platform` waits `latency` first, as a distant server's would.
FakePlatform::Route delayed(Reply reply, std::chrono::milliseconds latency) {
  return [reply, latency](const RecordedRequest&) {
    std::this_thread::sleep_for(latency);
    return reply;
  };
}

// What GNU time says of a run of the program: its processor time and peak memory, its own. A
// child spawned from this process, which may hold large answers, would start with this process's
// peak as its own (Linux keeps the peak of the memory it replaced at exec); one that GNU time
// starts does not.
struct TimedRun {
  ProcessResult result;
  double cpu_seconds = 0;
  long peak_rss_kib = 0;
};

// Set by each workload that did not do what it measures, so that `make bench` fails with it
// instead of timing a run that did nothing.
bool workload_failed = false;

std::ostream& report_failure() {
  workload_failed = true;
  return std::cerr;
}

TimedRun run_timed(std::vector<std::string> args, const TempDir& folder,
                   const std::map<std::string, std::string>& env) {
  const std::filesystem::path report = folder.path() / ".time-report";
  args.insert(args.begin(), {"-f", "%U %S %M", "-o", report.string(), COURSESUBS_BINARY});
  TimedRun run;
  run.result = run_program(TIME_BINARY, args, folder.path(), env);
  double user = 0;
  double system = 0;
  std::ifstream(report) >> user >> system >> run.peak_rss_kib;
  std::filesystem::remove(report);
  run.cpu_seconds = user + system;
  return run;
}

std::string cards_query(const std::string& knowledge_id) {
  PlatformQuery query = base_params(make_course(Settings{}));
  query.emplace_back("knowledgeid", knowledge_id);
  return encode_query(to_query(query));
}

// Lessons with one video each whose three subtitle endpoints all answer 404: four requests a
// lesson and no pause.
std::vector<std::string> arrange_failing_lessons(int lessons, const TempDir& folder,
                                                 FakePlatform& platform) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::map<std::string, nlohmann::json> cards;
  std::vector<std::string> urls;
  for (int i = 0; i < lessons; ++i) {
    const std::string id = std::to_string(100000 + i);
    const std::string object_id = "obj" + id;
    rows.emplace_back(id, "第" + std::to_string(i + 1) + "讲 需求分析");
    cards[id] = {
        {"attachments", {{{"type", "video"}, {"objectId", object_id}, {"mid", 7000 + i}}}}};
    const std::string rich =
        "mid=" + std::to_string(7000 + i) + "&objectid=" + object_id + "&courseId=256005147";
    urls.push_back(platform.url(std::string(CARDS_PATH) + "?" + cards_query(id)));
    urls.push_back(platform.url(std::string(RICH_ALLSUBTITLE_PATH) + "?" + rich));
    urls.push_back(platform.url(std::string(RICH_SUBTITLE_PATH) + "?" + rich));
    urls.push_back(platform.url(std::string(EDITOR_SUBTITLE_PATH) + "?objectid=" + object_id));
  }
  folder.write("学生学习页面.html", course_page_html(rows));
  route_cards(platform, cards);
  for (const char* path : {RICH_ALLSUBTITLE_PATH, RICH_SUBTITLE_PATH, EDITOR_SUBTITLE_PATH}) {
    platform.route(path, Reply{404, "", "application/json"});
  }
  return urls;
}

// One lesson without cards, then an SRT phase over `lists` track lists of one track each; every
// answer comes after `latency`.
std::vector<std::string> arrange_track_lists(int lists, std::chrono::milliseconds latency,
                                             const TempDir& folder, FakePlatform& platform) {
  folder.write("学生学习页面.html", course_page_html({{"1", "导论"}}));
  std::vector<std::string> urls = {platform.url(std::string(CARDS_PATH) + "?" + cards_query("1"))};
  std::string srt;
  for (int cue = 1; cue <= 40; ++cue) {
    srt += std::to_string(cue) + "\n00:00:0" + std::to_string(cue % 10) + ",000 --> 00:00:0" +
           std::to_string(cue % 10) + ",900\n这是第" + std::to_string(cue) + "句字幕。\n\n";
  }
  const Reply track{200, srt, "application/x-subrip; charset=utf-8"};
  if (latency.count() > 0) {
    platform.route(CARDS_PATH, delayed(Reply{404, ""}, latency));
    platform.route("/srt/track.srt", delayed(track, latency));
  } else {
    platform.route("/srt/track.srt", track);
  }
  // As a student's folder may hold them: lists with no course index to name them.
  for (int i = 0; i < lists; ++i) {
    const std::string url = platform.url("/srt/track.srt?n=" + std::to_string(i));
    folder.write("subtitles/第" + std::to_string(i) + "讲.txt",
                 "[{\"language\":\"zh\",\"url\":\"" + url + "\"}]");
    urls.push_back(url);
  }
  return urls;
}

void measure_once(const Workload& workload, Client client, Measured& measured) {
  const char* label = client == Client::ours ? "" : " (curl)";
  FakePlatform platform;
  const TempDir folder;
  const std::vector<std::string> urls = workload.arrange(folder, platform);
  ProcessResult result;
  if (client == Client::curl) {
    std::ofstream config(folder.path() / "curl.config");
    for (const std::string& url : urls) {
      config << "url = \"" << url << "\"\noutput = \"/dev/null\"\n";
    }
    config.close();
    result =
        run_program("/usr/bin/curl",
                    {"--silent", "--compressed", "--cookie", COOKIE, "--config", "curl.config"},
                    folder.path(), {});
  } else {
    result = run_program(COURSESUBS_BINARY, {}, folder.path(),
                         {{"CHAOXING_ORIGIN", platform.origin()}, {"CHAOXING_COOKIE", COOKIE}});
  }
  if (result.exit_status != 0) {
    report_failure() << workload.name << label << ": exit status " << result.exit_status << "\n"
                     << result.err << "\n";
  }
  const std::size_t requests = platform.requests().size();
  if (requests != urls.size()) {
    report_failure() << workload.name << label << ": " << requests << " requests, expected "
                     << urls.size() << "\n";
  }
  measured.seconds.push_back(result.wall_seconds);
  measured.peak_rss_kib = std::max(measured.peak_rss_kib, result.peak_rss_kib);
  measured.connections = platform.connections();
  measured.requests = requests;
}

// The course of (b) downloaded once, then run again with --skip-existing, without and with
// --transcript: what making 1,000 transcripts (and the course's document) adds to a run.
void measure_transcripts(int runs) {
  Measured without;
  Measured with;
  std::vector<double> cpu_differences;
  for (int run = 0; run < runs; ++run) {
    FakePlatform platform;
    const TempDir folder;
    arrange_track_lists(1000, std::chrono::milliseconds(0), folder, platform);
    const std::map<std::string, std::string> env = {{"CHAOXING_ORIGIN", platform.origin()},
                                                    {"CHAOXING_COOKIE", COOKIE}};
    const ProcessResult first = run_program(COURSESUBS_BINARY, {}, folder.path(), env);
    double cpu_without = 0;
    for (Measured* measured : {&without, &with}) {
      std::vector<std::string> args = {"--skip-existing"};
      if (measured == &with) {
        args.push_back("--transcript");
      }
      const TimedRun timed = run_timed(args, folder, env);
      if (first.exit_status != 0 || timed.result.exit_status != 0) {
        report_failure() << "(d): exit status " << first.exit_status << ", "
                         << timed.result.exit_status << "\n"
                         << first.err << timed.result.err << "\n";
      }
      measured->seconds.push_back(timed.result.wall_seconds);
      measured->peak_rss_kib = std::max(measured->peak_rss_kib, timed.peak_rss_kib);
      if (measured == &without) {
        cpu_without = timed.cpu_seconds;
      } else {
        cpu_differences.push_back(timed.cpu_seconds - cpu_without);
      }
    }
    // A text file a track, the course's document and its page.
    const std::size_t transcripts = static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder.path() / "transcript"),
                      std::filesystem::directory_iterator()));
    if (transcripts != 1002) {
      report_failure() << "(d): " << transcripts << " files in transcript/, expected 1,002\n";
    }
  }
  std::vector<double> differences;
  for (std::size_t i = 0; i < with.seconds.size(); ++i) {
    differences.push_back(with.seconds[i] - without.seconds[i]);
  }
  std::printf(
      "(d) --skip-existing over 1,000 SRT files of 40 cues: %.3f s, with --transcript %.3f s: "
      "%+.3f s (median of the differences run by run; goal under 0.2 s; processor time %+.3f s), "
      "peak RSS %.1f MB\n",
      without.median(), with.median(), Measured::median_of(differences),
      Measured::median_of(cpu_differences), with.peak_rss_kib / 1024.0);
}

// One lesson whose one track is `srt`, run with --transcript, then again with --skip-existing
// --transcript (the transcript phase alone, from the saved file). The phase reads, renders and
// writes one text at a time, so the peak stays under the "96 MiB whatever the answers hold".
void measure_large_transcript(const std::string& name, const std::string& srt, int runs) {
  Measured whole;
  Measured resumed;
  for (int run = 0; run < runs; ++run) {
    FakePlatform platform;
    const TempDir folder;
    folder.write("学生学习页面.html", course_page_html({{"1", "导论"}}));
    route_cards(platform,
                {{"1", {{"attachments", {{{"type", "video"}, {"objectId", "o1"}, {"mid", 1}}}}}}});
    platform.route(RICH_ALLSUBTITLE_PATH,
                   Reply{200, R"([{"language":"zh","url":")" + platform.url("/srt/big") + "\"}]",
                         "application/json"});
    platform.route("/srt/big", Reply{200, srt, "application/x-subrip; charset=utf-8"});
    const std::map<std::string, std::string> env = {{"CHAOXING_ORIGIN", platform.origin()},
                                                    {"CHAOXING_COOKIE", COOKIE}};
    for (Measured* measured : {&whole, &resumed}) {
      std::vector<std::string> args = {"--transcript"};
      if (measured == &resumed) {
        args.push_back("--skip-existing");
      }
      const TimedRun timed = run_timed(args, folder, env);
      if (timed.result.exit_status != 0 ||
          !std::filesystem::exists(folder.path() / "transcript/导论.txt")) {
        report_failure() << name << ": exit status " << timed.result.exit_status << "\n"
                         << timed.result.err << "\n";
      }
      measured->seconds.push_back(timed.result.wall_seconds);
      measured->peak_rss_kib = std::max(measured->peak_rss_kib, timed.peak_rss_kib);
    }
  }
  std::printf("%-50s %6.3f s, peak RSS %5.1f MB; the transcript alone %6.3f s, %5.1f MB\n",
              name.c_str(), whole.median(), whole.peak_rss_kib / 1024.0, resumed.median(),
              resumed.peak_rss_kib / 1024.0);
}

// Just under the 16 MiB an answer may hold: short cues of Chinese, as a lecture has them but many
// times over; one cue of short lines; one cue of one line.
enum class LargeShape { short_cues, short_lines, one_line };

std::string large_srt(LargeShape shape) {
  constexpr std::size_t SIZE = 16 * 1024 * 1024 - 4096;
  std::string srt;
  srt.reserve(SIZE + 256);
  if (shape != LargeShape::short_cues) {
    srt = "1\n00:00:01,000 --> 00:00:02,000\n";
    while (srt.size() < SIZE) {
      srt += shape == LargeShape::short_lines ? "a\n" : "我们来看这个函数的导数 ";
    }
    return srt;
  }
  for (long cue = 1; srt.size() < SIZE; ++cue) {
    const long start = cue * 1500;
    const long end = start + 1400;
    char timing[128];
    std::snprintf(timing, sizeof timing,
                  "%ld\n%02ld:%02ld:%02ld,%03ld --> %02ld:%02ld:%02ld,%03ld\n", cue,
                  start / 3600000, start / 60000 % 60, start / 1000 % 60, start % 1000,
                  end / 3600000, end / 60000 % 60, end / 1000 % 60, end % 1000);
    srt += timing;
    srt += "这是第" + std::to_string(cue) + "句字幕\n\n";
  }
  return srt;
}

// An answer shaped to cost the most, for one lesson with one video: its cards page and its track
// list.
struct HostileAnswer {
  std::string name;
  std::function<std::string()> cards;
  std::function<std::string()> track_list;
  std::function<std::string()> index = {};  // the course index found in the folder, when any
};

// Each answer once against the program (for at most 300 s: status 137 past that), its processor
// time and peak RSS measured through GNU time, which starts the program from a small process of its
// own: a program that posix_spawn starts inherits the runner's own peak RSS at exec, and the runner
// here holds the answer it serves.
void measure_hostile_answers(const std::string& only) {
  constexpr std::size_t BYTES = MAX_ANSWER_BYTES - 1024;
  const auto one_video = [] {
    return cards_page_html({{"attachments", {{{"type", "video"}, {"objectId", "o1"}}}}});
  };
  const auto empty_list = [] { return std::string("[]"); };
  const auto long_id = [](std::size_t bytes) {
    return [bytes] {
      return repeated(R"(<script>mArg = {"attachments":[{"type":"video","objectId":")", "o",
                      "\"}]};</script>", bytes);
    };
  };
  const auto cards = [](const char* head, const char* piece, const char* tail, std::size_t bytes) {
    return [=] { return repeated(std::string("<script>mArg = ") + head, piece, tail, bytes); };
  };
  const std::vector<HostileAnswer> answers = {
      {"(h1) cards: 0.8 MB of {} in mArg", cards(R"({"a":[)", "{},", "{}]};</script>", 800000),
       empty_list},
      {"(h2) cards: 16 MiB of {} in mArg", cards(R"({"a":[)", "{},", "{}]};</script>", BYTES),
       empty_list},
      {"(h3) cards: 16 MiB of [], in mArg", cards(R"({"a":[)", "[],", "[]]};</script>", BYTES),
       empty_list},
      {"(h4) cards: 16 MiB of video attachments",
       cards(R"({"attachments":[)", R"({"type":"video"},)", "{}]};</script>", BYTES), empty_list},
      {"(h5) track list: 16 MiB", one_video,
       [] { return repeated("[", R"({"url":""},)", "{}]", BYTES); }},
      {"(h6) cards: 16 MiB of a page without mArg",
       [] { return repeated("<!DOCTYPE html><p>", "Ä", "</p>", BYTES); }, empty_list},
      // Long tokens: each was once copied into labels, URLs and messages, or quoted whole in the
      // JSON library's error message.
      {"(h7) cards: an objectId of 15 MiB", long_id(15 * MIB), empty_list},
      {"(h8) cards: an objectId of 2.5 MiB", long_id(5 * MIB / 2), empty_list},
      {"(h9) cards: an objectId of 1 MiB", long_id(1 * MIB), empty_list},
      {"(h10) cards: a 15-million-digit number, cut",
       cards(R"({"a":)", "1", "e};</script>", 15000000), empty_list},
      {"(h11) cards: a 15 MB text with a bad escape",
       cards(R"({"a":")", "a", "\\q\"};</script>", 15000000), empty_list},
      {"(h12) track list: 4 MiB, a bad escape at its end", one_video,
       [] { return repeated(R"([{"url":")", "a", "\\q\"}]", MAX_TRACK_LIST_BYTES); }},
      {"(h13) course index: 16 MiB, a bad escape at its end", one_video, empty_list,
       [] {
         return repeated(R"({"version": 2, "track_lists": [{"file": ")", "a", "\\q\"}]}",
                         MAX_INDEX_BYTES);
       }},
      // Read, held and written again whole: the largest index a run keeps.
      {"(h14) course index: 16 MiB of records", one_video, empty_list,
       [] {
         const std::string record =
             R"({"file":"第1讲.srt","track_list":"第1讲.txt","track":1,"url":"http://127.0.0.1/)" +
             std::string(300, 'x') +
             R"(","language":"zh","default":true,"digest":"0123456789abcdef","checked":true})";
         std::string index = R"({"version": 2, "track_lists": [], "srt": [)";
         for (int i = 0; index.size() + record.size() + 16 < MAX_INDEX_BYTES; ++i) {
           std::string numbered = record;
           numbered.replace(numbered.find('1'), 1, std::to_string(i));
           index += (i == 0 ? "\n  " : ",\n  ") + numbered;
         }
         return index + "]}\n";
       }},
  };
  std::printf("\n%-42s %6s %9s %9s %9s\n", "hostile answer", "status", "time (s)", "CPU (s)",
              "peak RSS");
  for (const HostileAnswer& answer : answers) {
    if (!only.empty() && answer.name.find(only) == std::string::npos) {
      continue;
    }
    FakePlatform platform;
    const TempDir folder;
    folder.write("学生学习页面.html", course_page_html({{"1", "第一讲"}}));
    if (answer.index) {
      folder.write("subtitles/.coursesubs-index.json", answer.index());
    }
    platform.route(CARDS_PATH, Reply(200, answer.cards()));
    const auto track_list = std::make_shared<const std::string>(answer.track_list());
    platform.route(RICH_ALLSUBTITLE_PATH, [track_list](const RecordedRequest&) {
      return Reply(200, *track_list, "application/json");
    });
    platform.route(RICH_SUBTITLE_PATH, Reply(404, ""));
    platform.route(EDITOR_SUBTITLE_PATH, Reply(404, ""));
    const std::filesystem::path peak_file = folder.path() / "peak";
    // timeout ends the program itself: killing GNU time would leave it running.
    std::vector<std::string> command = {"-f", "%M %U %S", "-o", peak_file.string(),
                                        "timeout", "-s", "KILL", "300"};
    const ProgramUnderTest& program = program_under_test();
    command.insert(command.end(), program.command.begin(), program.command.end());
    std::map<std::string, std::string> env = program.env;
    env["CHAOXING_ORIGIN"] = platform.origin();
    env["CHAOXING_COOKIE"] = COOKIE;
    const ProcessResult result =
        run_program("/usr/bin/time", command, folder.path(), env, std::chrono::seconds(310));
    // GNU time writes a line about a status other than 0 before the figures.
    std::ifstream in(peak_file);
    std::string figures;
    for (std::string line; std::getline(in, line);) {
      figures = line;
    }
    long peak_kib = 0;
    double user = 0;
    double system = 0;
    std::istringstream(figures) >> peak_kib >> user >> system;
    std::printf("%-42s %6d %9.3f %9.3f %6.1f MB\n", answer.name.c_str(), result.exit_status,
                result.wall_seconds, user + system, peak_kib / 1024.0);
  }
}

}  // namespace

// An argument picks the workloads whose name holds it, e.g. "(b)"; "(c)" runs only so. A second
// one sets how many runs each client gets.
int main(int argc, char** argv) {
  using std::chrono::milliseconds;
  const std::string only = argc > 1 ? argv[1] : "";
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 0;
  const std::vector<Workload> workloads = {
      {"(a) 300 lessons, subtitle endpoints 404",
       [](const TempDir& f, FakePlatform& p) { return arrange_failing_lessons(300, f, p); }},
      {"(a') 3,000 lessons, same",
       [](const TempDir& f, FakePlatform& p) { return arrange_failing_lessons(3000, f, p); }},
      {"(b) SRT phase over 1,000 track lists",
       [](const TempDir& f, FakePlatform& p) {
         return arrange_track_lists(1000, milliseconds(0), f, p);
       }},
      // About 50 s a run: each client once a run, three runs.
      {"(c) the same, 50 ms before every answer",
       [](const TempDir& f, FakePlatform& p) {
         return arrange_track_lists(1000, milliseconds(50), f, p);
       },
       3, false},
  };
  const bool hostile_only = only.starts_with("(h");
  if (!hostile_only) {
    std::printf("%-42s %8s %9s %9s %7s %9s %11s\n", "workload", "requests", "ours (s)", "curl (s)",
                "/curl", "peak RSS", "connections");
  }
  for (const Workload& workload : workloads) {
    if (only.empty() ? !workload.by_default : workload.name.find(only) == std::string::npos) {
      continue;
    }
    Measured ours;
    Measured curl;
    // In turn, so that a machine whose speed drifts slows both alike.
    for (int run = 0; run < (runs > 0 ? runs : workload.runs); ++run) {
      measure_once(workload, Client::ours, ours);
      measure_once(workload, Client::curl, curl);
    }
    std::printf("%-42s %8zu %9.3f %9.3f %6.3fx %6.1f MB %5zu (%zu)\n", workload.name.c_str(),
                ours.requests, ours.median(), curl.median(), ours.ratio_to(curl),
                ours.peak_rss_kib / 1024.0, ours.connections, curl.connections);
  }
  if (only.empty() || std::string("(d) transcripts").find(only) != std::string::npos) {
    measure_transcripts(runs > 0 ? runs : 5);
  }
  if (!hostile_only) {
    if (only.empty() || std::string("(e) 16 MiB").find(only) != std::string::npos) {
      const int large_runs = runs > 0 ? runs : 3;
      measure_large_transcript("(e) one 16 MiB SRT of short cues, --transcript",
                               large_srt(LargeShape::short_cues), large_runs);
      measure_large_transcript("(e') one cue of 8 million short lines, same",
                               large_srt(LargeShape::short_lines), large_runs);
      measure_large_transcript("(e'') one cue of one 16 MiB line, same",
                               large_srt(LargeShape::one_line), large_runs);
    }
    std::printf(
        "Medians of %s runs each, the ratios run by run; peak RSS is ours; connections: ours "
        "(curl's).\n",
        runs > 0 ? std::to_string(runs).c_str() : "5 ((c): 3)");
  }
  if (only.empty() || hostile_only) {
    measure_hostile_answers(only);
    std::printf("One run each; the course has one lesson with one video.\n");
  }
  return workload_failed ? 1 : 0;
}
