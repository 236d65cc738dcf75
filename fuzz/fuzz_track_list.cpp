// The walk over a track list, with every fetch answered from memory: each failure is an
// exception the SRT phase reports per file; anything else that escapes is a fault.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "fuzz/scratch_folder.hpp"
#include "run/srt_phase.hpp"
#include "util/files.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path& folder = []() -> const std::filesystem::path& {
    std::filesystem::create_directories(scratch_folder("track_list") / SRT_FOLDER);
    std::freopen("/dev/null", "w", stdout);  // the save lines are of no interest here
    return scratch_folder("track_list");
  }();
  const std::filesystem::path track_list = folder / "list.txt";
  {
    std::ofstream out(track_list, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  int fetches = 0;
  const TrackFetcher fetch = [&fetches](const std::string& url) -> std::optional<std::string> {
    if (++fetches % 2 == 0) {
      return std::nullopt;
    }
    return "1\n00:00:00,000 --> 00:00:01,000\n" + url + "\n";
  };
  // What the run lends the phase; the fetcher stands in for the session, which is never asked.
  static const HttpGlobal http_global;
  static HttpSession session(SessionOptions{});
  static const Endpoints endpoints = make_endpoints("http://127.0.0.1:1");
  static const Course course = make_course(Settings{});
  static Progress progress(false);
  OutputNames names;
  CourseIndex index;
  PhaseContext context{session, endpoints, course, folder, names, index, progress, [] {}};
  try {
    process_track_list(track_list, fetch, context);
  } catch (const FileError&) {
  } catch (const TrackListError&) {
  }
  return 0;
}
