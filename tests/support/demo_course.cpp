/*
 * Builds a made-up course of three chapters and seven lessons and routes its pages, track lists
 * and texts on a FakePlatform. Identifiers tie the steps together: a lesson's knowledge id in the
 * course page selects its cards object, the object id in the cards selects a track list, and the
 * track name in that list's URL selects an SRT text. A new video therefore needs an entry at each
 * step. The track lists carry the platform's own URLs, so they are built from the running
 * platform.
 */
#include "support/demo_course.hpp"

#include <map>
#include <vector>

#include "platform/endpoints.hpp"

namespace {

struct Lesson {
  std::string knowledge_id;
  std::string number;  // shown before the title in the table of contents
  std::string title;
};

struct Chapter {
  std::string title;
  std::vector<Lesson> lessons;
};

// Built on the first call and shared from then on. Each knowledge id here needs a key of the same
// name in cards(), or its cards page answers 404.
const std::vector<Chapter>& chapters() {
  static const std::vector<Chapter> list = {
      {"第一章 绪论", {{"1001", "1.1", "课程导论"}, {"1002", "1.2", "学习方法与资源"}}},
      {"第二章 需求分析",
       {{"2001", "2.1", "需求获取：访谈与问卷"},
        {"2002", "2.2", "用例建模"},
        {"2003", "2.3", "课后练习"}}},
      {"第三章 系统设计",
       {{"3001", "3.1", "体系结构设计: C/S 与 B/S"}, {"3002", "3.2", "课后练习"}}},
  };
  return list;
}

// `mid` is taken as JSON because the lessons give it both ways, 50011001 as a number and
// "50011002" as a string.
nlohmann::json video(const std::string& object_id, const nlohmann::json& mid) {
  return {{"type", "video"},
          {"objectId", object_id},
          {"mid", mid},
          {"property", {{"name", object_id + ".mp4"}}}};
}

// The cards object of each lesson, as the platform's cards page assigns it to mArg.
std::map<std::string, nlohmann::json> cards() {
  // The only attachment of lesson 2001, which makes it the lesson without a video.
  const nlohmann::json document = {
      {"type", "document"}, {"objectId", "doc-2001"}, {"property", {{"name", "访谈提纲.pdf"}}}};
  return {
      {"1001", {{"attachments", {video("obj-1001", 50011001)}}}},
      {"1002", {{"attachments", {video("obj-1002a", "50011002"), video("obj-1002b", "50011003")}}}},
      {"2001", {{"attachments", {document}}}},
      {"2002", {{"attachments", {video("obj-2002", 50012002)}}}},
      // Ids only in `property`, as older cards pages have them.
      {"2003",
       {{"attachments",
         {{{"type", "video"},
           {"objectId", ""},
           {"property", {{"objectid", "obj-2003"}, {"mid", 50012003}}}}}}}},
      {"3001", {{"attachments", {video("obj-3001", 50013001)}}}},
      {"3002", {{"attachments", {video("obj-3002", 50013002)}}}},
  };
}

std::string track_list(const FakePlatform& platform, const std::vector<std::string>& tracks) {
  // Made an array explicitly: a default JSON value is null, and an empty track list would then be
  // dumped as "null" instead of "[]".
  nlohmann::json list = nlohmann::json::array();
  for (const std::string& name : tracks) {
    // The suffix of the track name decides the language: "1001-en" is listed as English, and any
    // name without "-en" as Chinese.
    const std::string language = name.ends_with("-en") ? "en" : "zh";
    list.push_back({{"language", language},
                    {"label", language == "en" ? "English" : "中文"},
                    {"url", platform.url("/subtitle-texts/" + name + ".srt", "localhost")}});
  }
  return list.dump();
}

}  // namespace

// Titles and numbers go into the markup as they are, inside a quoted attribute too, so those in
// chapters() must hold no quotes, "<" or "&". The number stands only in the <em>, while the title
// attribute has the bare title.
std::string demo_course_page() {
  std::string html =
      "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>学生学习页面</title>\n<link rel=\"stylesheet\" "
      "href=\"./学生学习页面_files/style.css\">\n"
      "<script>var courseId = '" +
      std::string(DEMO_COURSE_ID) +
      "';</script>\n</head>\n<body>\n"
      "<div class=\"posCatalog\" id=\"coursetree\">\n";
  for (const Chapter& chapter : chapters()) {
    html += "  <div class=\"posCatalog_select firstLayer\"><span class=\"posCatalog_title\">" +
            chapter.title + "</span></div>\n";
    for (const Lesson& lesson : chapter.lessons) {
      html += "  <div class=\"posCatalog_select\" id=\"cur" + lesson.knowledge_id +
              "\"><span class=\"posCatalog_name\" title=\"" + lesson.title +
              "\" onclick=\"getTeacherAjax('" + DEMO_COURSE_ID + "','" + DEMO_CLASS_ID + "','" +
              lesson.knowledge_id + "');\"><em class=\"posCatalog_sbar\">" + lesson.number +
              "</em> " + lesson.title + "</span></div>\n";
    }
  }
  return html + "</div>\n</body>\n</html>\n";
}

// The track's name is put into the first cue, so each text shows which track it came from:
// "1001-en" begins with "Welcome to the course. (1001-en)".
std::string demo_srt_text(const std::string& name) {
  const bool english = name.ends_with("-en");
  return "1\n00:00:00,500 --> 00:00:03,000\n" +
         std::string(english ? "Welcome to the course." : "欢迎学习本课程。") + " (" + name +
         ")\n\n" + "2\n00:00:03,200 --> 00:00:06,800\n" +
         std::string(english ? "Let us begin." : "我们开始吧。") + "\n";
}

void serve_demo_course(FakePlatform& platform) {
  platform.route(DEMO_COURSE_PATH, Reply{200, demo_course_page()});
  platform.route(DEMO_SIGN_IN_PATH,
                 Reply{200,
                       "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                       "<title>用户登录</title>\n</head>\n<body>\n<form method=\"post\">\n"
                       "<input name=\"uname\" placeholder=\"手机号\">\n"
                       "<input name=\"password\" type=\"password\" placeholder=\"密码\">\n"
                       "<button type=\"submit\">登录</button>\n</form>\n</body>\n</html>\n"});
  route_cards(platform, cards());

  // Which endpoint knows which video's track list; every other question answers 404.
  const std::map<std::string, std::string> allsubtitle = {
      {"obj-1001", track_list(platform, {"1001-zh", "1001-en"})},
      {"obj-1002a", track_list(platform, {"1002a-zh"})},
      {"obj-2003", track_list(platform, {"2003-zh"})},
      {"obj-3001", track_list(platform, {"3001-zh", "3001-en"})},
      {"obj-3002", track_list(platform, {"3002-zh"})},
  };
  // Held back from the first map, so obj-1002b gets 404 from one endpoint and its list from the
  // other. obj-2002 is in neither map and has no track list anywhere.
  const std::map<std::string, std::string> subtitle = {
      {"obj-1002b", track_list(platform, {"1002b-zh"})},
  };
  // The returned handler owns its map, because the platform calls it long after this function's
  // maps are gone.
  const auto serve = [](std::map<std::string, std::string> lists) {
    return [lists = std::move(lists)](const RecordedRequest& request) {
      const auto it = lists.find(request.param("objectid"));
      return it == lists.end() ? Reply{404, "<html><body>Not Found</body></html>"}
                               : Reply{200, it->second, "application/json;charset=UTF-8"};
    };
  };
  platform.route(RICH_ALLSUBTITLE_PATH, serve(allsubtitle));
  platform.route(RICH_SUBTITLE_PATH, serve(subtitle));
  // Status 200 with an empty body, a different kind of "nothing here" than the 404 of the other
  // two endpoints.
  platform.route(EDITOR_SUBTITLE_PATH, Reply{200, "", "application/json"});

  // These names must cover every one given to track_list above; a listed track without a route
  // would answer 404.
  for (const std::string name :
       {"1001-zh", "1001-en", "1002a-zh", "1002b-zh", "2003-zh", "3001-zh", "3001-en", "3002-zh"}) {
    platform.route("/subtitle-texts/" + name + ".srt",
                   Reply{200, demo_srt_text(name), "text/plain; charset=utf-8"});
  }
}
