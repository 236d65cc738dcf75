// Whole-run workloads against the fake platform on 127.0.0.1, each beside its floor: the same
// requests made by one curl process over one connection; and beside the program built to flush
// nothing to the disk, which shows what flushing costs. Prints one table.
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

#include "platform/course.hpp"
#include "platform/endpoints.hpp"
#include "support/fake_platform.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "util/limits.hpp"

namespace {

const std::string COOKIE = "uid=42; token=secret";

struct Workload {
  std::string name;
  // Fills the course folder and the platform's routes; returns the URLs the run requests, in order.
  std::function<std::vector<std::string>(const TempDir&, FakePlatform&)> arrange;
  int runs = 5;
  bool by_default = true;  // else only when an argument names it
};

enum class Client { ours, unflushed, curl };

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
  for (int i = 0; i < lists; ++i) {
    const std::string url = platform.url("/srt/track.srt?n=" + std::to_string(i));
    folder.write("subtitles/第" + std::to_string(i) + "讲.txt",
                 "[{\"language\":\"zh\",\"url\":\"" + url + "\"}]");
    urls.push_back(url);
  }
  return urls;
}

void measure_once(const Workload& workload, Client client, Measured& measured) {
  const char* label = client == Client::ours   ? ""
                      : client == Client::curl ? " (curl)"
                                               : " (unflushed)";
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
    result = run_program(client == Client::ours ? COURSESUBS_BINARY : UNFLUSHED_BINARY, {},
                         folder.path(),
                         {{"CHAOXING_ORIGIN", platform.origin()}, {"CHAOXING_COOKIE", COOKIE}});
  }
  if (result.exit_status != 0) {
    std::cerr << workload.name << label << ": exit status " << result.exit_status << "\n"
              << result.err << "\n";
  }
  const std::size_t requests = platform.requests().size();
  if (requests != urls.size()) {
    std::cerr << workload.name << label << ": " << requests << " requests, expected " << urls.size()
              << "\n";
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
  for (int run = 0; run < runs; ++run) {
    FakePlatform platform;
    const TempDir folder;
    arrange_track_lists(1000, std::chrono::milliseconds(0), folder, platform);
    const std::map<std::string, std::string> env = {{"CHAOXING_ORIGIN", platform.origin()},
                                                    {"CHAOXING_COOKIE", COOKIE}};
    const ProcessResult first = run_program(COURSESUBS_BINARY, {}, folder.path(), env);
    for (Measured* measured : {&without, &with}) {
      std::vector<std::string> args = {"--skip-existing"};
      if (measured == &with) {
        args.push_back("--transcript");
      }
      const ProcessResult result = run_program(COURSESUBS_BINARY, args, folder.path(), env);
      if (first.exit_status != 0 || result.exit_status != 0) {
        std::cerr << "(d): exit status " << first.exit_status << ", " << result.exit_status << "\n"
                  << first.err << result.err << "\n";
      }
      measured->seconds.push_back(result.wall_seconds);
      measured->peak_rss_kib = std::max(measured->peak_rss_kib, result.peak_rss_kib);
    }
    const std::size_t transcripts = static_cast<std::size_t>(
        std::distance(std::filesystem::directory_iterator(folder.path() / "transcript"),
                      std::filesystem::directory_iterator()));
    if (transcripts != 1001) {
      std::cerr << "(d): " << transcripts << " files in transcript/, expected 1,001\n";
    }
  }
  std::vector<double> differences;
  for (std::size_t i = 0; i < with.seconds.size(); ++i) {
    differences.push_back(with.seconds[i] - without.seconds[i]);
  }
  std::printf(
      "(d) --skip-existing over 1,000 SRT files of 40 cues: %.3f s, with --transcript %.3f s: "
      "%+.3f s (median of the differences run by run; goal under 0.2 s), peak RSS %.1f MB\n",
      without.median(), with.median(), Measured::median_of(differences),
      with.peak_rss_kib / 1024.0);
}

// `head`, then `piece` over and over, then `tail`, `bytes` in all.
std::string repeated(std::string_view head, std::string_view piece, std::string_view tail,
                     std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  text += head;
  while (text.size() + piece.size() + tail.size() <= bytes) {
    text += piece;
  }
  return text += tail;
}

// An answer shaped to cost the most, for one lesson with one video: its cards page and its track
// list.
struct HostileAnswer {
  std::string name;
  std::function<std::string()> cards;
  std::function<std::string()> track_list;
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
    platform.route(CARDS_PATH, Reply(200, answer.cards()));
    const auto track_list = std::make_shared<const std::string>(answer.track_list());
    platform.route(RICH_ALLSUBTITLE_PATH, [track_list](const RecordedRequest&) {
      return Reply(200, *track_list, "application/json");
    });
    platform.route(RICH_SUBTITLE_PATH, Reply(404, ""));
    platform.route(EDITOR_SUBTITLE_PATH, Reply(404, ""));
    const std::filesystem::path peak_file = folder.path() / "peak";
    // timeout ends the program itself: killing GNU time would leave it running.
    const ProcessResult result = run_program(
        "/usr/bin/time",
        {"-f", "%M %U %S", "-o", peak_file.string(), "timeout", "-s", "KILL", "300",
         COURSESUBS_BINARY},
        folder.path(), {{"CHAOXING_ORIGIN", platform.origin()}, {"CHAOXING_COOKIE", COOKIE}},
        std::chrono::seconds(310));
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
    std::printf("%-42s %8s %9s %9s %9s %7s %7s %9s %11s\n", "workload", "requests", "ours (s)",
                "unflushed", "curl (s)", "/unfl.", "/curl", "peak RSS", "connections");
  }
  for (const Workload& workload : workloads) {
    if (only.empty() ? !workload.by_default : workload.name.find(only) == std::string::npos) {
      continue;
    }
    Measured ours;
    Measured unflushed;
    Measured curl;
    // In turn, so that a machine whose speed drifts slows all three alike.
    for (int run = 0; run < (runs > 0 ? runs : workload.runs); ++run) {
      measure_once(workload, Client::ours, ours);
      measure_once(workload, Client::unflushed, unflushed);
      measure_once(workload, Client::curl, curl);
    }
    std::printf("%-42s %8zu %9.3f %9.3f %9.3f %6.3fx %6.3fx %6.1f MB %5zu (%zu)\n",
                workload.name.c_str(), ours.requests, ours.median(), unflushed.median(),
                curl.median(), ours.ratio_to(unflushed), ours.ratio_to(curl),
                ours.peak_rss_kib / 1024.0, ours.connections, curl.connections);
  }
  if (only.empty() || std::string("(d) transcripts").find(only) != std::string::npos) {
    measure_transcripts(runs > 0 ? runs : 5);
  }
  if (!hostile_only) {
    std::printf(
        "Medians of %s runs each, the ratios run by run; unflushed: the program flushing nothing "
        "to the disk; peak RSS is ours; connections: ours (curl's).\n",
        runs > 0 ? std::to_string(runs).c_str() : "5 ((c): 3)");
  }
  if (only.empty() || hostile_only) {
    measure_hostile_answers(only);
    std::printf("One run each; the course has one lesson with one video.\n");
  }
  return 0;
}
