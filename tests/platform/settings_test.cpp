#include "platform/settings.hpp"

#include <gtest/gtest.h>

#include <chrono>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/course.hpp"
#include "support/platform_fixture.hpp"
#include "support/temp_dir.hpp"
#include "util/files.hpp"
#include "util/text.hpp"

namespace {

TEST(ParseCookieString, FollowsTheFragmentRules) {
  struct Case {
    const char* why;
    std::string raw;
    CookieMap expected;
  };
  const Case cases[] = {
      {"two cookies in order", "a=1; b=2", {{"a", "1"}, {"b", "2"}}},
      {"empty fragments and one without = skipped", "a=1;;  ; b", {{"a", "1"}}},
      {"value keeps later =", "tok=x=y", {{"tok", "x=y"}}},
      {"later duplicate replaces", "a=1; a=2", {{"a", "2"}}},
      {"duplicate keeps first position", "a=1; b=2; a=3", {{"a", "3"}, {"b", "2"}}},
      {"name and value trimmed", " a = 1 ", {{"a", "1"}}},
      {"empty name", "=x", {{"", "x"}}},
      {"empty value", "a=;b", {{"a", ""}}},
      {"trailing semicolon", "a=1;", {{"a", "1"}}},
      {"empty", "", {}},
      {"white space alone", " \t\n", {}},
      {"no fragment with =", "a; b", {}},
      {"wide white space trimmed",
       "\u3000a\u00a0=\u20021\u2028; b=2\u3000",
       {{"a", "1"}, {"b", "2"}}},
      {"invalid UTF-8 kept", "a=\xff ;b=\xe4\xb8", {{"a", "\xff"}, {"b", "\xe4\xb8"}}},
      {"the header's name copied along", "Cookie: a=1; b=2", {{"a", "1"}, {"b", "2"}}},
      {"the header's name in any case, no space", "cOOKIE:a=1", {{"a", "1"}}},
      {"the name alone", " Cookie: ", {}},
      {"a cookie named so is no header", "Cookies=1", {{"Cookies", "1"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(parse_cookie_string(c.raw), c.expected);
  }
}

// One step per cookie whatever the string holds: a search of the map per cookie took 10 s for
// 1 MiB of them.
TEST(ParseCookieString, TakesLinearTime) {
  std::string raw;
  for (int i = 0; raw.size() < (std::size_t{1} << 20); ++i) {
    raw += "c" + std::to_string(i % 60000) + "=" + std::to_string(i) + "; ";
  }
  const auto started = std::chrono::steady_clock::now();
  const CookieMap cookies = parse_cookie_string(raw);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
  ASSERT_EQ(cookies.size(), 60000u);
  EXPECT_EQ(cookies[0].first, "c0");
  EXPECT_NE(cookies[0].second, "0") << "a later duplicate replaces the value in place";
}

// Each test with a fresh folder for its `.env`.
class SettingsFile : public ::testing::Test {
 protected:
  void write_dotenv(const std::string& text) const {
    folder.write(".env", text);
  }
  Settings load(std::map<std::string, std::string> environment = {}) const {
    return load_settings(dotenv(), environment_of(std::move(environment)));
  }
  std::filesystem::path dotenv() const {
    return folder.path() / ".env";
  }

  TempDir folder;
};

TEST_F(SettingsFile, EnvironmentWinsOverDotenvAndTheLaterLineWinsInIt) {
  write_dotenv(
      "COURSE_URL=https://from-file/\n"
      "CHAOXING_COURSEID=\" from file \"\n"
      "CHAOXING_CPI=first\n"
      "CHAOXING_CPI=second\n"
      "NO_PROXY=file\n");
  const Settings settings = load({{"COURSE_URL", "https://from-environment/"}});
  EXPECT_EQ(settings.course_url, "https://from-environment/");
  EXPECT_EQ(settings.courseid, "from file");
  EXPECT_EQ(settings.cpi, "second");
  EXPECT_EQ(settings.transport.no_proxy, "file");
}

// A FIFO named as CA file once held start-up forever; on Windows, a named pipe.
TEST_F(SettingsFile, ACaFileIsReadAsEveryFileIs) {
#ifdef _WIN32
  const std::string pipe = "\\\\.\\pipe\\coursesubs-ca-" + std::to_string(GetCurrentProcessId());
  const HANDLE server =
      CreateNamedPipeA(pipe.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
#else
  const std::string pipe = path_to_utf8(folder.path() / "ca.fifo");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
#endif
  for (const std::string& path : {pipe, path_to_utf8(folder.path() / "missing.pem")}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(load({{"SSL_CERT_FILE", path}}), FileError);
  }
#ifdef _WIN32
  CloseHandle(server);
#endif
}

// A FIFO among SSL_CERT_DIR's certificates once blocked OpenSSL past every deadline.
TEST_F(SettingsFile, ACaFolderGivesItsRegularCertificateFilesAlone) {
  create_folder(folder.path() / "certs");
  folder.write("certs/5ad8a5d6.0", "first\n");
  folder.write("certs/5ad8a5d6.1", "second\n");
  folder.write("certs/notes.txt", "not a certificate\n");
  folder.write("certs/5ad8a5d6.r0", "a revocation list\n");
#ifndef _WIN32  // POSIX only: a FIFO in a folder
  ASSERT_EQ(mkfifo((folder.path() / "certs/0123abcd.0").c_str(), 0600), 0);
#endif
  create_folder(folder.path() / "certs/89abcdef.0");
  const std::string certificates =
      load({{"SSL_CERT_DIR", (folder.path() / "certs").string()}}).transport.ca_certificates;
  EXPECT_TRUE(certificates == "first\n\nsecond\n\n" || certificates == "second\n\nfirst\n\n")
      << certificates;
  EXPECT_EQ(
      load({{"SSL_CERT_DIR", (folder.path() / "missing").string()}}).transport.ca_certificates, "");
}

TEST_F(SettingsFile, TransportSettingsAreReadAsCurlReadsThem) {
  write_dotenv("HTTPS_PROXY=http://file-proxy:1\nNO_PROXY=example.org\n");
  folder.write("b.pem", "-----BEGIN CERTIFICATE-----\n");
  const Settings settings = load({{"SSL_CERT_FILE", (folder.path() / "b.pem").string()},
                                  {"CURL_CA_BUNDLE", ""},
                                  {"https_proxy", "http://env-proxy:2"},
                                  {"HTTP_PROXY", "ignored, as curl ignores it"}});
  // An empty CURL_CA_BUNDLE counts as unset; the bundle is read at start-up.
  EXPECT_EQ(settings.transport.ca_certificates, "-----BEGIN CERTIFICATE-----\n\n");
  EXPECT_EQ(settings.transport.https_proxy, "http://env-proxy:2");
  EXPECT_EQ(settings.transport.http_proxy, "");
  EXPECT_EQ(settings.transport.no_proxy, "example.org");
}

TEST_F(SettingsFile, MissingDotenvLeavesTheEnvironmentAlone) {
  const Settings settings = load({{"CHAOXING_CLAZZID", " 5 "}});
  EXPECT_EQ(settings.clazzid, "5");
  EXPECT_EQ(settings.course_url, "");
  EXPECT_EQ(settings.origin, "https://mooc1.chaoxing.com");
  EXPECT_EQ(load_cookie_from_env(settings), CookieMap{});
}

TEST_F(SettingsFile, UnusableDotenvEndsTheRunNamingTheFileAndLine) {
  struct Case {
    const char* why;
    std::function<void(const std::filesystem::path&)> make;
    const char* names;  // a piece the message must hold
  };
  const Case cases[] = {
      {"a folder", [](const auto& p) { std::filesystem::create_directory(p); }, ".env"},
#ifndef _WIN32  // POSIX only: a FIFO, or a link to a device, in a folder
      {"a FIFO, never waited on", [](const auto& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"a link to an endless device",
       [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "not a regular file"},
#endif
      // Binary, so that Windows writes the line ends as they are given.
      {"over 1 MiB",
       [](const auto& p) {
         std::ofstream(p, std::ios::binary) << "A=" << std::string((1u << 20) + 1, 'x');
       },
       "larger than 1 MiB"},
      {"invalid UTF-8 on line 2",
       [](const auto& p) { std::ofstream(p, std::ios::binary) << "A=1\r\nB=\xff\nC=3\n"; },
       ".env on line 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(dotenv());
    c.make(dotenv());
    try {
      load({{"CHAOXING_COOKIE", "a=1"}});
      ADD_FAILURE() << "load_settings did not throw";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.names), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(".env"), std::string::npos) << e.what();
    }
  }
}

TEST_F(SettingsFile, CookieStringCopiedWrongEndsTheRunSayingWhatToFix) {
  struct Case {
    const char* why;
    std::string dotenv;
    const char* names;  // what the message must hold
  };
  const Case cases[] = {
      {"full-width single quotes", "CHAOXING_COOKIE=\u2018a=1; b=2\u2019\n", "中文引号 \u2018"},
      {"full-width double quotes", "CHAOXING_COOKIE=\u201ca=1\u201d\n", "中文引号 \u201c"},
      {"a line break inside", "CHAOXING_COOKIE=\"a=1;\nb=2\"\n", "跨了多行"},
      {"the example's placeholder",
       "CHAOXING_COOKIE='把复制的 Cookie 粘贴在这里 / paste the cookie here'\n",
       "样例里的占位文字"},
      {"the example's placeholder, half of it", "CHAOXING_COOKIE='paste the cookie here'\n",
       "样例里的占位文字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    write_dotenv(c.dotenv);
    try {
      load();
      ADD_FAILURE() << "the cookie string was taken";
    } catch (const SettingError& error) {
      EXPECT_NE(std::string(error.what()).find(c.names), std::string::npos) << error.what();
    }
  }
  write_dotenv("CHAOXING_COOKIE='a=1; b=2'\n");
  EXPECT_EQ(load_cookie_from_env(load()), (CookieMap{{"a", "1"}, {"b", "2"}}));
}

// Notepad saves "ANSI" (GBK on a Chinese Windows) or "Unicode" (UTF-16) as readily as UTF-8: the
// line number alone ("line 1", a comment) told the student nothing.
TEST_F(SettingsFile, ADotenvNotInUtf8GetsItsLikelyEncodingNamed) {
  struct Case {
    const char* why;
    std::string bytes;
    const char* line;
    const char* note;  // a piece of the note
  };
  const Case cases[] = {
      {"GBK", "# \xBF\xCE\xB3\xCC\r\nCOURSE_URL=x\r\n", "line 1", "看来是 GBK 编码"},
      {"UTF-16 with its byte-order mark", std::string("\xFF\xFE#\0 \0", 6), "line 1",
       "是 UTF-16 编码"},
      {"UTF-16 big-endian", std::string("A=1\n\xFE\xFF\0#", 8), "line 2", "是 UTF-16 编码"},
      {"UTF-16 without a byte-order mark", std::string("A\0=\0" "1\0\n\0B\0", 10), "line 1",
       "是 UTF-16 编码"},
      {"neither", "A=\xFF\xFF\n", "line 1", "不是 UTF-8 编码"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    write_dotenv(c.bytes);
    try {
      load();
      ADD_FAILURE() << "read";
    } catch (const SettingError& error) {
      EXPECT_EQ(std::string(error.what()),
                "invalid UTF-8 in " + display_path(dotenv()) + " on " + c.line);
      ASSERT_EQ(error.notes().size(), 1u);
      EXPECT_NE(error.notes()[0].find(c.note), std::string::npos) << error.notes()[0];
      EXPECT_NE(error.notes()[0].find("编码选“UTF-8”"), std::string::npos) << error.notes()[0];
    }
  }
}

TEST_F(SettingsFile, CourseUrlCopiedWrongEndsTheRunSayingWhatToFix) {
  struct Case {
    const char* why;
    std::string dotenv;
    const char* names;  // what the message must hold; nullptr: taken
  };
  const Case cases[] = {
      {"full-width quotes", "COURSE_URL=\u201chttps://x/y?courseid=1\u201d\n", "中文引号 \u201c"},
      {"a space inside", "COURSE_URL='https://x/y? courseid=1'\n", "有空格"},
      {"the example's placeholder",
       "COURSE_URL='https://mooc1.chaoxing.com/mycourse/studentstudy?chapterId=...&courseId=..."
       "&clazzid=...&cpi=...'\n",
       "占位网址"},
      {"no scheme, as an address bar may show it",
       "COURSE_URL='mooc1.chaoxing.com/mycourse/studentstudy?courseId=1'\n",
       "没有以 https:// 开头"},
      {"another scheme", "COURSE_URL='ftp://x/y'\n", "没有以 https:// 开头"},
      {"a plain address", "COURSE_URL='https://x/y?courseid=1&a=b.c'\n", nullptr},
      {"a scheme in capitals", "COURSE_URL='HTTP://x/y'\n", nullptr},
      {"white space around is trimmed", "COURSE_URL=\"\u3000https://x/y \"\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    write_dotenv(c.dotenv);
    if (c.names == nullptr) {
      EXPECT_NO_THROW(load());
      continue;
    }
    try {
      load();
      ADD_FAILURE() << "the course URL was taken";
    } catch (const SettingError& error) {
      EXPECT_NE(std::string(error.what()).find(c.names), std::string::npos) << error.what();
      EXPECT_TRUE(std::string(error.what()).starts_with("COURSE_URL ")) << error.what();
    }
  }
}

TEST_F(SettingsFile, SwitchesForTheOptionsComeFromTheSettings) {
  struct Case {
    const char* why;
    std::string dotenv;
    std::map<std::string, std::string> environment;
    bool skip_existing;
    bool transcript;
  };
  const Case cases[] = {
      {"unset", "", {}, false, false},
      {"both in .env", "COURSESUBS_SKIP_EXISTING=1\nCOURSESUBS_TRANSCRIPT=1\n", {}, true, true},
      {"other spellings",
       "COURSESUBS_SKIP_EXISTING= Yes \nCOURSESUBS_TRANSCRIPT=on\n",
       {},
       true,
       true},
      {"0 and empty are off",
       "COURSESUBS_SKIP_EXISTING=0\nCOURSESUBS_TRANSCRIPT=\n",
       {},
       false,
       false},
      {"the environment wins",
       "COURSESUBS_SKIP_EXISTING=1\n",
       {{"COURSESUBS_SKIP_EXISTING", "false"}, {"COURSESUBS_TRANSCRIPT", "1"}},
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    write_dotenv(c.dotenv);
    const Settings settings = load(c.environment);
    EXPECT_EQ(settings.skip_existing, c.skip_existing);
    EXPECT_EQ(settings.transcript, c.transcript);
  }
  write_dotenv("COURSESUBS_TRANSCRIPT=是\n");
  try {
    load();
    ADD_FAILURE() << "an unknown value was taken";
  } catch (const SettingError& error) {
    EXPECT_EQ(
        std::string(error.what()),
        "COURSESUBS_TRANSCRIPT=是 看不懂：写 COURSESUBS_TRANSCRIPT=1 表示要，写 0 或删掉这一行"
        "表示不要");
  }
}

TEST_F(SettingsFile, AMissingCookiesFileNamesTheOneWindowsSavedBesideIt) {
  const std::string setting = (folder.path() / "cookies.txt").string();
  const auto note_of_load = [&]() -> std::string {
    try {
      load({{"CHAOXING_COOKIE_FILE", setting}});
    } catch (const SettingError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with("cannot read ")) << error.what();
      EXPECT_EQ(error.notes().size(), 1u);
      return error.notes().empty() ? "" : error.notes()[0];
    }
    ADD_FAILURE() << "read";
    return "";
  };
  EXPECT_NE(note_of_load().find("没有找到 Cookie 文件"), std::string::npos);
  folder.write("cookies.txt.txt", "");
  EXPECT_EQ(note_of_load(),
            "文件夹里有 cookies.txt.txt：Windows 可能把扩展名藏起来了，请把它改名为 cookies.txt"
            "（或者在 .env 里写 CHAOXING_COOKIE_FILE=cookies.txt.txt）");
}

TEST_F(SettingsFile, TellsACookiesFileInAnotherFormat) {
  struct Case {
    const char* why;
    std::string text;
    CookieFileFormat expected;
  };
  const Case cases[] = {
      {"a JSON export", "\xEF\xBB\xBF [{\"domain\": \".chaoxing.com\", \"name\": \"UID\"}]",
       CookieFileFormat::json},
      {"a cookie string", "UID=1; vc3=2\n", CookieFileFormat::other},
      {"Netscape", "# Netscape HTTP Cookie File\n.x.com\tTRUE\t/\tFALSE\t0\ta\t1\n",
       CookieFileFormat::netscape},
      {"only expired cookies: said apart", ".x.com\tTRUE\t/\tFALSE\t5\ta\t1\nnoise\n",
       CookieFileFormat::netscape},
      {"empty", "", CookieFileFormat::netscape},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    folder.write("cookies.txt", c.text);
    EXPECT_EQ(load({{"CHAOXING_COOKIE_FILE", (folder.path() / "cookies.txt").string()}})
                  .cookie_file_format,
              c.expected);
  }
}

TEST_F(SettingsFile, NamesASettingsFileSavedUnderAnotherName) {
  EXPECT_EQ(load().misnamed_dotenv, "");
  folder.write(".env.txt", "CHAOXING_COOKIE=a=1\n");
  EXPECT_EQ(load().misnamed_dotenv, ".env.txt");
  EXPECT_FALSE(load().cookie_string) << "its settings are not read";
  write_dotenv("A=1\n");
  EXPECT_EQ(load().misnamed_dotenv, "") << "not when .env is there";
}

TEST(SettingNameLike, NamesTheSettingAMisspeltNameMeans) {
  struct Case {
    const char* name;
    const char* expected;  // nullptr: none
  };
  const Case cases[] = {
      {"COURSESUBS_TRANSCRIPTS", "COURSESUBS_TRANSCRIPT"},
      {"coursesubs_skip_existing", "COURSESUBS_SKIP_EXISTING"},
      {"SKIP_EXISTING", "COURSESUBS_SKIP_EXISTING"},
      {"TRANSCRIPTS", "COURSESUBS_TRANSCRIPT"},
      {"coursesubs-transcript", "COURSESUBS_TRANSCRIPT"},
      {"COOKIE", "CHAOXING_COOKIE"},
      {"CHAOXING_COOKIES", "CHAOXING_COOKIE"},
      {"Chaoxing_Cookie_File", "CHAOXING_COOKIE_FILE"},
      {"course_url", "COURSE_URL"},
      {"CHAOXING_COURSE_URL", "COURSE_URL"},
      {"CLAZZID", "CHAOXING_CLAZZID"},
      {"COURSESUBS_CPI", "CHAOXING_CPI"},
      // Names the program reads, and names close to none.
      {"COURSESUBS_TRANSCRIPT", nullptr},
      {"https_proxy", nullptr},
      {"NO_COLOR", nullptr},
      {"PATH", nullptr},
      {"CHAOXING", nullptr},
      {"COURSESUBS_", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(setting_name_like(c.name),
              c.expected == nullptr ? std::nullopt : std::optional<std::string>(c.expected));
  }
}

TEST_F(SettingsFile, NamesTheMisspeltSettingsOfTheFileOnce) {
  write_dotenv(
      "COURSESUBS_TRANSCRIPTS=1\n"
      "COURSE_URL=https://x/y\n"
      "coursesubs_skip_existing=1\n"
      "COURSESUBS_TRANSCRIPTS=0\n"
      "UNRELATED=1\n");
  const Settings settings = load({{"CHAOXING_COOKIES", "from the environment: not named"}});
  EXPECT_EQ(settings.misspelled, (std::vector<MisspelledSetting>{
                                     {"COURSESUBS_TRANSCRIPTS", "COURSESUBS_TRANSCRIPT"},
                                     {"coursesubs_skip_existing", "COURSESUBS_SKIP_EXISTING"}}));
  EXPECT_TRUE(settings.dotenv_found);
  EXPECT_FALSE(settings.transcript);
}

TEST_F(SettingsFile, CookieStringIsReadOnceAtStartUp) {
  struct Case {
    const char* why;
    std::optional<std::string> environment;
    std::optional<std::string> dotenv_at_start;
    std::optional<std::string> dotenv_later;
    CookieMap expected;
  };
  const Case cases[] = {
      {"environment wins", "a=1; b=2", "a=9", "a=8", {{"a", "1"}, {"b", "2"}}},
      {"dotenv at start-up stays", std::nullopt, "a=1; a=2;c = 3", "a=8", {{"a", "2"}, {"c", "3"}}},
      {"set in dotenv during the run: not seen", std::nullopt, std::nullopt, "x=7", {}},
      {"never set", std::nullopt, std::nullopt, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(dotenv());
    const auto dotenv_text = [](const std::optional<std::string>& cookie) {
      return cookie ? "CHAOXING_COOKIE='" + *cookie + "'\n" : std::string("OTHER=1\n");
    };
    write_dotenv(dotenv_text(c.dotenv_at_start));
    std::map<std::string, std::string> environment;
    if (c.environment) {
      environment["CHAOXING_COOKIE"] = *c.environment;
    }
    const Settings settings = load(environment);
    write_dotenv(dotenv_text(c.dotenv_later));
    EXPECT_EQ(load_cookie_from_env(settings), c.expected);
  }
}

TEST_F(SettingsFile, CookieStringSurvivesAnUnreadableDotenvLater) {
  write_dotenv("OTHER=1\n");
  const Settings settings = load();
  std::filesystem::remove(dotenv());
  std::filesystem::create_directory(dotenv());
  EXPECT_EQ(load_cookie_from_env(settings), CookieMap{});
}

TEST(Settings, CourseIdentifiersComeFromTheCourseUrlWhenUnset) {
  struct Case {
    const char* why;
    std::map<std::string, std::string> environment;
    const char* clazzid;  // nullptr: the built-in one
    const char* courseid;
    const char* cpi;
  };
  const std::string url =
      "https://mooc1.chaoxing.com/mooc-ans/mycourse/studentstudy?chapterId=1&courseId=222&"
      "clazzid=111&CPI=333&enc=x";
  const Case cases[] = {
      {"all from the URL, any letter case", {{"COURSE_URL", url}}, "111", "222", "333"},
      {"a setting wins",
       {{"COURSE_URL", url}, {"CHAOXING_COURSEID", "9"}, {"CHAOXING_CPI", " "}},
       "111",
       "9",
       "333"},
      {"URL without them", {{"COURSE_URL", "https://x/y?a=1"}}, nullptr, nullptr, nullptr},
      {"percent-encoded, fragment ignored",
       {{"COURSE_URL", "https://x/y?courseid=%32%32#clazzid=5"}},
       nullptr,
       "22",
       nullptr},
      {"empty value in the URL",
       {{"COURSE_URL", "https://x/y?cpi=&cpi=4"}},
       nullptr,
       nullptr,
       nullptr},
      {"no course URL", {{"CHAOXING_CLAZZID", "7"}}, "7", nullptr, nullptr},
  };
  const Course built_in = make_course(Settings{});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Course course =
        make_course(load_settings("no-such-folder/.env", environment_of(c.environment)));
    const auto expect = [&](const CourseIdentifier& got, const char* expected,
                            const CourseIdentifier& fallback, const char* setting) {
      SCOPED_TRACE(setting);
      EXPECT_EQ(got.value, expected != nullptr ? expected : fallback.value);
      const auto given = c.environment.find(setting);
      const bool set = given != c.environment.end() && !trim_white_space(given->second).empty();
      const CourseSource source = expected == nullptr ? CourseSource::built_in
                                  : set               ? CourseSource::setting
                                                      : CourseSource::course_url;
      EXPECT_EQ(got.source, source);
    };
    expect(course.class_id, c.clazzid, built_in.class_id, "CHAOXING_CLAZZID");
    expect(course.course_id, c.courseid, built_in.course_id, "CHAOXING_COURSEID");
    expect(course.cpi, c.cpi, built_in.cpi, "CHAOXING_CPI");
  }
}

// Windows has no LANG as a rule: its display language answers then, and only then.
TEST(PrefersChinese, TakesTheFirstLocaleVariableSetThenTheDisplayLanguage) {
  struct Case {
    const char* why;
    std::map<std::string, std::string> environment;
    bool ui_chinese;
    bool expected;
  };
  const Case cases[] = {
      {"nothing set", {}, false, false},
      {"nothing set on a Chinese Windows", {}, true, true},
      {"LANG alone", {{"LANG", "zh_CN.UTF-8"}}, false, true},
      {"Taiwan's Chinese too", {{"LANG", "zh_TW.UTF-8"}}, false, true},
      {"an English LANG", {{"LANG", "en_US.UTF-8"}}, false, false},
      {"an English LANG wins over the display language", {{"LANG", "en_US.UTF-8"}}, true, false},
      {"the C locale", {{"LANG", "C.UTF-8"}}, true, false},
      {"LC_MESSAGES wins over LANG",
       {{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "zh_CN"}},
       false,
       true},
      {"LC_ALL wins over both",
       {{"LANG", "zh_CN.UTF-8"}, {"LC_MESSAGES", "zh_CN.UTF-8"}, {"LC_ALL", "C"}},
       true,
       false},
      {"an empty LC_ALL counts as unset", {{"LC_ALL", ""}, {"LANG", "zh_CN.UTF-8"}}, false, true},
      {"empty variables leave it to the display language", {{"LANG", ""}}, true, true},
      {"only a prefix counts", {{"LANG", "en_US@zh"}}, false, false},
      {"other locale variables are not about messages",
       {{"LC_CTYPE", "zh_CN.UTF-8"}},
       false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(prefers_chinese(environment_of(c.environment), c.ui_chinese), c.expected);
  }
}

TEST(Settings, TrimWideWhiteSpace) {
  struct Case {
    const char* why;
    const char* value;  // nullptr: unset
    std::string expected;
  };
  const Case cases[] = {
      {"unset", nullptr, ""},
      {"plain", "https://x/y", "https://x/y"},
      {"wide white space", "\u3000\t https://x/y \u00a0\u205f", "https://x/y"},
      {"white space alone", " \u2028 ", ""},
      {"invalid UTF-8 trims ASCII white space", " https://x/\xff\t", "https://x/\xff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::map<std::string, std::string> environment;
    if (c.value != nullptr) {
      environment["COURSE_URL"] = c.value;
    }
    EXPECT_EQ(load_settings("no-such-folder/.env", environment_of(environment)).course_url,
              c.expected);
  }
}

}  // namespace
