#include "platform/subtitles.hpp"

#include "http/cookies.hpp"
#include "http/query.hpp"
#include "http/url.hpp"
#include "util/json_util.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

// A track list's answer past its bound fails as the transport fails an answer past the session's:
// the SRT phase would refuse to read it.
[[noreturn]] void throw_too_large(const std::string& url, const QueryMap& query) {
  std::optional<Url> target = Url::parse(url);
  std::string shown = url;
  if (target) {
    target->append_query(encode_query(query));
    shown = target->text();
  }
  throw HttpError("GET " + excerpt(redact_password(shown)) + ": the answer is larger than " +
                  size_text(MAX_TRACK_LIST_BYTES));
}

// Whether `url`'s host is a host of the site of `platform_url`, where the platform's cookies go.
bool is_platform_site(const std::string& url, const std::string& platform_url) {
  const std::optional<UrlParts> target = parse_url(url);
  const std::optional<UrlParts> platform = parse_url(platform_url);
  if (!target || !platform || platform->host.empty()) {
    return false;
  }
  const CookieScope site = cookie_scope(platform->host);
  return site.include_subdomains ? domain_matches(target->host, site.domain)
                                 : target->host == site.domain;
}

}  // namespace

bool is_html_error(std::string_view text) {
  // Only ASCII letters of the doctype have a case to fold, and neither "500" nor "用户登录" has
  // any: the whole answer need not be lowercased to tell.
  constexpr std::string_view doctype = "<!doctype html>";
  const std::string_view trimmed = trim_white_space(text);
  return ascii_lower(trimmed.substr(0, doctype.size())) == doctype &&
         (trimmed.find("500") != std::string_view::npos ||
          trimmed.find("用户登录") != std::string_view::npos);
}

bool is_sign_in_page(std::string_view text) {
  return text.find("用户登录") != std::string_view::npos;
}

TrackListAnswer download_subtitle(HttpSession& session, const Endpoints& endpoints,
                                  const CardsData& cards, const nlohmann::json& object_id,
                                  const nlohmann::json* mid, const std::string& course_id) {
  const nlohmann::json& media_id = is_empty(mid) ? cards.first_mid : *mid;
  TrackListAnswer answer;
  const auto try_get = [&](std::string url, PlatformQuery params) -> std::optional<std::string> {
    answer.tried.push_back({std::move(url), std::move(params)});
    const QueryMap query = to_query(answer.tried.back().params);
    HttpResponse response = session.get(answer.tried.back().url, query);
    if (response.text.size() > MAX_TRACK_LIST_BYTES) {
      throw_too_large(answer.tried.back().url, query);
    }
    if (response.status_code != 200 || trim_white_space(response.text).empty() ||
        is_html_error(response.text)) {
      return std::nullopt;
    }
    return std::move(response.text);
  };

  const PlatformQuery rich_params = {
      {"mid", media_id}, {"objectid", object_id}, {"courseId", course_id}};
  answer.text = try_get(endpoints.rich_allsubtitle_url, rich_params);
  if (!answer.text) {
    answer.text = try_get(endpoints.rich_subtitle_url, rich_params);
  }
  if (!answer.text) {
    answer.text = try_get(endpoints.editor_subtitle_url, {{"objectid", object_id}});
  }
  return answer;
}

std::optional<SubtitleText> fetch_srt(const std::string& url, HttpSession& session) {
  return fetch_srt_answer(url, session, "").text;
}

SrtAnswer fetch_srt_answer(const std::string& url, HttpSession& session,
                           const std::string& platform_url) {
  HttpResponse response = session.get(url);
  // The sign-in page, answered with 200 when the cookie has expired, is no subtitle text.
  if (response.status_code != 200 || trim_white_space(response.text).empty() ||
      is_html_error(response.text)) {
    // Another site's sign-in page says nothing of the platform's cookie.
    return {std::nullopt, is_sign_in_page(response.text) && is_platform_site(url, platform_url)};
  }
  return {SubtitleText{std::move(response.text), std::move(response.guessed_charset),
                       std::move(response.charset_with_errors)},
          false};
}
