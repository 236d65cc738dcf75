/*
 * Checks what the console functions really write, byte for byte. Escaping is tested directly on
 * strings; the printing functions run inside a helper that sends both standard streams to files
 * and returns their contents. Because the expected text includes the control sequences for colour
 * and for redrawing the status line, a change in the order of writes shows up as a failure.
 */
#include "util/console.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <functional>
#include <string>

#include "support/temp_dir.hpp"

namespace {

struct Captured {
  std::string out;
  std::string err;
};

// What `print` writes to standard output and standard error, which go to files meanwhile (so
// they are no terminal, and the terminal width is the default). The console's switches are
// process-wide: they are turned off again before the streams are given back.
Captured capture_console(const std::function<void()>& print) {
  const TempDir folder;
  // Text already buffered for the real standard output has to leave now, or it would end up in the
  // captured file.
  std::fflush(stdout);
#ifdef _WIN32
  // The console writes to whatever GetStdHandle gives at the time.
  const HANDLE saved_out = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE saved_err = GetStdHandle(STD_ERROR_HANDLE);
  const auto create = [&](const char* name) {
    return CreateFileW((folder.path() / name).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                       CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  const HANDLE out = create("out");
  const HANDLE err = create("err");
  // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with a
  // result cannot do.
  EXPECT_TRUE(out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE);
  SetStdHandle(STD_OUTPUT_HANDLE, out);
  SetStdHandle(STD_ERROR_HANDLE, err);
#else
  // dup2 below closes what these two descriptors refer to, so copies are needed to restore them
  // later.
  const int saved_out = dup(STDOUT_FILENO);
  const int saved_err = dup(STDERR_FILENO);
  const int out = open((folder.path() / "out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  const int err = open((folder.path() / "err").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  EXPECT_TRUE(saved_out >= 0 && saved_err >= 0 && out >= 0 && err >= 0);
  dup2(out, STDOUT_FILENO);
  dup2(err, STDERR_FILENO);
#endif
  print();
  // Erasing comes before switching off and before the streams are restored, so the erase sequence
  // of a status line still showing is part of the captured text.
  clear_status_line();
  enable_status_line(false);
  enable_warning_colour(false);
  // Flushed while the file is still in place; later the buffered text would go to the real output.
  std::fflush(stdout);
#ifdef _WIN32
  SetStdHandle(STD_OUTPUT_HANDLE, saved_out);
  SetStdHandle(STD_ERROR_HANDLE, saved_err);
  CloseHandle(out);
  CloseHandle(err);
#else
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  for (const int fd : {saved_out, saved_err, out, err}) {
    close(fd);
  }
#endif
  // The result is read before the folder is destroyed, as locals end only after the return value
  // is built.
  return {folder.read("out"), folder.read("err")};
}

}  // namespace

TEST(EscapeForConsole, ShowsControlAndBidiCharactersAsEscapes) {
  struct Case {
    const char* why;
    std::string text;
    std::string shown;
  };
  // The raw strings hold the backslashes as they should appear. Line feed, carriage return and tab
  // get their short forms, other control characters two hex digits, and bidi marks and separators
  // four. A byte that is no valid UTF-8 becomes one U+FFFD, so \xff and the cut-off \xe4\xb8 give
  // three. The NUL case passes its length, since the literal would otherwise end at the NUL.
  const Case cases[] = {
      {"colour sequence", "\x1b[31mred", R"(\x1b[31mred)"},
      {"OSC that sets the window title", "\x1b]0;owned\x07title", R"(\x1b]0;owned\x07title)"},
      {"carriage return that overwrites the line", "100%\rfake", R"(100%\rfake)"},
      {"line feed that starts a fake line", "o1\n[INFO] Saved subtitle to x",
       R"(o1\n[INFO] Saved subtitle to x)"},
      {"tab", "a\tb", R"(a\tb)"},
      {"NUL and DEL", std::string("a\0b\x7f", 4), R"(a\x00b\x7f)"},
      {"C1 next line and CSI", "\u0085\u009b2J", R"(\x85\x9b2J)"},
      {"right-to-left override", "lesson\u202etxt.exe", R"(lesson\u202etxt.exe)"},
      {"first embedding and last isolate", "\u202a\u2069", R"(\u202a\u2069)"},
      {"invalid bytes become U+FFFD each", "a\xff\xe4\xb8z", "a\uFFFD\uFFFD\uFFFDz"},
      {"Chinese text is untouched", "第一讲 导论（上）", "第一讲 导论（上）"},
      {"Arabic letter mark", "\u0644\u061c1", "\u0644\\u061c1"},
      {"left-to-right and right-to-left marks", "a\u200eb\u200fc", R"(a\u200eb\u200fc)"},
      {"every embedding, override and isolate", "\u202a\u202b\u202c\u202d\u2066\u2067\u2068",
       R"(\u202a\u202b\u202c\u202d\u2066\u2067\u2068)"},
      {"line and paragraph separators start no line", "a\u2028b\u2029c", R"(a\u2028b\u2029c)"},
      {"neighbours of the escaped characters stay",
       "\u00a0\u061b\u061d\u200d\u2010\u2027\u202f\u2065\u2070",
       "\u00a0\u061b\u061d\u200d\u2010\u2027\u202f\u2065\u2070"},
      {"backslashes stay as they are", R"(C:\x1b)", R"(C:\x1b)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(escape_for_console(c.text), c.shown);
  }
}

TEST(Console, PrintsEscapedLinesAndNothingElseByDefault) {
  const Captured written = capture_console([] {
    set_status_line("not enabled, never drawn");
    print_line("[WARN] Failed to fetch SRT from http://x/\x1b]0;t\x07");
    // Fields are separated by real tabs, so a tab inside a field is escaped to keep the columns
    // apart. The empty last field still gets its separator.
    print_fields({"12345", "第一讲\t上", ""});
    print_error_line("coursesubs: cannot write a\nb");
  });
  EXPECT_EQ(written.out,
            "[WARN] Failed to fetch SRT from http://x/\\x1b]0;t\\x07\n"
            "12345\t第一讲\\t上\t\n");
  EXPECT_EQ(written.err, "coursesubs: cannot write a\\nb\n");
}

TEST(Console, ColoursOnlyTheTagOfWarningLinesWhenEnabled) {
  const Captured written = capture_console([] {
    enable_warning_colour(true);
    // Colour follows from the function called, not from the text: the same tag passed to
    // print_line stays plain.
    warn("No video attachments found for 导论");
    info("Processing [WARN] (knowledge 1)");
    print_line("[WARN] a line that only reads like a warning");
    enable_warning_colour(false);
    warn("plain");
  });
  EXPECT_EQ(written.out,
            "\x1b[33m[WARN]\x1b[0m No video attachments found for 导论\n"
            "[INFO] Processing [WARN] (knowledge 1)\n"
            "[WARN] a line that only reads like a warning\n"
            "[WARN] plain\n");
  EXPECT_EQ(written.err, "");
}

TEST(Console, KeepsTheStatusLineBelowEveryLineWhenEnabled) {
  // The first \x1b is the escaped character from the status text, shown as four characters; the
  // second is a real one that erases the rest of the line.
  const std::string status = "\r下载 第1讲\\x1b\x1b[K";
  const Captured written = capture_console([] {
    enable_status_line(true);
    set_status_line("下载 第1讲\x1b");
    print_line("[INFO] Saved subtitle to subtitles/a.txt");
    print_error_line("coursesubs: failed");
    clear_status_line();
    print_line("[INFO] after");
  });
  EXPECT_EQ(written.out, "[INFO] Saved subtitle to subtitles/a.txt\n[INFO] after\n");
  // Each printed line, on either stream, first erases the status line and then draws it again. The
  // explicit clear ends this, so the line after it adds nothing here.
  EXPECT_EQ(written.err,
            status + "\r\x1b[K" + status + "\r\x1b[Kcoursesubs: failed\n" + status + "\r\x1b[K");
}

TEST(Console, CutsTheStatusLineByDisplayColumns) {
  std::string wide;
  for (int i = 0; i < 50; ++i) {
    wide += "讲";
  }
  const Captured written = capture_console([&wide] {
    enable_status_line(true);
    set_status_line(std::string(100, 'x'));
    set_status_line(wide);
  });
  // 80 columns by default, one kept free: 79 narrow characters, or 39 wide ones.
  std::string wide_cut;
  // 39 wide characters fill 78 columns; a fortieth would need 80, one more than the 79 available.
  for (int i = 0; i < 39; ++i) {
    wide_cut += "讲";
  }
  // The second status simply overwrites the first. The last erase comes from capture_console.
  EXPECT_EQ(written.err,
            "\r" + std::string(79, 'x') + "\x1b[K\r" + wide_cut + "\x1b[K" + "\r\x1b[K");
}
