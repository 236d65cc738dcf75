// What a person at a terminal sees besides the lines: the status line and the summary on standard
// error, only when standard error is a terminal; pipes and logs see the lines alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/course_run.hpp"
#include "platform/endpoints.hpp"

namespace {

struct TerminalRun {
  ProcessResult result;
  std::string screen;  // everything the program wrote to the terminal
};

enum class Output { kFile, kTerminal };

// Runs the program with standard error on a pseudo-terminal and standard output to a file (as in
// `coursesubs | tee run.log`) or to the same terminal; `while_running` acts on it before its end
// is waited for.
TerminalRun run_with_terminal(const CourseRun& course, const std::vector<std::string>& args,
                              Output output = Output::kTerminal,
                              const std::function<void(RunningProgram&)>& while_running = {}) {
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_col = 200;
  size.ws_row = 40;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  // Only the child's standard error may hold the terminal open, so the reader sees its end.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  TerminalRun run;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        run.screen.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else {
        break;  // EIO once no one holds the terminal any more
      }
    }
  });
  {
    RunningProgram program =
        start_program(args, course.folder.path(), course.env,
                      ChildStreams{.out = output == Output::kTerminal ? slave : -1, .err = slave});
    close(slave);
    if (while_running) {
      while_running(program);
    }
    run.result = program.finish();
  }
  reader.join();
  close(master);
  return run;
}

// A course with every kind of outcome: a saved list with one good and one failing track, a
// lesson answered with the sign-in page, one without a video, one whose video has no list. Its
// page names another course than COURSE_URL, whose course the requests carry.
void arrange_every_outcome(CourseRun& course) {
  course.write_course_page({{"1", "保存"}, {"2", "登录"}, {"3", "无视频"}, {"4", "无列表"}});
  course.env["COURSE_URL"] =
      course.platform.url("/study?courseId=256005147&clazzid=129437493&cpi=441843723");
  const std::string saved = cards_page_html(one_video("o1"));
  const std::string no_video = cards_page_html({{"attachments", nlohmann::json::array()}});
  const std::string no_list = cards_page_html(one_video("o4"));
  course.platform.route(CARDS_PATH, [=](const RecordedRequest& request) {
    const std::string id = request.param("knowledgeid");
    if (id == "2") {
      return Reply(200, "<!DOCTYPE html><html><title>用户登录</title></html>");
    }
    return Reply(200, id == "1" ? saved : id == "3" ? no_video : no_list);
  });
  const std::string list = R"([{"url":")" + course.platform.url("/good.srt") + R"("},{"url":")" +
                           course.platform.url("/gone.srt") + R"("}])";
  course.platform.route(RICH_ALLSUBTITLE_PATH, [list](const RecordedRequest& request) {
    return request.param("objectid") == "o1" ? Reply(200, list, "application/json")
                                             : Reply(404, "", "text/plain");
  });
  course.platform.route("/good.srt", Reply(200, "1\n00:00:00,000 --> 00:00:01,000\nok\n"));
}

TEST(TerminalSlow, ShowsProgressAndASummaryWithHintsOnlyThere) {
  CourseRun course;
  arrange_every_outcome(course);
  const ProcessResult piped = run_program_under_test({}, course.folder.path(), course.env);
  ASSERT_EQ(piped.exit_status, 0) << piped.err;
  EXPECT_EQ(piped.err, "") << "nothing extra when standard error is no terminal";

  const TerminalRun shown = run_with_terminal(course, {});
  ASSERT_EQ(shown.result.exit_status, 0) << shown.screen;
  EXPECT_NE(shown.screen.find("\r课时 1/4 保存"), std::string::npos) << shown.screen;
  EXPECT_NE(shown.screen.find("\r字幕列表 1/1 保存.txt"), std::string::npos) << shown.screen;

  // As `coursesubs | tee run.log` runs it: the summary and hints, but no status line, whose
  // drawing would fall between the lines that tee shows.
  const TerminalRun logged = run_with_terminal(course, {}, Output::kFile);
  ASSERT_EQ(logged.result.exit_status, 0) << logged.screen;
  EXPECT_EQ(logged.result.out, piped.out) << "standard output is the same either way";
  EXPECT_EQ(logged.screen.find("\r课时"), std::string::npos) << logged.screen;
  for (const std::string& screen : {shown.screen, logged.screen}) {
    EXPECT_NE(screen.find("小结: 处理课时 4 节, 保存字幕列表 1 个, 无字幕列表的视频 1 个, "
                          "无视频的课时 1 节, 无数据的课时 1 节"),
              std::string::npos)
        << screen;
    EXPECT_NE(screen.find("保存 SRT 文件 1 个, 失败 1 个, 用时 "), std::string::npos) << screen;
    EXPECT_NE(screen.find("提示: 平台有 1 次返回了登录页面, Cookie 可能已过期"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("提示: 课程页面属于 courseid=265608653 clazzid=151187867, 而请求使用"
                          "的是 courseid=256005147 clazzid=129437493 cpi=441843723 (来自 "
                          "COURSE_URL): 请改正或删去 .env 里的 COURSE_URL (课程编号就会从课程页面"
                          "读取); 或者设置 CHAOXING_COURSEID=265608653 CHAOXING_CLAZZID=151187867"),
              std::string::npos)
        << screen;
  }

  const TerminalRun quiet = run_with_terminal(course, {"--quiet"});
  EXPECT_EQ(quiet.result.exit_status, 0);
  EXPECT_EQ(quiet.screen.find("小结"), std::string::npos)
      << "--quiet shows nothing extra on a terminal either";
  EXPECT_EQ(quiet.screen.find("\r课时"), std::string::npos) << quiet.screen;
}

// Once the status line stood after the diagnostic, and the shell's prompt followed it.
TEST(Terminal, LeavesTheDiagnosticAsTheLastLine) {
  CourseRun course;
  course.write_course_page({{"1", "Intro"}});
  course.env["CHAOXING_ORIGIN"] = "http://127.0.0.1:1";  // nobody listens on port 1

  const TerminalRun shown = run_with_terminal(course, {});

  EXPECT_EQ(shown.result.exit_status, 2);
  EXPECT_NE(shown.screen.find("\r课时 1/1 Intro"), std::string::npos) << shown.screen;
  const std::size_t last_line = shown.screen.rfind("\r\x1b[Kcoursesubs: GET ");
  ASSERT_NE(last_line, std::string::npos) << shown.screen;
  // The terminal writes each line feed as CR LF: nothing but the diagnostic and its line on what
  // to do after the clearing.
  const std::size_t diagnostic_end = shown.screen.find('\r', last_line + 1);
  ASSERT_NE(diagnostic_end, std::string::npos) << shown.screen;
  EXPECT_EQ(shown.screen.substr(diagnostic_end),
            "\r\n连不上服务器: 请确认电脑已经联网、在浏览器里能打开学习通 (校园网可能要先登录), "
            "再运行\r\n")
      << shown.screen;
}

// Ctrl-C while the status line stands: it is cleared, the hint says how to go on, and nothing is
// drawn after them, though the interrupt is handled on a thread of its own.
TEST(Terminal, CtrlCClearsTheStatusLineAndSaysHowToGoOn) {
  CourseRun course;
  course.write_course_page({{"1", "Intro"}});
  Reply stalled{200, cards_page_html(one_video("o1"))};
  stalled.stall = true;
  course.platform.route(CARDS_PATH, stalled);

  const TerminalRun shown =
      run_with_terminal(course, {}, Output::kTerminal, [&course](RunningProgram& program) {
        for (int poll = 0; poll < 6000 && course.platform.requests_to(CARDS_PATH).empty(); ++poll) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(program.pid(), SIGINT);
      });

  EXPECT_EQ(shown.result.exit_status, 128 + SIGINT) << shown.screen;
  EXPECT_NE(shown.screen.find("\r课时 1/1 Intro"), std::string::npos) << shown.screen;
  EXPECT_TRUE(shown.screen.ends_with(
      "\r\x1b[K已中断: 已保存的文件都是完整的; 再次运行 coursesubs --skip-existing 可接着下载\r\n"))
      << shown.screen;
}

}  // namespace
