#include "support/fake_platform.hpp"

#include <httplib.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "platform/endpoints.hpp"

struct FakePlatform::Server {
  std::unique_ptr<httplib::Server> http;
};

// Holds stalled answers until the platform stops, so a stall never outlives its test.
struct StallGate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;

  void wait() {
    wait_for(std::chrono::seconds(60));
  }
  /// Whether the platform is stopping.
  bool wait_for(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> lock(mutex);
    return opened.wait_for(lock, time, [this] { return open; });
  }
  void release() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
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

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const char* value)
    : name_(name) {
  if (const char* previous = std::getenv(name)) {
    previous_ = previous;
  }
  set_variable(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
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
    while (out.empty() && !ended_) {
      const std::size_t feed = std::min(left_, zeros.size());
      left_ -= feed;
      stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
      stream_.avail_in = static_cast<uInt>(feed);
      const int flush = left_ == 0 ? Z_FINISH : Z_NO_FLUSH;
      do {
        char buffer[16384];
        stream_.next_out = reinterpret_cast<Bytef*>(buffer);
        stream_.avail_out = sizeof buffer;
        const int rc = deflate(&stream_, flush);
        if (rc == Z_STREAM_ERROR) {
          throw std::runtime_error("fake platform: zlib failed");
        }
        out.append(buffer, sizeof buffer - stream_.avail_out);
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

}  // namespace

std::string RecordedRequest::param(const std::string& key) const {
  const auto it = params.find(key);
  return it == params.end() ? std::string() : it->second;
}

FakePlatform::FakePlatform(std::optional<TlsFiles> tls)
    : server_(std::make_unique<Server>()), stall_gate_(std::make_shared<StallGate>()) {
  if (tls) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
    server_->http =
        std::make_unique<httplib::SSLServer>(tls->certificate.c_str(), tls->key.c_str());
    scheme_ = "https";
#else
    throw std::runtime_error("fake platform: built without OpenSSL, so without HTTPS");  // MinGW
#endif
  } else {
    server_->http = std::make_unique<httplib::Server>();
  }
  httplib::Server& http = *server_->http;
  // Like a real web server: one connection for a whole run, and no Nagle delay between the
  // header and body writes of an answer.
  http.set_keep_alive_max_count(1000000);
  http.set_tcp_nodelay(true);
  http.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded;
    recorded.host = request.get_header_value("Host");
    recorded.host = recorded.host.substr(0, recorded.host.rfind(':'));
    recorded.path = request.path;
    const std::size_t mark = request.target.find('?');
    recorded.query = mark == std::string::npos ? "" : request.target.substr(mark + 1);
    recorded.params = {request.params.begin(), request.params.end()};
    recorded.cookie = request.get_header_value("Cookie");
    recorded.referer = request.get_header_value("Referer");
    recorded.user_agent = request.get_header_value("User-Agent");
    recorded.remote_port = request.remote_port;
    std::shared_ptr<const Route> answer;
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      requests_.push_back(recorded);
      const auto it = routes_.find(recorded.path);
      if (it != routes_.end()) {
        answer = it->second;
      }
    }
    const Reply reply = answer ? (*answer)(recorded) : Reply{404, "not found", "text/plain"};
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) {
      response.set_header(name, value);
    }
    if (reply.stall) {
      response.set_content_provider(
          reply.body.size() + 1, reply.content_type,
          [gate = stall_gate_](std::size_t, std::size_t, httplib::DataSink&) {
            gate->wait();
            return false;
          });
    } else if (reply.drip) {
      response.set_content_provider(reply.body.size(), reply.content_type,
                                    [body = reply.body, gate = stall_gate_](
                                        std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                      return !gate->wait_for(std::chrono::milliseconds(500)) &&
                                             sink.write(body.data() + offset, 1);
                                    });
    } else if (reply.endless) {
      response.set_content_provider(
          std::size_t{1} << 40, reply.content_type,
          [gate = stall_gate_](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            static const std::string zeros(std::size_t{64} << 10, '\0');
            return offset < (std::size_t{256} << 20) &&
                   !gate->wait_for(std::chrono::milliseconds(0)) &&
                   sink.write(zeros.data(), zeros.size());
          });
    } else if (reply.gzip_bomb != 0) {
      response.set_header("Content-Encoding", "gzip");
      auto gzip = std::make_shared<GzipZeros>(reply.gzip_bomb);
      response.set_chunked_content_provider(reply.content_type,
                                            [gzip](std::size_t, httplib::DataSink& sink) {
                                              const std::string piece = gzip->next();
                                              if (piece.empty()) {
                                                sink.done();
                                                return true;
                                              }
                                              return sink.write(piece.data(), piece.size());
                                            });
    } else if (reply.break_after) {
      response.set_content_provider(
          reply.body.size(), reply.content_type,
          [body = reply.body, cut = *reply.break_after](std::size_t, std::size_t,
                                                        httplib::DataSink& sink) {
            sink.write(body.data(), std::min(cut, body.size()));
            return false;  // closes the connection with the body unfinished
          });
    } else {
      response.set_content(reply.body, reply.content_type);
    }
  });
  port_ = http.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    throw std::runtime_error("fake platform: cannot listen on 127.0.0.1");
  }
  // Bound already: connections wait in the backlog until the thread starts accepting.
  thread_ = std::thread([this] { server_->http->listen_after_bind(); });
  // stop() does nothing before the loop runs, and the destructor's join would then wait forever.
  while (!server_->http->is_running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

FakePlatform::~FakePlatform() {
  stall_gate_->release();
  server_->http->stop();
  thread_.join();
}

std::string FakePlatform::origin() const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_);
}

std::string FakePlatform::url(const std::string& path, const std::string& host) const {
  return scheme_ + "://" + host + ":" + std::to_string(port_) + path;
}

void FakePlatform::route(const std::string& path, Route answer) {
  const std::lock_guard<std::mutex> lock(mutex_);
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
    ports.insert(request.remote_port);
  }
  return ports.size();
}

namespace {

std::string escape_html(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace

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

void route_cards(FakePlatform& platform, std::map<std::string, nlohmann::json> cards) {
  platform.route(CARDS_PATH, [cards = std::move(cards)](const RecordedRequest& request) {
    const auto it = cards.find(request.param("knowledgeid"));
    if (it == cards.end()) {
      return Reply{404, "not found", "text/plain"};
    }
    return Reply{200, cards_page_html(it->second)};
  });
}
