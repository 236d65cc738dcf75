/*
 * Answers HTTP requests on the loopback interface from a table of routes, records each request for
 * the tests to read, and can misbehave on demand. The server calls answer(), which parses and
 * records the request, looks up its route by decoded path, asks it for a Reply and writes that in
 * the way its flags call for. Requests and routes are shared with the test's thread under one
 * mutex. A gate shared by the slow answers lets the destructor cut them short. Helpers at the end
 * build course and cards pages.
 */
#include "support/fake_platform.hpp"

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "http/query.hpp"
#include "platform/endpoints.hpp"
#include "transcript/course_html.hpp"
#include "util/text.hpp"

// Holds stalled answers until the platform stops, so a stall never outlives its test.
struct StallGate {
  // Guards `open`, which goes from false to true once and never back.
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;

  void wait() {
    // The cap ends a stall after a minute even if nobody opens the gate.
    wait_for(std::chrono::seconds(60));
  }
  /// Whether the platform is stopping.
  bool wait_for(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate makes a gate opened before the wait return at once, and a spurious wake-up go
    // back to waiting. False means the time ran out with the gate still shut.
    return opened.wait_for(lock, time, [this] { return open; });
  }
  void release() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      // Set under the mutex, so a waiter cannot check `open`, miss the change and then sleep
      // through the notification.
      open = true;
    }
    opened.notify_all();
  }
};

namespace {

// Windows has no setenv; an empty value there removes the variable.
void set_variable(const char* name, const char* value) {
#ifdef _WIN32
  _putenv_s(name, value);
#else
  setenv(name, value, 1);
#endif
}

void unset_variable(const char* name) {
#ifdef _WIN32
  _putenv_s(name, "");
#else
  unsetenv(name);
#endif
}

}  // namespace

// The earlier value is copied before the change, since the pointer from getenv need not survive
// it. Two scopes on the same variable must end in reverse order, or the wrong value is left
// behind.
ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const char* value)
    : name_(name) {
  if (const char* previous = std::getenv(name)) {
    previous_ = previous;
  }
  set_variable(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
  // A variable that was not set before is removed again, not left empty.
  if (previous_) {
    set_variable(name_.c_str(), previous_->c_str());
  } else {
    unset_variable(name_.c_str());
  }
}

namespace {

// Gzip of a run of zero bytes, made piece by piece.
class GzipZeros {
 public:
  explicit GzipZeros(std::size_t size) : left_(size) {
    // Window bits of 15 plus 16 tell zlib to write a gzip header and trailer instead of zlib's
    // own.
    if (deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      throw std::runtime_error("fake platform: zlib cannot deflate");
    }
  }
  ~GzipZeros() {
    deflateEnd(&stream_);
  }
  GzipZeros(const GzipZeros&) = delete;
  GzipZeros& operator=(const GzipZeros&) = delete;

  /// The next piece of the stream; empty once it has ended.
  std::string next() {
    static const std::string zeros(std::size_t{1} << 20, '\0');
    std::string out;
    // deflate may swallow a whole mebibyte of zeros and keep the output to itself, so feeding goes
    // on until bytes appear or the stream ends. The caller relies on this: an empty piece means
    // the end and nothing else.
    while (out.empty() && !ended_) {
      const std::size_t feed = std::min(left_, zeros.size());
      left_ -= feed;
      stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      stream_.avail_in = static_cast<uInt>(feed);
      // The last feed also finishes the stream. For 2.5 MiB the feeds are 1, 1 and 0.5 MiB, and
      // only the third passes Z_FINISH.
      const int flush = left_ == 0 ? Z_FINISH : Z_NO_FLUSH;
      do {
        char buffer[16384];
        stream_.next_out = reinterpret_cast<Bytef*>(buffer);
        stream_.avail_out = sizeof buffer;
        const int rc = deflate(&stream_, flush);
        // Z_BUF_ERROR is let through: it only says that no progress was possible, as when the
        // previous call had filled the buffer exactly.
        if (rc == Z_STREAM_ERROR) {
          throw std::runtime_error("fake platform: zlib failed");
        }
        out.append(buffer, sizeof buffer - stream_.avail_out);
        // A full buffer means more output may be waiting, so the loop calls again. Space left over
        // means the input is used up, which is enough except when finishing, where only
        // Z_STREAM_END will do.
        ended_ = rc == Z_STREAM_END;
      } while (stream_.avail_out == 0 || (flush == Z_FINISH && !ended_));
    }
    return out;
  }

 private:
  z_stream stream_{};
  std::size_t left_;
  bool ended_ = false;
};

// `bytes` compressed whole as gzip.
std::string gzip_of(const std::string& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) !=
      Z_OK) {
    throw std::runtime_error("fake platform: zlib cannot deflate");
  }
  // deflateBound gives room for the worst case, so a single call with Z_FINISH can complete; the
  // string is cut to the real size afterwards.
  std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  // Freed before the result is checked, so the throw below leaks nothing.
  deflateEnd(&stream);
  if (rc != Z_STREAM_END) {
    throw std::runtime_error("fake platform: zlib failed");
  }
  return out;
}

// The types a web server compresses: text, and the text formats of applications.
bool is_compressible(const std::string& content_type) {
  // Parameters are cut off first: "application/json;charset=UTF-8" is compared as
  // "application/json".
  const std::string type = ascii_lower(content_type.substr(0, content_type.find(';')));
  return type.starts_with("text/") || type == "application/json" ||
         type == "application/javascript" || type == "application/xml";
}

// The line before each chunk gives its length in hexadecimal: 16384 becomes "4000". Twenty
// characters are ample for the 16 digits of a 64-bit size.
std::string chunk_size(std::size_t size) {
  char digits[20];
  const auto end = std::to_chars(digits, digits + sizeof digits, size, 16).ptr;
  return std::string(digits, end) + "\r\n";
}

// Taking the minimum with the size turns "not found" into "up to the end". So "a=1&&b" gives a
// with "1" and b with an empty value, and the empty pair between is skipped. Repeated keys are all
// kept.
std::multimap<std::string, std::string> query_params(std::string_view query) {
  std::multimap<std::string, std::string> params;
  while (!query.empty()) {
    const std::size_t end = std::min(query.find('&'), query.size());
    const std::string_view pair = query.substr(0, end);
    query.remove_prefix(std::min(end + 1, query.size()));
    const std::size_t equals = std::min(pair.find('='), pair.size());
    if (!pair.empty()) {
      params.emplace(form_url_decode(pair.substr(0, equals)),
                     form_url_decode(pair.substr(std::min(equals + 1, pair.size()))));
    }
  }
  return params;
}

}  // namespace

std::string RecordedRequest::param(const std::string& key) const {
  const auto it = params.find(key);
  // An absent key and one with an empty value look the same to the caller.
  return it == params.end() ? std::string() : it->second;
}

FakePlatform::FakePlatform(std::optional<TlsFiles> tls)
    : scheme_(tls ? "https" : "http"), stall_gate_(std::make_shared<StallGate>()) {
  // Created after the gate, because answer() may use the gate as soon as a request comes in.
  server_ = std::make_unique<LoopbackServer>(
      [this](const ReceivedRequest& request, ServerConnection& connection) {
        return answer(request, connection);
      },
      tls);
  port_ = server_->port();
}

FakePlatform::~FakePlatform() {
  // Opened before the server goes, so that answers waiting at the gate return instead of sitting
  // out their time.
  stall_gate_->release();
  server_.reset();
}

bool FakePlatform::answer(const ReceivedRequest& received, ServerConnection& connection) {
  RecordedRequest recorded;
  recorded.host = received.header("Host");
  // The port follows the last colon, unless that is inside an IPv6 address's brackets.
  const std::size_t colon = recorded.host.rfind(':');
  const std::size_t bracket = recorded.host.rfind(']');
  if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
    recorded.host.erase(colon);
  }
  std::string_view target = received.target;
  if (const std::size_t scheme = target.find("://"); scheme != std::string_view::npos) {
    // Sent to a proxy: the whole URL.
    target.remove_prefix(std::min(target.find('/', scheme + 3), target.size()));
  }
  recorded.target = target;
  const std::size_t mark = std::min(target.find('?'), target.size());
  // Routes are looked up by the decoded path, so they must be registered in decoded form. The
  // query is recorded raw, and its parameters are decoded one by one.
  recorded.path = percent_decode(target.substr(0, mark));
  recorded.query = target.substr(std::min(mark + 1, target.size()));
  recorded.params = query_params(recorded.query);
  recorded.cookie = received.header("Cookie");
  recorded.referer = received.header("Referer");
  recorded.user_agent = received.header("User-Agent");
  recorded.remote_port = received.remote_port;
  std::shared_ptr<const Route> route;
  {
    // The lock covers only the recording and the lookup. The route runs outside it, so a slow one
    // holds up nobody and it may call the platform itself; the shared pointer keeps it alive if it
    // is replaced meanwhile.
    const std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(recorded);
    const auto it = routes_.find(recorded.path);
    if (it != routes_.end()) {
      route = it->second;
    }
  }
  const Reply reply = route ? (*route)(recorded) : Reply{404, "not found", "text/plain"};
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Answer\r\n";
  for (const auto& [name, value] : reply.headers) {
    head += name + ": " + value + "\r\n";
  }
  head += "Content-Type: " + reply.content_type + "\r\n";
  const auto with_length = [&](std::size_t length) {
    return head + "Content-Length: " + std::to_string(length) + "\r\n\r\n";
  };
  // The flags are tried in this order and the first one set wins; the compression further down
  // applies only to a reply with none of them. The length announced here is one more than the
  // body, so the client waits for a byte that never comes.
  if (reply.stall) {
    connection.write(with_length(reply.body.size() + 1) + reply.body);
    stall_gate_->wait();
    return false;
  }
  if (reply.drip) {
    if (!connection.write(with_length(reply.body.size()))) {
      return false;
    }
    for (const char byte : reply.body) {
      // Half a second passes before each byte, so a body of 10 bytes takes 5 seconds. The pause is
      // spent at the gate, which ends it early when the platform stops.
      if (stall_gate_->wait_for(std::chrono::milliseconds(500)) ||
          !connection.write(std::string_view(&byte, 1))) {
        return false;
      }
    }
    return true;
  }
  if (reply.endless) {
    static const std::string zeros(std::size_t{64} << 10, '\0');
    // Announces 1 TiB but gives up after 256 MiB, 4096 writes of 64 KiB, so a client that never
    // stops reading cannot keep the test going. The wait of zero only asks whether the platform is
    // stopping.
    bool going = connection.write(with_length(std::size_t{1} << 40));
    for (std::size_t sent = 0; going && sent < (std::size_t{256} << 20); sent += zeros.size()) {
      going = !stall_gate_->wait_for(std::chrono::milliseconds(0)) && connection.write(zeros);
    }
    return false;
  }
  if (reply.gzip_bomb != 0) {
    // Sent in chunks because the compressed size is not known beforehand. A chunk of size 0 ends
    // the body, so no empty piece may be written before the end.
    if (!connection.write(head + "Content-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n")) {
      return false;
    }
    GzipZeros gzip(reply.gzip_bomb);
    for (std::string piece = gzip.next(); !piece.empty(); piece = gzip.next()) {
      if (!connection.write(chunk_size(piece.size()) + piece + "\r\n")) {
        return false;
      }
    }
    return connection.write("0\r\n\r\n");
  }
  if (reply.break_after) {
    // With a body of 10 bytes and a break after 4, the head promises 10 and 4 are sent.
    connection.write(with_length(reply.body.size()) +
                     reply.body.substr(0, std::min(*reply.break_after, reply.body.size())));
    return false;  // closes the connection with the body unfinished
  }
  // Like a real web server, text goes compressed to a client that takes it.
  if (!reply.body.empty() && is_compressible(reply.content_type) &&
      received.header("Accept-Encoding").find("gzip") != std::string::npos) {
    const std::string compressed = gzip_of(reply.body);
    return connection.write(head + "Content-Encoding: gzip\r\nContent-Length: " +
                            std::to_string(compressed.size()) + "\r\n\r\n" + compressed);
  }
  return connection.write(with_length(reply.body.size()) + reply.body);
}

std::string FakePlatform::origin() const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakePlatform::url(const std::string& path, const std::string& host) const {
  return scheme_ + "://" + host + ":" + std::to_string(port_) + path;
}

void FakePlatform::route(const std::string& path, Route answer) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Replaces an earlier route for the same path; an answer already under way finishes with the old
  // one.
  routes_[path] = std::make_shared<const Route>(std::move(answer));
}

void FakePlatform::route(const std::string& path, Reply reply) {
  route(path, [reply](const RecordedRequest&) { return reply; });
}

std::vector<RecordedRequest> FakePlatform::requests() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> FakePlatform::requests_to(const std::string& path) const {
  std::vector<RecordedRequest> matching;
  // requests() returns a copy, so moving out of its elements leaves the record intact.
  for (RecordedRequest& request : requests()) {
    if (request.path == path) {
      matching.push_back(std::move(request));
    }
  }
  return matching;
}

std::size_t FakePlatform::connections() const {
  std::set<int> ports;
  for (const RecordedRequest& request : requests()) {
    // Requests over one kept-open connection share the client's port, so distinct ports stand for
    // connections. A connection that never sent a request is not counted.
    ports.insert(request.remote_port);
  }
  return ports.size();
}

std::string course_page_html(const std::vector<std::pair<std::string, std::string>>& lessons) {
  std::string html =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>学习页面</title></head><body>\n"
      "<div class=\"posCatalog_select firstLayer\"><span class=\"posCatalog_title\">第一章</span>"
      "</div>\n";
  for (const auto& [knowledge_id, title] : lessons) {
    html += "<div class=\"posCatalog_select\"><span class=\"posCatalog_name\" title=\"" +
            escape_html(title) + "\" onclick=\"getTeacherAjax('265608653','151187867','" +
            knowledge_id + "');\"><em class=\"posCatalog_sbar\"></em> " + escape_html(title) +
            "</span></div>\n";
  }
  return html + "</body></html>\n";
}

std::string cards_page_html(const nlohmann::json& marg) {
  return "<!DOCTYPE html><html><head><script>\nwindow.AttachmentSetting = {};\n"
         "try {\n  mArg = " +
         marg.dump() + ";\n} catch (e) {}\n</script></head><body></body></html>";
}

std::string repeated(std::string_view head, std::string_view piece, std::string_view tail,
                     std::size_t bytes) {
  std::string text;
  text.reserve(bytes);
  text += head;
  // Adds pieces while the tail still fits. With a head of 2, a piece of 3, a tail of 1 and 10
  // bytes, two pieces go in and the result has 9. `piece` must not be empty, or the loop would not
  // end; a head and tail longer than `bytes` are written whole all the same.
  while (text.size() + piece.size() + tail.size() <= bytes) {
    text += piece;
  }
  return text += tail;
}

void route_cards(FakePlatform& platform, std::map<std::string, nlohmann::json> cards) {
  // The route owns the cards, so the caller's map may go. A lesson id without an entry answers
  // 404.
  platform.route(CARDS_PATH, [cards = std::move(cards)](const RecordedRequest& request) {
    const auto it = cards.find(request.param("knowledgeid"));
    if (it == cards.end()) {
      return Reply{404, "not found", "text/plain"};
    }
    return Reply{200, cards_page_html(it->second)};
  });
}
