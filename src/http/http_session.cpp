/*
 * Runs the GET requests of a session, following redirects itself over an exchange that performs
 * one hop at a time. A request's URL is checked and given its query, then each turn of the loop
 * sends it with the cookies that fit, stores the cookies that come back, and either decodes the
 * body as the result or resolves Location into the next target. The jar outlives a request, so
 * cookies added by the caller or set by a server go out with later ones. One deadline covers the
 * hops and the decoding together.
 */
#include "http/http_session.hpp"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>

#include "http/body.hpp"
#include "http/cookie_jar.hpp"
#include "http/http_exchange.hpp"
#include "http/url.hpp"
#include "util/text.hpp"

namespace {

// As many as curl follows by default and browsers allow.
constexpr int MAX_REDIRECTS = 30;

// Cookie times are calendar times in whole seconds, hence the system clock here, while the
// deadline of a request uses the steady one.
CookieTime cookie_time_now() {
  return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

// The statuses whose Location is followed, as curl and browsers follow them: not 304, which
// sends the client to what it has already.
bool is_redirect(long status) {
  return status >= 300 && status < 400 && status != 304;
}

}  // namespace

struct HttpSession::State {
  explicit State(const SessionOptions& options) : exchange(options), limits(options.limits) {
    // A referer that does not parse or is not http(s) is dropped without an error, and the session
    // then sends none.
    if (std::optional<Url> page = Url::parse(options.referer); page && page->is_http()) {
      referer = std::move(page);
    }
  }

  HttpExchange exchange;
  RequestLimits limits;
  std::optional<Url> referer;  // without user name, password and fragment
  CookieJar jar;
};

HttpSession::HttpSession(const SessionOptions& options)
    : state_(std::make_unique<State>(options)) {}

// Defined here and not in the header because unique_ptr needs the complete State to destroy it.
HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;

std::size_t HttpSession::add_cookies(const CookieMap& cookies,
                                     const std::vector<CookieTarget>& targets, bool secure) {
  const CookieTime now = cookie_time_now();
  // Holds names, so a cookie of three scopes that finds room for only one counts once, not twice.
  std::unordered_set<std::string> past_cap;  // a cookie left out of any of its scopes
  for (const CookieRecord& cookie : cookie_records(cookies, targets, secure)) {
    // Asked before adding, so that a refusal below has some other reason and may throw. Records
    // added before the throw stay in the jar.
    if (state_->jar.full()) {
      past_cap.insert(cookie.name);  // each record names another cookie or scope: none replaces
    } else if (!state_->jar.add(cookie, now)) {
      throw HttpError("the cookie jar refused the cookie named '" + excerpt(cookie.name) + "'");
    }
  }
  return past_cap.size();
}

HttpSession::CookiesTaken HttpSession::add_cookies(const std::vector<CookieRecord>& cookies) {
  const CookieTime now = cookie_time_now();
  CookiesTaken result;
  for (const CookieRecord& cookie : cookies) {
    // Tried even when the jar is full, since a record may replace a cookie already there. One
    // refused while there is room is counted in neither field, so the two may sum to less than the
    // number given.
    if (state_->jar.add(cookie, now)) {
      ++result.taken;
    } else if (state_->jar.full()) {
      ++result.past_cap;
    }
  }
  return result;
}

HttpResponse HttpSession::get(const std::string& url, const QueryMap& query) {
  std::optional<Url> target = Url::parse(url);
  // Every message goes through the redaction whole: the transport's own words may quote a URL.
  const auto failure = [](const std::string& text,
                          HttpErrorCategory category = HttpErrorCategory::other) {
    return HttpError(redact_password(text), category);
  };
  if (!target) {
    throw failure("GET " + excerpt(redact_password(url)) + ": malformed or relative URL");
  }
  if (!target->is_http()) {
    throw failure("GET " + excerpt(redact_password(url)) +
                  ": only http and https URLs are requested");
  }
  target->append_query(encode_query(query));
  // A URL is outside text: a line quotes a piece of it, its password hidden before it is cut.
  const std::string label = "GET " + excerpt(redact_password(target->text())) + ": ";

  State& state = *state_;
  const RequestLimits& limits = state.limits;
  const std::string too_large = "the answer is larger than " + size_text(limits.max_body_bytes);
  const std::string whole_time = " the whole " + std::to_string(limits.total.count()) + " ms)";
  // Set once for all hops: of a total of 10000 ms, a first hop that takes 7000 leaves 3000 for the
  // rest and the decoding.
  const auto deadline = std::chrono::steady_clock::now() + limits.total;
  for (int redirects = 0;; ++redirects) {
    if (std::chrono::steady_clock::now() >= deadline) {
      throw failure(label + "Timeout was reached (the request took" + whole_time,
                    HttpErrorCategory::timeout);
    }
    const CookieTime now = cookie_time_now();
    ExchangeAnswer answer;
    try {
      // Referer and cookies are worked out anew for each target, as a redirect may lead to another
      // host. The referer is the session's own, not the URL of the previous hop.
      answer = state.exchange.perform(
          {*target, state.referer ? referer_for(*state.referer, *target) : std::nullopt,
           state.jar.header_for(*target, now), deadline});
    } catch (const AnswerTooLarge&) {
      throw failure(label + too_large);
    } catch (const DeadlinePassed&) {
      throw failure(label + "Timeout was reached (the request took" + whole_time,
                    HttpErrorCategory::timeout);
    } catch (const HttpError& error) {
      throw failure(label + error.what(), error.category());
    } catch (const std::bad_alloc&) {
      throw failure(label + "out of memory for the answer");
    }
    // Done before the redirect check, so that a cookie set by a redirecting answer is already sent
    // on the next hop. One the jar refuses does not fail the request.
    for (const std::string& header : answer.set_cookies) {
      static_cast<void>(state.jar.set_from_header(*target, header, now));
    }

    // A redirect status without Location is an ordinary answer, as are 304 and error statuses such
    // as 404.
    if (!answer.location || !is_redirect(answer.status)) {
      // Decoding counts against the request's limits: text in a single-byte charset can triple.
      try {
        DecodedBody body = decode_body(std::move(answer.body), answer.content_type,
                                       ConversionLimits{limits.max_body_bytes, deadline});
        return HttpResponse{answer.status, std::move(body.text), std::move(body.guessed_charset),
                            std::move(body.charset_with_errors)};
      } catch (const ConversionTooLarge&) {
        throw failure(label + too_large);
      } catch (const ConversionTimedOut&) {
        throw failure(label + "Timeout was reached (decoding the answer passed" + whole_time,
                      HttpErrorCategory::timeout);
      }
    }
    // The count starts at 0, so the 31st answer is the first that can fail here, after 30
    // redirects were followed.
    if (redirects == MAX_REDIRECTS) {
      throw failure(label + "too many redirects (more than " + std::to_string(MAX_REDIRECTS) + ")");
    }
    std::optional<Url> next = target->resolve(*answer.location);
    if (!next) {
      throw failure(label + "redirected to " + excerpt(redact_password(*answer.location)) +
                    ", which is not a valid URL");
    }
    if (!next->is_http()) {
      throw failure(label + "redirected to " + excerpt(redact_password(*answer.location)) +
                    ", but only http and https URLs are requested");
    }
    target = std::move(next);
  }
}
