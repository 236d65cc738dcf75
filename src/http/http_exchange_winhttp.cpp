// The exchange over WinHTTP, for Windows: WinHTTP follows no redirect and keeps no cookie here;
// the session does both. As browsers on Windows do, it goes through the system's proxy settings
// and checks TLS against the Windows certificate store; the proxy and certificate settings that
// the curl tool reads are left unused (transport_capabilities says so, and start-up tells the
// user).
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

// One header of the answer; absent when there is none. Each look walks WinHTTP's list of headers,
// so only a few are asked for by name; the many (Set-Cookie) come from the raw headers at once.
std::optional<std::wstring> query_header(HINTERNET request, DWORD info) {
  DWORD bytes = 0;
  if (WinHttpQueryHeaders(request, info, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                          &bytes, WINHTTP_NO_HEADER_INDEX)) {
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
                              WINHTTP_NO_HEADER_INDEX));
  value.resize(bytes / sizeof(wchar_t));
  return value;
}

// Location, Content-Type and every Set-Cookie of the answer, from its raw headers read once and
// split into lines: asking for the `index`th Set-Cookie walks the whole list each time.
void read_headers(HINTERNET request, ExchangeAnswer& answer) {
  const std::optional<std::wstring> raw = query_header(request, WINHTTP_QUERY_RAW_HEADERS_CRLF);
  std::wstring_view rest = raw ? std::wstring_view(*raw) : std::wstring_view();
  while (!rest.empty()) {
    const std::size_t end = std::min(rest.find(L"\r\n"), rest.size());
    if (end > 0) {
      take_header_line(header_bytes(rest.substr(0, end)), answer);
    }
    rest.remove_prefix(std::min(end + 2, rest.size()));
  }
}

// How the proxy is found where WinHTTP has no automatic proxy (before Windows 8.1): from the
// user's Internet settings, as browsers there read them.
struct InternetSettingsProxy {
  bool detect = false;  // "Automatically detect settings"
  std::wstring script;  // "Use automatic configuration script", its address
};

// The session as the system's settings give it: WinHTTP's automatic proxy where Windows has one
// (8.1 and later); else the proxy named in the user's Internet settings, with their detection or
// script, if any, left in `fallback` for each request to ask.
HINTERNET open_with_system_proxy(const std::wstring& agent, InternetSettingsProxy& fallback) {
  if (HINTERNET session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                      WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {
    return session;
  }
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    const GlobalText proxy(config.lpszProxy);
    const GlobalText bypass(config.lpszProxyBypass);
    const GlobalText script(config.lpszAutoConfigUrl);
    fallback.detect = config.fAutoDetect != FALSE;
    fallback.script = script ? script.get() : L"";
    if (proxy) {
      return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.get(),
                         bypass ? bypass.get() : WINHTTP_NO_PROXY_BYPASS, 0);
    }
  }
  return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                     WINHTTP_NO_PROXY_BYPASS, 0);
}

// Sets the proxy that the Internet settings' detection or script choose for `url` on `request`.
// When they fail, the session's own way stands, as browsers fall back, and is not asked again:
// each failed detection may have waited seconds.
void use_proxy_for_url(HINTERNET session, HINTERNET request, const std::wstring& url,
                       InternetSettingsProxy& fallback) {
  if (!fallback.detect && fallback.script.empty()) {
    return;
  }
  WINHTTP_AUTOPROXY_OPTIONS options{};
  options.dwFlags = (fallback.detect ? WINHTTP_AUTOPROXY_AUTO_DETECT : 0) |
                    (fallback.script.empty() ? 0 : WINHTTP_AUTOPROXY_CONFIG_URL);
  options.dwAutoDetectFlags =
      fallback.detect ? WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A : 0;
  options.lpszAutoConfigUrl = fallback.script.empty() ? nullptr : fallback.script.c_str();
  options.fAutoLogonIfChallenged = TRUE;
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session, url.c_str(), &options, &info)) {
    fallback = InternetSettingsProxy{};
    return;
  }
  const GlobalText proxy(info.lpszProxy);
  const GlobalText bypass(info.lpszProxyBypass);
  require(WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info));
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

// The request's extra headers, as WinHttpAddRequestHeaders takes them.
std::wstring request_headers(const ExchangeRequest& request) {
  std::wstring headers;
  if (request.referer) {
    headers += L"Referer: " + utf8_to_utf16(*request.referer) + L"\r\n";
  }
  if (!request.cookie.empty()) {
    headers += L"Cookie: " + utf8_to_utf16(request.cookie) + L"\r\n";
  }
  return headers;
}

// The time left until `deadline`.
std::chrono::milliseconds time_left(std::chrono::steady_clock::time_point deadline) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                               std::chrono::steady_clock::now());
}

// Reads the body into `body`, expanded when WinHTTP expands it: the limit counts what it expands
// to. Only what is there is read, so that no read waits for more than one piece.
void read_body(HINTERNET request, const ExchangeRequest& exchange, const RequestLimits& limits,
               std::string& body) {
  std::string buffer;
  for (;;) {
    const std::chrono::milliseconds left = time_left(exchange.deadline);
    if (left.count() <= 0) {
      throw DeadlinePassed{};
    }
    set_option(request, WINHTTP_OPTION_RECEIVE_TIMEOUT,
               milliseconds_of(std::min<std::chrono::milliseconds>(limits.stall, left)));
    DWORD available = 0;
    require(WinHttpQueryDataAvailable(request, &available));
    if (available == 0) {
      return;
    }
    buffer.resize(std::min(available, READ_CHUNK));
    DWORD got = 0;
    require(WinHttpReadData(request, buffer.data(), static_cast<DWORD>(buffer.size()), &got));
    if (got == 0) {
      return;
    }
    if (!append_within(body, std::string_view(buffer.data(), got), limits.max_body_bytes)) {
      throw AnswerTooLarge{};
    }
  }
}

// WinHTTP may end a body that the server cut short as if it were whole; an uncompressed body must
// have the length its header announced (which answers without a body need not have).
void require_announced_length(HINTERNET request, const ExchangeAnswer& answer) {
  const bool has_body = answer.status >= 200 && answer.status != 204 && answer.status != 304;
  const std::optional<std::wstring> length = query_header(request, WINHTTP_QUERY_CONTENT_LENGTH);
  if (!length || !has_body) {
    return;
  }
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

}  // namespace

HttpGlobal::HttpGlobal() = default;
HttpGlobal::~HttpGlobal() = default;

TransportCapabilities transport_capabilities() {
  return {"WinHTTP", false, false};
}

struct HttpExchange::State {
  InternetHandle session;
  // Where Windows has no automatic proxy: what of the user's Internet settings each request asks.
  InternetSettingsProxy fallback_proxy;
  RequestLimits limits;
  // Whether WinHTTP expands gzip and deflate (Windows 8.1 and later).
  bool expands_compression = false;

  /// The answer to `request`. Throws CallFailed for a WinHTTP call that failed; `secure_failure`
  /// then holds why a certificate was refused, when one was.
  ExchangeAnswer exchange(const ExchangeRequest& request, DWORD& secure_failure);

  /// The request for `request`'s URL over `connection`, its limits, headers and proxy set.
  InternetHandle open_request(HINTERNET connection, const ExchangeRequest& request);
};

InternetHandle HttpExchange::State::open_request(HINTERNET connection,
                                                 const ExchangeRequest& request) {
  const bool secure = request.url.parts().scheme == "https";
  // The target is sent as it is: our URL has percent-encoded it as browsers send it.
  const std::wstring object = utf8_to_utf16(request.url.request_target());
  InternetHandle handle(WinHttpOpenRequest(
      connection, L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
      (secure ? WINHTTP_FLAG_SECURE : 0) | WINHTTP_FLAG_ESCAPE_DISABLE |
          WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
  require(handle != nullptr);
  set_option(handle.get(), WINHTTP_OPTION_DISABLE_FEATURE,
             WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS);
  // The stall limit bounds name resolution and connecting, each send and each wait for data;
  // none may outlast the request's deadline.
  const std::chrono::milliseconds left = time_left(request.deadline);
  const int stall =
      static_cast<int>(milliseconds_of(std::min<std::chrono::milliseconds>(limits.stall, left)));
  require(WinHttpSetTimeouts(handle.get(), stall, stall, stall, stall));
  set_option(handle.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, milliseconds_of(left));
  if (const std::wstring headers = request_headers(request); !headers.empty()) {
    require(WinHttpAddRequestHeaders(handle.get(), headers.c_str(),
                                     static_cast<DWORD>(headers.size()),
                                     WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE));
  }
  use_proxy_for_url(session.get(), handle.get(),
                    utf8_to_utf16(request.url.text()), fallback_proxy);
  if (WinHttpSetStatusCallback(handle.get(), note_secure_failure,
                               WINHTTP_CALLBACK_FLAG_SECURE_FAILURE,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    throw CallFailed{GetLastError()};
  }
  return handle;
}

ExchangeAnswer HttpExchange::State::exchange(const ExchangeRequest& request,
                                             DWORD& secure_failure) {
  const UrlParts parts = request.url.parts();
  const int port = std::stoi(parts.port);
  if (port == 0) {
    throw HttpError("port 0 cannot be connected to");  // WinHTTP would take it for the default
  }
  // The URL holds its host in ASCII already (an international name through IDNA).
  const InternetHandle connection(WinHttpConnect(session.get(), utf8_to_utf16(parts.host).c_str(),
                                                 static_cast<INTERNET_PORT>(port), 0));
  require(connection != nullptr);
  const InternetHandle handle = open_request(connection.get(), request);
  // The callback notes why a certificate was refused in `secure_failure`.
  require(WinHttpSendRequest(handle.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                             WINHTTP_NO_REQUEST_DATA, 0, 0,
                             reinterpret_cast<DWORD_PTR>(&secure_failure)));
  require(WinHttpReceiveResponse(handle.get(), nullptr));

  ExchangeAnswer answer;
  read_headers(handle.get(), answer);
  DWORD status = 0;
  DWORD size = sizeof status;
  require(WinHttpQueryHeaders(handle.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                              WINHTTP_HEADER_NAME_BY_INDEX, &status, &size,
                              WINHTTP_NO_HEADER_INDEX));
  answer.status = static_cast<long>(status);
  const std::optional<std::wstring> encoding =
      query_header(handle.get(), WINHTTP_QUERY_CONTENT_ENCODING);
  const std::string coding = encoding ? ascii_lower(header_bytes(*encoding)) : std::string();
  const bool encoded = !coding.empty() && coding != "identity";
  if (encoded && !expands_compression) {
    throw HttpError("the answer came compressed (" + coding +
                    ") although none was asked for, and WinHTTP cannot expand it here");
  }
  read_body(handle.get(), request, limits, answer.body);
  if (!encoded) {
    require_announced_length(handle.get(), answer);
  }
  return answer;
}

HttpExchange::HttpExchange(const SessionOptions& options) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.limits = options.limits;
  // The proxy and certificate settings of `options.transport` are left unused here: see
  // transport_capabilities.
  state.session.reset(
      open_with_system_proxy(utf8_to_utf16(options.user_agent), state.fallback_proxy));
  if (!state.session) {
    throw HttpError("WinHTTP could not make a session: " + describe_error(GetLastError()));
  }
  state.expands_compression = configure_session(state.session.get());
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
  DWORD secure_failure = 0;
  try {
    return state_->exchange(request, secure_failure);
  } catch (const CallFailed& failure) {
    std::string message = describe_error(failure.code);
    if (failure.code == ERROR_WINHTTP_SECURE_FAILURE && secure_failure != 0) {
      message += ": " + describe_secure_failure(secure_failure);
    }
    // Which way the system's proxy settings sent the request, WinHTTP does not say.
    throw HttpError(message, category_of(failure.code, false));
  }
}
