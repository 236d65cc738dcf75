// Retrieval of a video's subtitle track list from the first of the platform's three endpoints
// that gives a usable answer, and of a track's subtitle text.
#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_session.hpp"
#include "platform/cards.hpp"
#include "platform/endpoints.hpp"
#include "platform/tried.hpp"

/// True when a body is the platform's HTML error or login page.
bool is_html_error(std::string_view text);

/// Whether `text` is the platform's sign-in page, which it answers with status 200 when the cookie
/// is missing or has expired. An error page is none: it says nothing of the cookie.
bool is_sign_in_page(std::string_view text);

/// What a track-list retrieval gave: the first usable answer's text, untrimmed, and the attempts
/// made, in order.
struct TrackListAnswer {
  std::optional<std::string> text;  // absent when no endpoint gave a usable answer
  std::vector<Attempt> tried;
};

/// Asks the three endpoints in turn for the track list of the video `object_id`, until one
/// answers 200 with text that is neither blank nor an HTML error or sign-in page. `mid` may be
/// null (absent); when it is empty, the first attachment's `mid` of `cards` is used. Prints and
/// writes nothing. Throws HttpError when a request gets no complete response or an answer larger
/// than MAX_TRACK_LIST_BYTES.
TrackListAnswer download_subtitle(HttpSession& session, const Endpoints& endpoints,
                                  const CardsData& cards, const nlohmann::json& object_id,
                                  const nlohmann::json* mid, const std::string& course_id);

/// A track's subtitle text, as UTF-8.
struct SubtitleText {
  std::string text;
  /// The charset the text was read in when its answer named none and it was not UTF-8
  /// (HttpResponse::guessed_charset); empty otherwise.
  std::string guessed_charset{};
  /// The charset its answer declared, when some bytes were no characters of it
  /// (HttpResponse::charset_with_errors); empty otherwise.
  std::string charset_with_errors{};
};

/// The body of a track URL when it answers 200 with text that is neither blank nor an HTML error
/// or sign-in page (is_html_error); absent otherwise.
/// Throws HttpError when the request gets no complete response.
std::optional<SubtitleText> fetch_srt(const std::string& url, HttpSession& session);

/// What a track URL answered.
struct SrtAnswer {
  std::optional<SubtitleText> text;  // as fetch_srt gives it
  // The answer was the sign-in page and the URL is on the platform's site (a host of the
  // registrable domain of `platform_url`, any URL of the platform): the cookie has expired.
  bool sign_in_page = false;
};

/// fetch_srt, telling a sign-in page of the platform apart. Throws as fetch_srt.
SrtAnswer fetch_srt_answer(const std::string& url, HttpSession& session,
                           const std::string& platform_url);
