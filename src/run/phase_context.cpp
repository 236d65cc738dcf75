#include "run/phase_context.hpp"

#include <string>

#include "util/console.hpp"
#include "util/files.hpp"

PlatformSession open_platform_session(const Settings& settings, const RequestLimits& limits) {
  PlatformSession made = make_platform_session(settings, load_cookie_from_env(settings), limits);
  if (made.string_cookies > 0) {
    info("Loaded " + std::to_string(made.string_cookies) + " cookies from environment");
  } else if (settings.cookie_file.empty()) {
    warn("No cookies provided. Requests may fail if authentication is required.");
  }
  if (!settings.cookie_file.empty()) {
    std::string line =
        "Loaded " + std::to_string(made.file_cookies) + " cookies from " + settings.cookie_file;
    if (settings.cookie_file_expired > 0) {
      line += " (另有 " + std::to_string(settings.cookie_file_expired) +
              " 个已过期: 请在浏览器中登录后重新导出)";
    }
    info(line);
  }
  return made;
}

void save_course_file(PhaseContext& context, const std::filesystem::path& path,
                      std::string_view text, std::string_view label) {
  write_text_file(context.folder / path, text);
  context.names.mark_written(path);
  info(std::string(label) + display_path(path));
}

void keep_course_file(PhaseContext& context, const std::filesystem::path& path) {
  context.names.mark_written(path);
  info("Kept " + display_path(path));
}
