// Whole-run workloads against the fake platform on 127.0.0.1, each beside its floor: the same
// requests made by one curl process over one connection. Prints one table.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "platform/course.hpp"
#include "platform/endpoints.hpp"
#include "support/fake_platform.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int RUNS = 3;
const std::string COOKIE = "uid=42; token=secret";

struct Workload {
  std::string name;
  // Fills the course folder and the platform's routes; returns the URLs the run requests, in order.
  std::function<std::vector<std::string>(const TempDir&, FakePlatform&)> arrange;
};

struct Measured {
  double seconds = 1e9;
  long peak_rss_kib = 0;
  std::size_t connections = 0;
  std::size_t requests = 0;
};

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

// One lesson without cards, then an SRT phase over `lists` track lists of one track each.
std::vector<std::string> arrange_track_lists(int lists, const TempDir& folder,
                                             FakePlatform& platform) {
  folder.write("学生学习页面.html", course_page_html({{"1", "导论"}}));
  std::vector<std::string> urls = {platform.url(std::string(CARDS_PATH) + "?" + cards_query("1"))};
  std::string srt;
  for (int cue = 1; cue <= 40; ++cue) {
    srt += std::to_string(cue) + "\n00:00:0" + std::to_string(cue % 10) + ",000 --> 00:00:0" +
           std::to_string(cue % 10) + ",900\n这是第" + std::to_string(cue) + "句字幕。\n\n";
  }
  platform.route("/srt/track.srt", Reply{200, srt, "application/x-subrip; charset=utf-8"});
  for (int i = 0; i < lists; ++i) {
    const std::string url = platform.url("/srt/track.srt?n=" + std::to_string(i));
    folder.write("subtitles/第" + std::to_string(i) + "讲.txt",
                 "[{\"language\":\"zh\",\"url\":\"" + url + "\"}]");
    urls.push_back(url);
  }
  return urls;
}

Measured measure(const Workload& workload, bool floor) {
  Measured best;
  for (int run = 0; run < RUNS; ++run) {
    FakePlatform platform;
    const TempDir folder;
    const std::vector<std::string> urls = workload.arrange(folder, platform);
    ProcessResult result;
    if (floor) {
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
      std::cerr << workload.name << (floor ? " (curl)" : "") << ": exit status "
                << result.exit_status << "\n"
                << result.err << "\n";
    }
    const std::size_t requests = platform.requests().size();
    if (requests != urls.size()) {
      std::cerr << workload.name << (floor ? " (curl)" : "") << ": " << requests
                << " requests, expected " << urls.size() << "\n";
    }
    best.seconds = std::min(best.seconds, result.wall_seconds);
    best.peak_rss_kib = std::max(best.peak_rss_kib, result.peak_rss_kib);
    best.connections = platform.connections();
    best.requests = requests;
  }
  return best;
}

}  // namespace

// An argument picks the workloads whose name holds it, e.g. "(b)".
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  const std::vector<Workload> workloads = {
      {"(a) 300 lessons, subtitle endpoints 404",
       [](const TempDir& f, FakePlatform& p) { return arrange_failing_lessons(300, f, p); }},
      {"(a') 3,000 lessons, same",
       [](const TempDir& f, FakePlatform& p) { return arrange_failing_lessons(3000, f, p); }},
      {"(b) SRT phase over 1,000 track lists",
       [](const TempDir& f, FakePlatform& p) { return arrange_track_lists(1000, f, p); }},
  };
  std::printf("%-42s %9s %9s %9s %7s %10s %12s\n", "workload", "requests", "ours (s)", "curl (s)",
              "ratio", "peak RSS", "connections");
  for (const Workload& workload : workloads) {
    if (workload.name.find(only) == std::string::npos) {
      continue;
    }
    const Measured ours = measure(workload, false);
    const Measured curl = measure(workload, true);
    std::printf("%-42s %9zu %9.3f %9.3f %6.2fx %7.1f MB %5zu (%zu)\n", workload.name.c_str(),
                ours.requests, ours.seconds, curl.seconds, ours.seconds / curl.seconds,
                ours.peak_rss_kib / 1024.0, ours.connections, curl.connections);
  }
  std::printf("Best of %d runs each; peak RSS is ours; connections: ours (curl's).\n", RUNS);
  return 0;
}
