/*
 * Turns the program's arguments into a CommandLine and holds the help text in two languages.
 * parse_command_line goes through the arguments once, from left to right, and compares each with
 * the tables FLAGS and SWITCHES, whose entries pair a spelling with the field it sets, and then
 * with the forms of the folder option. What matches none of them goes to refuse, which throws, so
 * a caller gets either a complete CommandLine or a UsageError. option_names reads the same tables,
 * so an entry added to one of them is both parsed and listed.
 */
#include "run/command_line.hpp"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "run/errors.hpp"

// A raw string: its spaces and line breaks are printed as they stand, and a closing parenthesis
// directly followed by a double quote would end it early. The text is not built from the tables
// below, so an option added there has to be described here and in USAGE_ZH by hand.
const char USAGE[] = R"(Usage: coursesubs [options]

Downloads the video subtitles of one course of the Chaoxing platform into the current folder.
Run it in the folder that holds the course's saved study page.

Options:
  -C, --directory DIR  work in DIR as if started there
  --skip-existing      keep what an earlier run saved: a video whose track list is already in
                       subtitles/ and a track whose .srt is already in srt/ are not requested
                       again, when the course index says the file holds that video or track
                       (the setting COURSESUBS_SKIP_EXISTING=1 does the same)
  --no-skip-existing   request everything again, whatever COURSESUBS_SKIP_EXISTING says
  --transcript         after the subtitles, write readable text: transcript/{name}.txt for each
                       .srt saved or kept in this run, and the whole course in
                       transcript/course.md and transcript/course.html (for the browser)
                       (the setting COURSESUBS_TRANSCRIPT=1 does the same)
  --no-transcript      no readable text, whatever COURSESUBS_TRANSCRIPT says
  --list               print the lessons of the study page (knowledge id, tab, title) and stop
  -q, --quiet          no status line and no summary on the terminal
  -h, --help           this text, in Chinese when LC_ALL, LC_MESSAGES or LANG starts with zh,
                       or, when none of them is set (as on Windows), when the system's display
                       language is Chinese
  --version            the program's version

Reads:
  学生学习页面.html
      the course's study page as saved from the browser; downloaded from COURSE_URL when missing.
      Saved as 学生学习页面.htm, 学生学习页面.html.html or, as one file, 学生学习页面.mhtml
      (or .mht), it is read too, and a line on standard error names the file read
  学生学习页面_files/cards.html
      a saved cards page, used for the lesson it names when the platform's answer holds no data
  .env
      settings as NAME=value lines; variables already in the environment win

Settings (environment or .env):
  COURSE_URL          the study page's URL: the course's identifiers are read from it, and the
                      page is downloaded from it when it is not saved
  CHAOXING_COOKIE     the browser's cookie string for the platform (keep it in single quotes)
  CHAOXING_COOKIE_FILE
                      a cookies.txt file (Netscape format) exported from the browser
  CHAOXING_CLAZZID, CHAOXING_COURSEID, CHAOXING_CPI
                      the course's identifiers; taken from COURSE_URL when unset
  CHAOXING_ORIGIN     the platform's origin (default https://mooc1.chaoxing.com)
  CURL_CA_BUNDLE, SSL_CERT_FILE, SSL_CERT_DIR, https_proxy, no_proxy, ...  as for curl
  COURSESUBS_SKIP_EXISTING, COURSESUBS_TRANSCRIPT
                      1 does what --skip-existing and --transcript do, for a run started by a
                      double click, which has no command line; 0 or empty: off. An option on
                      the command line wins (--no-skip-existing, --no-transcript say no)
  NO_COLOR            no colour on the terminal

Writes:
  subtitles/*.txt     each video's subtitle track list
  subtitles/.coursesubs-index.json
                      the course index: the lesson and video of each track list, the list and
                      track of each .srt
  srt/*.srt           each track's subtitle text
  transcript/         with --transcript: {name}.txt for each .srt, course.md and course.html

Exit status: 0 when the run completed, 1 when start-up stopped (no course page, download
refused, no lessons), 2 when a failure ended the run or the command line was not understood,
130 after Ctrl-C (on Windows 0xC000013A, as for every console program Ctrl-C ends; in a window
of its own, opened by a double click, the program first waits for Enter so that its last lines
can be read).
)";

// A separate literal with the content of USAGE, so a change to an option, a setting or an exit
// status has to be made in both texts.
const char USAGE_ZH[] = R"(用法：coursesubs [选项]

把超星学习通上一门课程所有视频的字幕下载到当前文件夹。
请在放着课程学习页面（从浏览器保存的）的文件夹里运行它。

选项：
  -C 文件夹, --directory 文件夹
                       在这个文件夹里工作，效果和在那里启动程序一样
  --skip-existing      接着上次的运行做：subtitles/ 里已有的字幕列表、srt/ 里已有的字幕
                       文件不再下载（前提是课程索引表明文件里正是同一个视频、同一条轨道）；
                       在 .env 里写 COURSESUBS_SKIP_EXISTING=1 效果相同
  --no-skip-existing   全部重新下载，不管 COURSESUBS_SKIP_EXISTING 怎么写
  --transcript         下载完字幕后整理出文字稿：这次保存或保留的每个 .srt 对应一个
                       transcript/{名字}.txt，整门课合成 transcript/course.md 和
                       transcript/course.html（用浏览器看）；
                       在 .env 里写 COURSESUBS_TRANSCRIPT=1 效果相同
  --no-transcript      不整理文字稿，不管 COURSESUBS_TRANSCRIPT 怎么写
  --list               只列出学习页面里的课时（课时编号、制表符、标题），然后结束
  -q, --quiet          终端上不显示状态行和小结
  -h, --help           显示这段说明：LC_ALL、LC_MESSAGES 或 LANG 以 zh 开头时用中文；
                       三个都没有设置时（Windows 上通常如此），按系统的显示语言
  --version            显示版本号

读取：
  学生学习页面.html
      从浏览器保存的课程学习页面；没有时从 COURSE_URL 下载。存成 学生学习页面.htm、
      学生学习页面.html.html 或单个文件 学生学习页面.mhtml（或 .mht）的也能读，
      标准错误上有一行说明读的是哪个文件
  学生学习页面_files/cards.html
      浏览器和页面一起保存的课时数据；学习通没给数据时，只用于它所属的那个课时
  .env
      设置文件，每行一个“名字=值”；环境变量里已经有的设置优先

设置（环境变量或 .env）：
  COURSE_URL          学习页面的网址：程序从中读出课程编号；页面没有保存时也从这里下载
  CHAOXING_COOKIE     从浏览器复制的学习通 Cookie（在 .env 里用英文单引号括起来）
  CHAOXING_COOKIE_FILE
                      从浏览器导出的 cookies.txt 文件（Netscape 格式）
  CHAOXING_CLAZZID、CHAOXING_COURSEID、CHAOXING_CPI
                      课程编号；没有设置时从 COURSE_URL 里读
  CHAOXING_ORIGIN     学习通的服务器地址（默认 https://mooc1.chaoxing.com），平时不用设
  CURL_CA_BUNDLE、SSL_CERT_FILE、SSL_CERT_DIR、https_proxy、no_proxy 等
                      证书和代理，用法和 curl 相同
  COURSESUBS_SKIP_EXISTING、COURSESUBS_TRANSCRIPT
                      写 1 时和 --skip-existing、--transcript 效果相同，双击运行时就靠它们；
                      写 0 或空着：不用。命令行上的选项优先（--no-skip-existing、
                      --no-transcript 表示不用）
  NO_COLOR            设成任何非空的值时不显示颜色

写出：
  subtitles/*.txt     每个视频的字幕轨道列表
  subtitles/.coursesubs-index.json
                      课程索引：每个字幕列表属于哪个课时的哪个视频，每个 .srt 来自哪条轨道
  srt/*.srt           每条轨道的字幕文字
  transcript/         加了 --transcript 时：每个 .srt 的 {名字}.txt，以及 course.md、course.html

退出状态：0 运行完成；1 启动时停止（没有课程页面、下载被拒绝或页面里没有课时）；
2 运行因错误结束，或命令行参数有误；130 按了 Ctrl-C（Windows 上是 0xC000013A，和其他
被 Ctrl-C 结束的控制台程序一样；双击打开的窗口里，程序先等你按回车，好让你看清最后几行）。
)";

namespace {

// The options that switch something on, each with what it sets.
struct Flag {
  std::string_view name;
  // Names a field without an object; parse_command_line applies it to the CommandLine it is
  // filling.
  bool CommandLine::*member;
};
// Two spellings of one option are two entries with the same field. Names are compared whole, so
// the order matters only for the list option_names gives.
constexpr Flag FLAGS[] = {
    {"-h", &CommandLine::help},           {"--help", &CommandLine::help},
    {"--version", &CommandLine::version}, {"-q", &CommandLine::quiet},
    {"--quiet", &CommandLine::quiet},     {"--list", &CommandLine::list},
};

// The options a setting can switch on as well: "--x" says yes and "--no-x" says no, whatever the
// setting says.
struct Switch {
  std::string_view name;
  // The field is optional because "not given" must stay distinct from "no": an option that does
  // not occur leaves it absent.
  std::optional<bool> CommandLine::*member;
  bool value;
};
// Each pair shares one field and differs only in the value, which lets a later option of the pair
// overrule an earlier one.
constexpr Switch SWITCHES[] = {
    {"--skip-existing", &CommandLine::skip_existing, true},
    {"--no-skip-existing", &CommandLine::skip_existing, false},
    {"--transcript", &CommandLine::transcript, true},
    {"--no-transcript", &CommandLine::transcript, false},
};

// The option that takes a folder: "-C DIR", "-CDIR", "--directory DIR", "--directory=DIR".
constexpr std::string_view SHORT_DIRECTORY = "-C";
// Kept out of the tables because this option takes a value, which an entry there has no place for.
constexpr std::string_view LONG_DIRECTORY = "--directory";

// Never returns, so the branches that call it need no way out of their own. For "--lst" the
// message reads: coursesubs: unknown option '--lst' (see coursesubs --help).
[[noreturn]] void refuse(std::string_view what, std::string_view argument) {
  throw UsageError("coursesubs: " + std::string(what) + " '" + std::string(argument) +
                   "' (see coursesubs --help)");
}

}  // namespace

// The folder option's two spellings come first, then both tables in their order. The joined forms,
// such as "--directory=DIR", are not listed.
std::vector<std::string> option_names() {
  std::vector<std::string> names{std::string(SHORT_DIRECTORY), std::string(LONG_DIRECTORY)};
  for (const Flag& flag : FLAGS) {
    names.emplace_back(flag.name);
  }
  for (const Switch& known : SWITCHES) {
    names.emplace_back(known.name);
  }
  return names;
}

CommandLine parse_command_line(const std::vector<std::string>& arguments) {
  CommandLine line;
  // Counts by index because the folder option may take the following argument as well.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Only a whole name matches, so short options cannot be joined: "-qh" is in neither table and
    // ends as an unknown option.
    const auto flag = std::find_if(std::begin(FLAGS), std::end(FLAGS),
                                   [&](const Flag& known) { return known.name == argument; });
    const auto switch_ = std::find_if(std::begin(SWITCHES), std::end(SWITCHES),
                                      [&](const Switch& known) { return known.name == argument; });
    if (flag != std::end(FLAGS)) {
      // A flag can only be switched on, so giving it twice changes nothing.
      line.*(flag->member) = true;
    } else if (switch_ != std::end(SWITCHES)) {
      line.*(switch_->member) = switch_->value;  // the last one given wins
    } else if (argument == SHORT_DIRECTORY || argument == LONG_DIRECTORY) {
      // Has to come before the step to the next argument, which would otherwise read past the end
      // of the list when "-C" is the last one.
      if (i + 1 == arguments.size()) {
        refuse("missing folder after", argument);
      }
      // Moves the loop past the folder too. The next argument is taken whatever it looks like: "-C
      // --list" names a folder "--list" and does not ask for the list. A folder given later
      // replaces this one.
      line.directory = arguments[++i];
    } else if (argument.starts_with(std::string(LONG_DIRECTORY) + "=")) {
      // Skips the 11 characters of the name and the equals sign, so "--directory=out" gives "out".
      // With nothing after the sign the folder is present but empty.
      line.directory = argument.substr(LONG_DIRECTORY.size() + 1);
    } else if (argument.starts_with(SHORT_DIRECTORY) && argument.size() > SHORT_DIRECTORY.size()) {
      // Everything after the two characters is the folder: "-Cout" gives "out", and "-C=out" gives
      // "=out", as the short form knows no equals sign.
      line.directory = argument.substr(SHORT_DIRECTORY.size());
    } else if (argument.starts_with("-") && argument != "-") {
      // Comes after all known forms, since those start with a dash too. A lone "-" is left to the
      // last branch.
      refuse("unknown option", argument);
    } else {
      // The program takes no arguments besides its options, so a bare word ends here, as does an
      // empty argument.
      refuse("unexpected argument", argument);
    }
  }
  // Reached only when every argument was understood: "--help" does not end the loop, so "--help
  // --lst" still throws.
  return line;
}
