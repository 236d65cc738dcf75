// The HTTP session over WinHTTP, for the Windows build. Redirects, cookies and the Referer are
// handled here, not by WinHTTP, so that they behave as on Linux; TLS is checked against the
// Windows certificate store, as WinHTTP does by default.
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

#include "http/body.hpp"
#include "http/charset.hpp"
#include "http/cookie_jar.hpp"
#include "http/http_session.hpp"
#include "http/url.hpp"
#include "util/text.hpp"
#include "util/utf16.hpp"
#include "util/win32_error.hpp"

namespace {

// As many as curl follows by default and browsers allow.
constexpr int MAX_REDIRECTS = 30;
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

// Bytes beyond ASCII as %XX, as browsers send them in a request line and a Referer.
std::string escape_non_ascii(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      out += '%';
      out += HEX[byte >> 4];
      out += HEX[byte & 0x0F];
    } else {
      out += c;
    }
  }
  return out;
}


// What went wrong, in the words libcurl uses where there are such words (messages and tests share
// them on both platforms), then Windows' code and text.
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
  std::string text;
  for (const Known& known : KNOWN) {
    if (known.code == code) {
      text = std::string(known.text) + " ";
    }
  }
  text += "(WinHTTP error " + std::to_string(code);
  const std::string message = system_message(code, L"winhttp.dll");
  return text + (message.empty() ? ")" : ": " + message + ")");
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

// The proxy for a URL of `scheme`, chosen as curl chooses among its environment variables; empty
// for none.
const std::string& proxy_for(const TransportSettings& transport, const std::string& scheme) {
  const std::string& own = scheme == "https" ? transport.https_proxy : transport.http_proxy;
  return own.empty() ? transport.all_proxy : own;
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

// "%41" as "A": a user name or password written in a URL.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned value = 0;
    if (text[i] == '%' && i + 2 < text.size() &&
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ptr ==
            text.data() + i + 3) {
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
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
    throw HttpError("the proxy " + redact_password(proxy) +
                    " cannot be used: on Windows only http:// proxies are supported");
  }
  const std::size_t colon = rest.rfind(':');
  const std::size_t bracket = rest.rfind(']');
  const bool has_port = colon != std::string_view::npos && colon + 1 < rest.size() &&
                        (bracket == std::string_view::npos || colon > bracket);
  server.server = utf8_to_utf16(url->parts().host + ":" + (has_port ? url->parts().port : "1080"));
  return server;
}

// The host as WinHttpConnect takes it: an international name in its ASCII (punycode) form.
std::wstring connect_host(const std::string& host) {
  const std::wstring wide = utf8_to_utf16(host);
  if (std::all_of(host.begin(), host.end(), [](char c) { return (c & 0x80) == 0; })) {
    return wide;
  }
  const int size = static_cast<int>(wide.size());
  const int length = IdnToAscii(0, wide.data(), size, nullptr, 0);
  std::wstring ascii(static_cast<std::size_t>(length), L'\0');
  if (length == 0 || IdnToAscii(0, wide.data(), size, ascii.data(), length) == 0) {
    throw HttpError("the host name " + host + " cannot be written in ASCII");
  }
  return ascii;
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

}  // namespace

HttpGlobal::HttpGlobal() = default;
HttpGlobal::~HttpGlobal() = default;

struct HttpSession::State {
  InternetHandle session;
  RequestLimits limits;
  std::optional<Url> referer;  // without user name, password and fragment
  CookieJar jar;
  // Whether WinHTTP expands gzip and deflate (Windows 8.1 and later).
  bool expands_compression = false;
  // The user name and password of the settings' proxy for http and for https, answered when the
  // proxy asks for them.
  ProxyServer http_proxy;
  ProxyServer https_proxy;
  // Why the settings' proxies cannot be used; every request fails with it.
  std::string proxy_problem;

  // One answer, read within the session's limits.
  struct Hop {
    DWORD status = 0;
    std::optional<std::string> location;
    std::string content_type;
    std::string body;
    bool too_large = false;
    bool timed_out = false;
    std::uint64_t announced = 0;    // the Content-Length of a body that broke off before it
    std::string unexpanded_coding;  // a Content-Encoding that WinHTTP could not expand
  };
  /// One GET of `target` (no redirect followed) that ends by `deadline`. Throws CallFailed.
  Hop request(const Url& target, std::chrono::steady_clock::time_point deadline,
              DWORD& secure_failure);
};

HttpSession::State::Hop HttpSession::State::request(const Url& target,
                                                    std::chrono::steady_clock::time_point deadline,
                                                    DWORD& secure_failure) {
  using std::chrono::milliseconds;
  const auto left = [&] {
    return std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
  };
  const UrlParts parts = target.parts();
  const int port = std::stoi(parts.port);
  if (port == 0) {
    throw HttpError("port 0 cannot be connected to");  // WinHTTP would take it for the default
  }
  const InternetHandle connection(WinHttpConnect(session.get(), connect_host(parts.host).c_str(),
                                                 static_cast<INTERNET_PORT>(port), 0));
  require(connection != nullptr);
  // The target is sent as it is: our URL has escaped what needs escaping, and bytes beyond ASCII
  // are escaped here as browsers escape them.
  const std::wstring object = utf8_to_utf16(escape_non_ascii(target.request_target()));
  const InternetHandle request(
      WinHttpOpenRequest(connection.get(), L"GET", object.c_str(), nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES,
                         (parts.scheme == "https" ? WINHTTP_FLAG_SECURE : 0) |
                             WINHTTP_FLAG_ESCAPE_DISABLE | WINHTTP_FLAG_ESCAPE_DISABLE_QUERY));
  require(request != nullptr);
  set_option(request.get(), WINHTTP_OPTION_DISABLE_FEATURE,
             WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS);
  // The stall limit bounds name resolution and connecting, each send and each wait for data;
  // none may outlast the request's deadline.
  const int stall = static_cast<int>(milliseconds_of(std::min<milliseconds>(limits.stall, left())));
  require(WinHttpSetTimeouts(request.get(), stall, stall, stall, stall));
  set_option(request.get(), WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, milliseconds_of(left()));

  std::wstring headers;
  if (referer) {
    if (const std::optional<std::string> sent = referer_for(*referer, target)) {
      headers += L"Referer: " + utf8_to_utf16(escape_non_ascii(*sent)) + L"\r\n";
    }
  }
  const CookieTime now =
      std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  if (const std::string cookie = jar.header_for(target, now); !cookie.empty()) {
    headers += L"Cookie: " + utf8_to_utf16(cookie) + L"\r\n";
  }
  if (!headers.empty()) {
    require(WinHttpAddRequestHeaders(request.get(), headers.c_str(),
                                     static_cast<DWORD>(headers.size()),
                                     WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE));
  }
  if (WinHttpSetStatusCallback(request.get(), note_secure_failure,
                               WINHTTP_CALLBACK_FLAG_SECURE_FAILURE,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    throw CallFailed{GetLastError()};
  }
  Hop hop;
  const ProxyServer& proxy = parts.scheme == "https" ? https_proxy : http_proxy;
  for (bool answered_proxy = false;; answered_proxy = true) {
    require(WinHttpSendRequest(request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                               WINHTTP_NO_REQUEST_DATA, 0, 0,
                               reinterpret_cast<DWORD_PTR>(&secure_failure)));
    require(WinHttpReceiveResponse(request.get(), nullptr));
    DWORD size = sizeof hop.status;
    require(WinHttpQueryHeaders(
        request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
        WINHTTP_HEADER_NAME_BY_INDEX, &hop.status, &size, WINHTTP_NO_HEADER_INDEX));
    if (hop.status != HTTP_STATUS_PROXY_AUTH_REQ || proxy.user.empty() || answered_proxy) {
      break;
    }
    // The proxy asks who we are: once, with the name and password its URL holds.
    DWORD schemes = 0;
    DWORD first = 0;
    DWORD auth_target = 0;
    require(WinHttpQueryAuthSchemes(request.get(), &schemes, &first, &auth_target));
    const DWORD scheme = (schemes & WINHTTP_AUTH_SCHEME_NEGOTIATE) != 0
                             ? WINHTTP_AUTH_SCHEME_NEGOTIATE
                         : (schemes & WINHTTP_AUTH_SCHEME_NTLM) != 0   ? WINHTTP_AUTH_SCHEME_NTLM
                         : (schemes & WINHTTP_AUTH_SCHEME_DIGEST) != 0 ? WINHTTP_AUTH_SCHEME_DIGEST
                                                                       : WINHTTP_AUTH_SCHEME_BASIC;
    require(WinHttpSetCredentials(request.get(), WINHTTP_AUTH_TARGET_PROXY, scheme,
                                  proxy.user.c_str(), proxy.password.c_str(), nullptr));
  }
  for (DWORD index = 0;;) {
    const DWORD before = index;
    const std::optional<std::wstring> set_cookie =
        query_header(request.get(), WINHTTP_QUERY_SET_COOKIE, &index);
    if (!set_cookie || index == before) {
      break;
    }
    static_cast<void>(jar.set_from_header(target, header_bytes(*set_cookie), now));
  }
  if (hop.status >= 300 && hop.status < 400) {
    if (const std::optional<std::wstring> location =
            query_header(request.get(), WINHTTP_QUERY_LOCATION)) {
      hop.location = header_bytes(*location);
    }
  }
  if (const std::optional<std::wstring> type =
          query_header(request.get(), WINHTTP_QUERY_CONTENT_TYPE)) {
    hop.content_type = header_bytes(*type);
  }
  const std::optional<std::wstring> encoding =
      query_header(request.get(), WINHTTP_QUERY_CONTENT_ENCODING);
  const std::string coding = encoding ? ascii_lower(header_bytes(*encoding)) : std::string();
  const bool encoded = !coding.empty() && coding != "identity";
  if (encoded && !expands_compression) {
    hop.unexpanded_coding = coding;
    return hop;
  }

  // WinHTTP expands what it reads (the session asked it to): the limit counts what the body
  // expands to. Only what is there is read, so that no read waits for more than one piece.
  std::string buffer;
  for (;;) {
    const milliseconds time_left = left();
    if (time_left.count() <= 0) {
      hop.timed_out = true;
      return hop;
    }
    set_option(request.get(), WINHTTP_OPTION_RECEIVE_TIMEOUT,
               milliseconds_of(std::min<milliseconds>(limits.stall, time_left)));
    DWORD available = 0;
    require(WinHttpQueryDataAvailable(request.get(), &available));
    if (available == 0) {
      break;
    }
    buffer.resize(std::min(available, READ_CHUNK));
    DWORD got = 0;
    require(WinHttpReadData(request.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got));
    if (got == 0) {
      break;
    }
    if (got > limits.max_body_bytes - hop.body.size()) {
      hop.too_large = true;
      return hop;
    }
    // Grows as usual, but never past the limit.
    if (hop.body.size() + got > hop.body.capacity()) {
      hop.body.reserve(std::min(limits.max_body_bytes,
                                std::max(hop.body.size() + got, 2 * hop.body.capacity())));
    }
    hop.body.append(buffer.data(), got);
  }
  // WinHTTP may end a body that the server cut short as if it were whole; an uncompressed body
  // must have the length its header announced (which answers without a body need not have).
  const bool has_body = hop.status >= 200 && hop.status != 204 && hop.status != 304;
  if (const std::optional<std::wstring> length =
          query_header(request.get(), WINHTTP_QUERY_CONTENT_LENGTH);
      length && has_body && !encoded) {
    const std::string digits = header_bytes(*length);
    std::uint64_t announced = 0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), announced);
    if (error == std::errc() && end == digits.data() + digits.size() &&
        announced > hop.body.size()) {
      hop.announced = announced;
    }
  }
  return hop;
}

HttpSession::HttpSession(const SessionOptions& options) : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.limits = options.limits;
  if (std::optional<Url> referer = Url::parse(options.referer); referer && referer->is_http()) {
    state.referer = std::move(referer);
  }
  const std::wstring agent = utf8_to_utf16(options.user_agent);
  const TransportSettings& transport = options.transport;
  if (transport.http_proxy.empty() && transport.https_proxy.empty() &&
      transport.all_proxy.empty() && transport.no_proxy.empty()) {
    state.session.reset(open_with_system_proxy(agent));
  } else {
    // The settings' proxies, chosen as curl chooses: WinHTTP takes them per scheme, and the hosts
    // that no_proxy names go direct.
    std::wstring proxies;
    try {
      const std::string& http = proxy_for(transport, "http");
      const std::string& https = proxy_for(transport, "https");
      state.http_proxy = http.empty() ? ProxyServer{} : parse_proxy(http);
      state.https_proxy = https.empty() ? ProxyServer{} : parse_proxy(https);
      if (http == https) {
        proxies = state.http_proxy.server;
      } else {
        proxies = http.empty() ? L"" : L"http=" + state.http_proxy.server;
        if (!https.empty()) {
          proxies += (proxies.empty() ? L"https=" : L" https=") + state.https_proxy.server;
        }
      }
    } catch (const HttpError& error) {
      state.proxy_problem = error.what();
    }
    const std::wstring bypass = bypass_list(transport.no_proxy);
    state.session.reset(
        proxies.empty()
            ? WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0)
            : WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxies.c_str(),
                          bypass.empty() ? WINHTTP_NO_PROXY_BYPASS : bypass.c_str(), 0));
  }
  if (!state.session) {
    throw HttpError("WinHTTP could not make a session: " + describe_error(GetLastError()));
  }
  HINTERNET session = state.session.get();
  // WinHTTP asks for gzip and deflate and expands them as it reads (Windows 8.1 and later);
  // without that it asks for neither.
  DWORD decompression = WINHTTP_DECOMPRESSION_FLAG_ALL;
  state.expands_compression = WinHttpSetOption(session, WINHTTP_OPTION_DECOMPRESSION,
                                               &decompression, sizeof decompression) != FALSE;
  // TLS 1.2 and 1.3 where Windows has them; else its own choice.
  for (const DWORD protocols : {DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2 | SECURE_PROTOCOL_TLS1_3},
                                DWORD{WINHTTP_FLAG_SECURE_PROTOCOL_TLS1_2}}) {
    DWORD value = protocols;
    if (WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &value, sizeof value)) {
      break;
    }
  }
}

HttpSession::~HttpSession() = default;
HttpSession::HttpSession(HttpSession&&) noexcept = default;
HttpSession& HttpSession::operator=(HttpSession&&) noexcept = default;

void HttpSession::add_cookies(const CookieMap& cookies, const std::vector<CookieTarget>& targets,
                              bool secure) {
  const CookieTime now =
      std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  for (const std::string& line : cookie_jar_lines(cookies, targets, secure)) {
    if (!state_->jar.add_line(line, now)) {
      const std::optional<CookieLine> cookie = parse_cookie_line(line);
      throw HttpError("the cookie jar refused the cookie named '" +
                      (cookie ? cookie->name : std::string()) + "'");
    }
  }
}

std::size_t HttpSession::add_cookie_lines(const std::vector<std::string>& lines) {
  const CookieTime now =
      std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
  return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
    return state_->jar.add_line(line, now);
  }));
}

HttpResponse HttpSession::get(const std::string& url, const QueryMap& query) {
  std::optional<Url> target = Url::parse(url);
  if (!target) {
    throw HttpError("GET " + redact_password(url) + ": malformed or relative URL");
  }
  if (!target->is_http()) {
    throw HttpError("GET " + redact_password(url) + ": only http and https URLs are requested");
  }
  target->append_query(encode_query(query));
  const std::string label = "GET " + redact_password(target->text());

  State& state = *state_;
  const auto deadline = std::chrono::steady_clock::now() + state.limits.total;
  if (!state.proxy_problem.empty()) {
    throw HttpError(label + ": " + state.proxy_problem);
  }
  const std::string timed_out = label + ": Timeout was reached (the request took the whole " +
                                std::to_string(state.limits.total.count()) + " ms)";
  for (int redirects = 0;; ++redirects) {
    if (std::chrono::steady_clock::now() >= deadline) {
      throw HttpError(timed_out);
    }
    DWORD secure_failure = 0;
    State::Hop hop;
    try {
      hop = state.request(*target, deadline, secure_failure);
    } catch (const CallFailed& failure) {
      std::string message = label + ": " + describe_error(failure.code);
      if (failure.code == ERROR_WINHTTP_SECURE_FAILURE && secure_failure != 0) {
        message += ": " + describe_secure_failure(secure_failure);
      }
      throw HttpError(message);
    } catch (const HttpError& error) {
      throw HttpError(label + ": " + error.what());
    } catch (const std::bad_alloc&) {
      throw HttpError(label + ": out of memory for the answer");
    }
    if (hop.too_large) {
      throw HttpError(label + ": the answer is larger than " +
                      size_text(state.limits.max_body_bytes));
    }
    if (hop.timed_out) {
      throw HttpError(timed_out);
    }
    if (!hop.unexpanded_coding.empty()) {
      throw HttpError(label + ": the answer came compressed (" + hop.unexpanded_coding +
                      ") although none was asked for, and WinHTTP cannot expand it here");
    }
    if (hop.announced != 0) {
      throw HttpError(label + ": the answer broke off after " + std::to_string(hop.body.size()) +
                      " of its " + std::to_string(hop.announced) + " bytes");
    }
    if (!hop.location) {
      // Decoding counts against the request's limits: text in a single-byte charset can triple.
      try {
        DecodedBody body = decode_body(std::move(hop.body), hop.content_type,
                                       ConversionLimits{state_->limits.max_body_bytes, deadline});
        return HttpResponse{static_cast<long>(hop.status), std::move(body.text),
                            std::move(body.guessed_charset)};
      } catch (const ConversionTooLarge&) {
        throw HttpError(label + ": the answer is larger than " +
                        size_text(state_->limits.max_body_bytes));
      } catch (const ConversionTimedOut&) {
        throw HttpError(label + ": Timeout was reached (decoding the answer passed the whole " +
                        std::to_string(state_->limits.total.count()) + " ms)");
      }
    }
    if (redirects == MAX_REDIRECTS) {
      throw HttpError(label + ": too many redirects (more than " + std::to_string(MAX_REDIRECTS) +
                      ")");
    }
    std::optional<Url> next = target->resolve(*hop.location);
    if (!next || !next->is_http()) {
      throw HttpError(label + ": redirected to " + redact_password(*hop.location) +
                      ", but only http and https URLs are requested");
    }
    target = std::move(next);
  }
}
