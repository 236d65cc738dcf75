#include "http/http_exchange.hpp"

#include <gtest/gtest.h>

namespace {

// The fields take_header_line fills, as one text for the table below.
std::string header_fields_of(const std::vector<std::string>& lines) {
  ExchangeAnswer answer;
  for (const std::string& line : lines) {
    take_header_line(line, answer);
  }
  std::string text = "location=" + answer.location.value_or("(none)") +
                     " type=" + answer.content_type + " cookies=";
  for (const std::string& cookie : answer.set_cookies) {
    text += "[" + cookie + "]";
  }
  return text;
}

}  // namespace

TEST(ExchangeHeaders, TakesTheLinesOfTheLastAnswer) {
  struct Case {
    const char* why;
    std::vector<std::string> lines;
    const char* fields;
  };
  const Case cases[] = {
      {"names in any case, values trimmed, line ends dropped",
       {"HTTP/1.1 302 Found\r\n", "location:  /next \r\n", "CONTENT-TYPE:\ttext/html\r\n",
        "set-cookie: a=1\r\n", "Set-Cookie:b=2", "\r\n"},
       "location=/next type=text/html cookies=[a=1][b=2]"},
      {"the first Location, the last Content-Type, every Set-Cookie in order",
       {"Location: /one", "Location: /two", "Content-Type: a/b", "Content-Type: c/d",
        "Set-Cookie: 1", "Set-Cookie: 1"},
       "location=/one type=c/d cookies=[1][1]"},
      {"an interim answer's headers are dropped with it",
       {"HTTP/1.1 100 Continue", "Set-Cookie: early=1", "Location: /early", "", "HTTP/1.1 200 OK",
        "Set-Cookie: late=1"},
       "location=(none) type= cookies=[late=1]"},
      {"a proxy's answer to CONNECT too",
       {"HTTP/1.1 200 Connection established", "Content-Type: proxy/x", "", "HTTP/2 200",
        "content-type: text/plain"},
       "location=(none) type=text/plain cookies="},
      {"lines without a colon and other headers are passed over",
       {"HTTP/1.1 200 OK", "garbage", "X-Set-Cookie: no", "Set-Cookie2: no", "Locations: no"},
       "location=(none) type= cookies="},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(header_fields_of(c.lines), c.fields);
  }
}
