#include "run/command_line.hpp"

#include <string_view>

#include "run/errors.hpp"

const char USAGE[] = R"(Usage: coursesubs [options]

Downloads the video subtitles of one course of the Chaoxing platform into the current folder.
Run it in the folder that holds the course's saved study page.

Options:
  -C, --directory DIR  work in DIR as if started there
  --skip-existing      keep what an earlier run saved: a video whose track list is already in
                       subtitles/ and a track whose .srt is already in srt/ are not requested
  --list               print the lessons of the study page (knowledge id, tab, title) and stop
  -q, --quiet          no progress line and no summary on the terminal
  -h, --help           this text
  --version            the program's version

Reads:
  学生学习页面.html
      the course's study page as saved from the browser; downloaded from COURSE_URL when missing
  学生学习页面_files/cards.html
      a saved cards page, used when the platform's answer holds no lesson data
  .env
      settings as NAME=value lines; variables already in the environment win

Settings (environment or .env):
  COURSE_URL          the study page's URL, to download the page when it is not saved
  CHAOXING_COOKIE     the browser's cookie string for the platform (keep it in single quotes)
  CHAOXING_COOKIE_FILE
                      a cookies.txt file (Netscape format) exported from the browser
  CHAOXING_CLAZZID, CHAOXING_COURSEID, CHAOXING_CPI
                      the course's identifiers; taken from COURSE_URL's query when unset
  CHAOXING_ORIGIN     the platform's origin (default https://mooc1.chaoxing.com)
  CURL_CA_BUNDLE, SSL_CERT_FILE, SSL_CERT_DIR, https_proxy, no_proxy, ...  as for curl
  NO_COLOR            no colour on the terminal

Writes:
  subtitles/*.txt     each video's subtitle track list
  srt/*.srt           each track's subtitle text

Exit status: 0 when the run completed, 1 when start-up stopped (no course page, download
refused, no lessons), 2 when a failure ended the run or the command line was not understood.
)";

namespace {

[[noreturn]] void refuse(std::string_view what, std::string_view argument) {
  throw UsageError("coursesubs: " + std::string(what) + " '" + std::string(argument) +
                   "' (see coursesubs --help)");
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      line.help = true;
    } else if (argument == "--version") {
      line.version = true;
    } else if (argument == "-q" || argument == "--quiet") {
      line.quiet = true;
    } else if (argument == "--skip-existing") {
      line.skip_existing = true;
    } else if (argument == "--list") {
      line.list = true;
    } else if (argument == "--transcript") {
      line.transcript = true;
    } else if (argument == "-C" || argument == "--directory") {
      if (i + 1 == arguments.size()) {
        refuse("missing folder after", argument);
      }
      line.directory = arguments[++i];
    } else if (argument.starts_with("--directory=")) {
      line.directory = argument.substr(std::string_view("--directory=").size());
    } else if (argument.starts_with("-C") && argument.size() > 2) {
      line.directory = argument.substr(2);
    } else if (argument.starts_with("-") && argument != "-") {
      refuse("unknown option", argument);
    } else {
      refuse("unexpected argument", argument);
    }
  }
  return line;
}
