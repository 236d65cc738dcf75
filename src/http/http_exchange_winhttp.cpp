// The exchange over WinHTTP, for Windows: WinHTTP follows no redirect and keeps no cookie here;
// the session does both. TLS is checked against the Windows certificate store, as WinHTTP does by
// default.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/http_exchange.hpp"
#include "http/query.hpp"
#include "util/text.hpp"
#include "util/utf16.hpp"
#include "util/win32_error.hpp"

namespace {

constexpr DWORD READ_CHUNK = 64 * 1024;
// WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_3 of newer Windows headers.
constexpr DWORD SECURE_PROTOCOL_TLS1_3 = 0x00002000;

struct InternetHandleCloser {
  void operator()(HINTERNET handle) const {
    WinHttpCloseHandle(handle);
  }
};
using InternetHandle = std::unique_ptr<void, InternetHandleCloser>;

struct GlobalFreer {
  void operator()(wchar_t* text) const {
    GlobalFree(text);
  }
};
using GlobalText = std::unique_ptr<wchar_t, GlobalFreer>;

// The bytes of a header as the server sent them. WinHTTP hands headers back decoded with the
// system's code page: encoding them with it again gives the bytes back, unless WinHTTP decoded them
// otherwise (as UTF-8, or the code page is UTF-8), when its text goes on as UTF-8.
std::string header_bytes(std::wstring_view text) {
  if (std::all_of(text.begin(), text.end(), [](wchar_t c) { return c < 0x80; })) {
    return std::string(text.begin(), text.end());
  }
  const int size = static_cast<int>(text.size());
  BOOL lossy = FALSE;
  const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, nullptr,
                                         0, nullptr, &lossy);
  if (length > 0 && !lossy) {
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.data(), size, bytes.data(), length,
                            nullptr, &lossy) == length &&
        !lossy) {
      return bytes;
    }
  }
  return utf16_to_utf8(text);
}

// What went wrong, in the words libcurl uses where there are such words (messages and tests share
// them on both platforms) with Windows' code, else in Windows' own words.
std::string describe_error(DWORD code) {
  struct Known {
    DWORD code;
    const char* text;
  };
  static constexpr Known KNOWN[] = {
      {ERROR_WINHTTP_TIMEOUT, "Timeout was reached"},
      {WSAETIMEDOUT, "Timeout was reached"},  // Wine's WinHTTP passes on its sockets' codes
      {WSAECONNRESET, "The connection broke off"},
      {WSAECONNREFUSED, "Couldn't connect to server"},
      {ERROR_WINHTTP_NAME_NOT_RESOLVED, "Could not resolve host name"},
      {ERROR_WINHTTP_CANNOT_CONNECT, "Couldn't connect to server"},
      {ERROR_WINHTTP_CONNECTION_ERROR, "The connection broke off"},
      {ERROR_WINHTTP_INVALID_SERVER_RESPONSE, "The server's answer could not be read"},
      {ERROR_WINHTTP_SECURE_FAILURE, "The server's certificate was refused"},
      {ERROR_WINHTTP_SECURE_INVALID_CA, "The server's certificate was refused"},
      {ERROR_WINHTTP_SECURE_CERT_CN_INVALID, "The server's certificate was refused"},
      {ERROR_WINHTTP_SECURE_CERT_DATE_INVALID, "The server's certificate was refused"},
      {ERROR_WINHTTP_SECURE_INVALID_CERT, "The server's certificate was refused"},
      {ERROR_WINHTTP_SECURE_CERT_REVOKED, "The server's certificate was refused"},
      {ERROR_WINHTTP_SECURE_CHANNEL_ERROR, "The TLS connection could not be made"},
  };
  for (const Known& known : KNOWN) {
    if (known.code == code) {
      return std::string(known.text) + " (Windows error " + std::to_string(code) + ")";
    }
  }
  // WinHTTP's own codes (12000 to 12199) have their words in winhttp.dll, not in the system's.
  if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
    if (const std::string message = system_message(code, L"winhttp.dll"); !message.empty()) {
      return message + " (Windows error " + std::to_string(code) + ")";
    }
  }
  return describe_win32_error(code);
}

// The reasons WinHTTP gives for a certificate it refused.
std::string describe_secure_failure(DWORD flags) {
  struct Reason {
    DWORD flag;
    const char* text;
  };
  static constexpr Reason REASONS[] = {
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA, "issued by an authority Windows does not trust"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID, "made out to another host name"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID, "expired or not yet valid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED, "revoked"},
      {WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED, "of unknown revocation status"},
      {WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT, "invalid"},
      {WINHTTP_CALLBACK_STATUS_FLAG_SECURITY_CHANNEL_ERROR, "not usable (TLS channel error)"},
  };
  std::string text;
  for (const Reason& reason : REASONS) {
    if ((flags & reason.flag) != 0) {
      text += (text.empty() ? "the server's certificate is " : ", ") + std::string(reason.text);
    }
  }
  return text;
}

// WinHTTP reports why a certificate was refused only through a callback, while the request runs.
void CALLBACK note_secure_failure(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info,
                                  DWORD length) {
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context != 0 && info != nullptr &&
      length >= sizeof(DWORD)) {
    *reinterpret_cast<DWORD*>(context) = *static_cast<const DWORD*>(info);
  }
}

// `no_proxy` (as curl reads it: "*" for every host, else names separated by commas or spaces,
// each covering itself and the hosts under it) as WinHTTP's bypass list.
std::wstring bypass_list(const std::string& no_proxy) {
  std::wstring list;
  std::string_view rest = no_proxy;
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find_first_of(", \t"), rest.size());
    std::string_view name = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    if (name.starts_with('.')) {
      name.remove_prefix(1);
    }
    if (name.empty()) {
      continue;
    }
    const std::wstring wide = utf8_to_utf16(name);
    list += list.empty() ? L"" : L";";
    list += name == "*" ? wide : wide + L";*." + wide;
  }
  return list;
}

// A proxy as WinHTTP takes it: "host:port", with the user name and password apart.
struct ProxyServer {
  std::wstring server;
  std::wstring user;
  std::wstring password;
};

// `proxy` as curl reads it (no scheme is http://; no port is 1080); WinHTTP speaks to proxies in
// plain HTTP only. Throws HttpError for anything else.
ProxyServer parse_proxy(const std::string& proxy) {
  std::string_view rest = proxy;
  const std::size_t scheme_end = rest.find("://");
  const bool http =
      scheme_end == std::string_view::npos || ascii_lower(rest.substr(0, scheme_end)) == "http";
  if (scheme_end != std::string_view::npos) {
    rest.remove_prefix(scheme_end + 3);
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  ProxyServer server;
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
    const std::string_view userinfo = rest.substr(0, at);
    const std::size_t colon = userinfo.find(':');
    server.user = utf8_to_utf16(percent_decode(userinfo.substr(0, colon)));
    if (colon != std::string_view::npos) {
      server.password = utf8_to_utf16(percent_decode(userinfo.substr(colon + 1)));
    }
    rest.remove_prefix(at + 1);
  }
  const std::optional<Url> url =
      http ? Url::parse("http://" + std::string(rest) + "/") : std::optional<Url>();
  if (!url) {
    throw HttpError("the proxy " + proxy +
                    " cannot be used: on Windows only http:// proxies are supported");
  }
  const std::size_t colon = rest.rfind(':');
  const std::size_t bracket = rest.rfind(']');
  const bool has_port = colon != std::string_view::npos && colon + 1 < rest.size() &&
                        (bracket == std::string_view::npos || colon > bracket);
  server.server = utf8_to_utf16(url->parts().host + ":" + (has_port ? url->parts().port : "1080"));
  return server;
}

DWORD milliseconds_of(std::chrono::milliseconds time) {
  return static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(time.count(), 1, INT_MAX));
}

// A failed WinHTTP call, by its code: what HttpSession::get turns into its message.
struct CallFailed {
  DWORD code;
};

void require(BOOL ok) {
  if (!ok) {
    throw CallFailed{GetLastError()};
  }
}

void set_option(HINTERNET handle, DWORD option, DWORD value) {
  require(WinHttpSetOption(handle, option, &value, sizeof value));
}

// One header of the answer, the `index`th of its name when given; absent when there is none.
std::optional<std::wstring> query_header(HINTERNET request, DWORD info,
                                         DWORD* index = WINHTTP_NO_HEADER_INDEX) {
  DWORD bytes = 0;
  if (WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                          &bytes, index)) {
    return std::wstring();
  }
  const DWORD error = GetLastError();
  if (error == ERROR_WINHTTP_HEADER_NOT_FOUND) {
    return std::nullopt;
  }
  if (error != ERROR_INSUFFICIENT_BUFFER) {
    throw CallFailed{error};
  }
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  require(WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, value.data(), &bytes,
                              index));
  value.resize(bytes / sizeof(wchar_t));
  return value;
}

// The session as the system's settings give it: its automatic proxy where Windows has one (8.1 and
// later), else the proxy named in the user's Internet settings.
HINTERNET open_with_system_proxy(const std::wstring& agent) {
  if (HINTERNET session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {
    return session;
  }
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    const GlobalText proxy(config.lpszProxy);
    const GlobalText bypass(config.lpszProxyBypass);
    const GlobalText script(config.lpszAutoConfigUrl);
    if (proxy) {
      return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.get(),
                         bypass ? bypass.get() : WINHTTP_NO_PROXY_BYPASS, 0);
    }
  }
  return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                     WINHTTP_NO_PROXY_BYPASS, 0);
}

// A session that reaches every host through `proxy`, but those `bypass` names; directly when
// `proxy` names no server.
HINTERNET open_session(const std::wstring& agent, const ProxyServer& proxy,
                       const std::wstring& bypass) {
  if (proxy.server.empty()) {
    return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                       WINHTTP_NO_PROXY_BYPASS, 0);
  }
  return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.server.c_str(),
                     bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), 0);
}

// Asks for what WinHTTP offers on this system; gives whether it expands compressed answers.
bool configure_session(HINTERNET session) {
  // WinHTTP asks for gzip and deflate and expands them as it reads (Windows 8.1 and later);
  // without that it asks for neither.
  DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
  const bool expands = WinHttpSetOption(session, WINHTTP_OPTION_DECOMPRESSION, &decompression,
                                        sizeof decompression) != FALSE;
  // TLS 1.2 and 1.3 where Windows has them; else its own choice.
  for (const DWORD protocols : {DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | SECURE_PROTOCOL_TLS1_3},
                                DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2}}) {
    DWORD value = protocols;
    if (WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &value, sizeof value)) {
      break;
    }
  }
  return expands;
}

}  // namespace

HttpGlobal::HttpGlobal() = default;
HttpGlobal::~HttpGlobal() = default;

struct HttpExchange::State {
  // A WinHTTP session for each proxy, chosen per URL as curl chooses: WinHTTP's own list of
  // proxies by scheme ("http=a:1 https=b:2") is not read alike everywhere (Wine takes it for
  // one host name).
  InternetHandle http_session;
  InternetHandle https_session;  // empty when https goes the way http goes
  RequestLimits limits;
  // Whether WinHTTP expands gzip and deflate (Windows 8.1 and later).
  bool expands_compression = false;
  // The user name and password of the settings' proxy for http and for https, answered when the
  // proxy asks for them.
  ProxyServer http_proxy;
  ProxyServer https_proxy;
  // Why the settings' proxies cannot be used; every request fails with it.
  std::string proxy_problem;

  /// The answer to `request`. Throws CallFailed for a WinHTTP call that failed; `secure_failure`
  /// then holds why a certificate was refused, when one was.
  ExchangeAnswer exchange(const ExchangeRequest& request, DWORD& secure_failure);
};

ExchangeAnswer HttpExchange::State::exchange(const ExchangeRequest& request,
                                             DWORD& secure_failure) {
  using std::chrono::milliseconds;
  const auto left = [&] {
    return std::chrono::duration_cast<milliseconds>(request.deadline -
                                                    std::chrono::steady_clock::now());
  };
  const UrlParts parts = request.url.parts();
  const int port = std::stoi(parts.port);
  if (port == 0) {
    throw HttpError("port 0 cannot be connected to");  // WinHTTP would take it for the default
  }
  HINTERNET session =
      parts.scheme == "https" && https_session ? https_session.get() : http_session.get();
  // The URL holds its host in ASCII already (an international name through IDNA), the target and
  // the Referer percent-encoded as browsers send them: WinHTTP is to send them as they are.
  const InternetHandle connection(WinHttpConnect(session, utf8_to_utf16(parts.host).c_str(),
                                                 static_cast<INTERNET_PORT>(port), 0));
  require(connection != nullptr);
  const std::wstring object = utf8_to_utf16(request.url.request_target());
  const InternetHandle handle(
      WinHttpOpenRequest(connection.get(), L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES,
                         (parts.scheme == "https" ? WINHTTP_FLAG_SECURE : 0) |
                             WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
  require(handle != nullptr);
  set_option(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE,
             WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS);
  // The stall limit bounds name resolution and connecting, each send and each wait for data;
  // none may outlast the request's deadline.
  const int stall = static_cast<int>(milliseconds_of(std::min<milliseconds>(limits.stall, left())));
  require(WinHttpSetTimeouts(handle.get(), stall, stall, stall, stall));
  set_option(handle.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, milliseconds_of(left()));

  std::wstring headers;
  if (request.referer) {
    headers += L"Referer: " + utf8_to_utf16(*request.referer) + L"\r\n";
  }
  if (!request.cookie.empty()) {
    headers += L"Cookie: " + utf8_to_utf16(request.cookie) + L"\r\n";
  }
  if (!headers.empty()) {
    require(WinHttpAddRequestHeaders(handle.get(), headers.c_str(),
                                     static_cast<DWORD>(headers.size()),
                                     WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE));
  }
  if (WinHttpSetStatusCallback(handle.get(), note_secure_failure,
                               WINHTTP_CALLBACK_FLAG_SECURE_FAILURE,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    throw CallFailed{GetLastError()};
  }
  ExchangeAnswer answer;
  const ProxyServer& proxy = parts.scheme == "https" ? https_proxy : http_proxy;
  for (bool answered_proxy = false;; answered_proxy = true) {
    require(WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                               WINHTTP_NO_REQUEST_DATA, 0, 0,
                               reinterpret_cast<DWORD_PTR>(&secure_failure)));
    require(WinHttpReceiveResponse(handle.get(), nullptr));
    DWORD status = 0;
    DWORD size = sizeof status;
    require(WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                                WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                                WINHTTP_NO_HEADER_INDEX));
    answer.status = static_cast<long>(status);
    if (status != HTTP_STATUS_PROXY_AUTH_REQ || proxy.user.empty() || answered_proxy) {
      break;
    }
    // The proxy asks who we are: once, with the name and password its URL holds.
    DWORD schemes = 0;
    DWORD first = 0;
    DWORD auth_target = 0;
    require(WinHttpQueryAuthSchemes(handle.get(), &schemes, &first, &auth_target));
    const DWORD scheme = (schemes & WINHTTP_AUTH_SCHEME_NEGOTIATE) != 0
                             ? WINHTTP_AUTH_SCHEME_NEGOTIATE
                         : (schemes & WINHTTP_AUTH_SCHEME_NTLM) != 0   ? WINHTTP_AUTH_SCHEME_NTLM
                         : (schemes & WINHTTP_AUTH_SCHEME_DIGEST) != 0 ? WINHTTP_AUTH_SCHEME_DIGEST
                                                                       : WINHTTP_AUTH_SCHEME_BASIC;
    require(WinHttpSetCredentials(handle.get(), WINHTTP_AUTH_TARGET_PROXY, scheme,
                                  proxy.user.c_str(), proxy.password.c_str(), nullptr));
  }
  for (DWORD index = 0;;) {
    const DWORD before = index;
    const std::optional<std::wstring> set_cookie =
        query_header(handle.get(), WINHTTP_QUERY_SET_COOKIE, &index);
    if (!set_cookie || index == before) {
      break;
    }
    answer.set_cookies.push_back(header_bytes(*set_cookie));
  }
  if (const std::optional<std::wstring> location =
          query_header(handle.get(), WINHTTP_QUERY_LOCATION)) {
    answer.location = header_bytes(*location);
  }
  if (const std::optional<std::wstring> type =
          query_header(handle.get(), WINHTTP_QUERY_CONTENT_TYPE)) {
    answer.content_type = header_bytes(*type);
  }
  const std::optional<std::wstring> encoding =
      query_header(handle.get(), WINHTTP_QUERY_CONTENT_ENCODING);
  const std::string coding = encoding ? ascii_lower(header_bytes(*encoding)) : std::string();
  const bool encoded = !coding.empty() && coding != "identity";
  if (encoded && !expands_compression) {
    throw HttpError("the answer came compressed (" + coding +
                    ") although none was asked for, and WinHTTP cannot expand it here");
  }

  // WinHTTP expands what it reads (the session asked it to): the limit counts what the body
  // expands to. Only what is there is read, so that no read waits for more than one piece.
  std::string buffer;
  for (;;) {
    const milliseconds time_left = left();
    if (time_left.count() <= 0) {
      throw DeadlinePassed{};
    }
    set_option(handle.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT,
               milliseconds_of(std::min<milliseconds>(limits.stall, time_left)));
    DWORD available = 0;
    require(WinHttpQueryDataAvailable(handle.get(), &available));
    if (available == 0) {
      break;
    }
    buffer.resize(std::min(available, READ_CHUNK));
    DWORD got = 0;
    require(WinHttpReadData(handle.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got));
    if (got == 0) {
      break;
    }
    if (!append_within(answer.body, std::string_view(buffer.data(), got), limits.max_body_bytes)) {
      throw AnswerTooLarge{};
    }
  }
  // WinHTTP may end a body that the server cut short as if it were whole; an uncompressed body
  // must have the length its header announced (which answers without a body need not have).
  const bool has_body = answer.status >= 200 && answer.status != 204 && answer.status != 304;
  if (const std::optional<std::wstring> length =
          query_header(handle.get(), WINHTTP_QUERY_CONTENT_LENGTH);
      length && has_body && !encoded) {
    const std::string digits = header_bytes(*length);
    std::uint64_t announced = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), announced);
    if (error == std::errc() && end == digits.data() + digits.size() &&
        announced > answer.body.size()) {
      throw HttpError("the answer broke off after " + std::to_string(answer.body.size()) +
                      " of its " + std::to_string(announced) + " bytes");
    }
  }
  return answer;
}

HttpExchange::HttpExchange(const SessionOptions& options) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.limits = options.limits;
  const std::wstring agent = utf8_to_utf16(options.user_agent);
  const TransportSettings& transport = options.transport;
  const auto cannot_open = [] {
    return HttpError("WinHTTP could not make a session: " + describe_error(GetLastError()));
  };
  if (transport.http_proxy.empty() && transport.https_proxy.empty() &&
      transport.all_proxy.empty() && transport.no_proxy.empty()) {
    state.http_session.reset(open_with_system_proxy(agent));
  } else {
    // The hosts that no_proxy names go direct.
    const std::string& http = proxy_for(transport, "http");
    const std::string& https = proxy_for(transport, "https");
    try {
      state.http_proxy = http.empty() ? ProxyServer{} : parse_proxy(http);
      state.https_proxy = https.empty() ? ProxyServer{} : parse_proxy(https);
    } catch (const HttpError& error) {
      state.proxy_problem = error.what();
    }
    const std::wstring bypass = bypass_list(transport.no_proxy);
    state.http_session.reset(open_session(agent, state.http_proxy, bypass));
    if (https != http) {
      state.https_session.reset(open_session(agent, state.https_proxy, bypass));
      if (!state.https_session) {
        throw cannot_open();
      }
    }
  }
  if (!state.http_session) {
    throw cannot_open();
  }
  state.expands_compression = configure_session(state.http_session.get());
  if (state.https_session) {
    configure_session(state.https_session.get());
  }
}

HttpExchange::~HttpExchange() = default;

namespace {

// What a failed WinHTTP call's code says went wrong (Wine's WinHTTP passes on its sockets' codes
// too); through a proxy, a name not resolved or a connection that failed is the proxy's.
HttpErrorCategory category_of(DWORD code, bool through_proxy) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
    case WSAHOST_NOT_FOUND:
      return through_proxy ? HttpErrorCategory::proxy : HttpErrorCategory::resolve;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case WSAECONNREFUSED:
      return through_proxy ? HttpErrorCategory::proxy : HttpErrorCategory::connect;
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:
      return HttpErrorCategory::timeout;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      return HttpErrorCategory::tls;
    default:
      return HttpErrorCategory::other;
  }
}

}  // namespace

ExchangeAnswer HttpExchange::perform(const ExchangeRequest& request) {
  if (!state_->proxy_problem.empty()) {
    throw HttpError(state_->proxy_problem, HttpErrorCategory::proxy);
  }
  DWORD secure_failure = 0;
  try {
    return state_->exchange(request, secure_failure);
  } catch (const CallFailed& failure) {
    std::string message = describe_error(failure.code);
    if (failure.code == ERROR_WINHTTP_SECURE_FAILURE && secure_failure != 0) {
      message += ": " + describe_secure_failure(secure_failure);
    }
    const ProxyServer& proxy =
        request.url.parts().scheme == "https" ? state_->https_proxy : state_->http_proxy;
    throw HttpError(message, category_of(failure.code, !proxy.server.empty()));
  }
}
