#include "http/body.hpp"

#include <iconv.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

#include "util/text.hpp"

namespace {

std::string charset_of(const std::string& content_type) {
  const std::string lower = ascii_lower(content_type);
  const std::size_t at = lower.find("charset=");
  if (at == std::string::npos) {
    return {};
  }
  std::string charset = content_type.substr(at + 8);
  const std::size_t end = charset.find_first_of(";, \t");
  charset = charset.substr(0, end);
  if (charset.size() >= 2 && (charset.front() == '"' || charset.front() == '\'')) {
    charset = charset.substr(1, charset.size() - 2);
  }
  return charset;
}

bool is_utf8_name(const std::string& charset) {
  const std::string lower = ascii_lower(charset);
  return lower.empty() || lower == "utf-8" || lower == "utf8";
}

// The one owner of an iconv conversion descriptor.
class IconvHandle {
 public:
  /// Absent when iconv does not know the charset.
  static std::optional<IconvHandle> open(const char* to, const char* from) {
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      return std::nullopt;
    }
    return IconvHandle(cd);
  }
  IconvHandle(IconvHandle&& other) noexcept : cd_(std::exchange(other.cd_, INVALID)) {}
  IconvHandle& operator=(IconvHandle&& other) noexcept {
    std::swap(cd_, other.cd_);
    return *this;
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  ~IconvHandle() {
    if (cd_ != INVALID) {
      iconv_close(cd_);
    }
  }
  iconv_t get() const {
    return cd_;
  }

 private:
  static inline const iconv_t INVALID = reinterpret_cast<iconv_t>(-1);
  explicit IconvHandle(iconv_t cd) : cd_(cd) {}
  iconv_t cd_;
};

// Converts with iconv, putting U+FFFD for each byte it cannot convert; absent when iconv does not
// know the charset.
std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset) {
  const std::optional<IconvHandle> handle = IconvHandle::open("UTF-8", charset.c_str());
  if (!handle) {
    return std::nullopt;
  }
  std::string out;
  out.resize(bytes.size() * 2 + 16);
  char* in_ptr = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t written = 0;
  while (in_left > 0) {
    char* out_ptr = out.data() + written;
    std::size_t out_left = out.size() - written;
    const std::size_t rc = iconv(handle->get(), &in_ptr, &in_left, &out_ptr, &out_left);
    written = out.size() - out_left;
    if (rc != static_cast<std::size_t>(-1)) {
      break;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    out.resize(written);
    append_utf8(out, 0xFFFD);
    written = out.size();
    out.resize(written + in_left * 2 + 16);
    if (errno == EINVAL) {
      break;  // a sequence cut off at the end
    }
    ++in_ptr;
    --in_left;
  }
  out.resize(written);
  return out;
}

}  // namespace

std::string decode_body(std::string bytes, const std::string& content_type) {
  const std::string_view view(bytes);
  if (view.starts_with("\xEF\xBB\xBF")) {
    return replace_invalid_utf8(view.substr(3));
  }
  if (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF")) {
    const char* charset = view.starts_with("\xFF\xFE") ? "UTF-16LE" : "UTF-16BE";
    return convert_to_utf8(view.substr(2), charset).value_or(std::string());
  }
  const std::string charset = charset_of(content_type);
  if (!is_utf8_name(charset)) {
    if (std::optional<std::string> text = convert_to_utf8(view, charset)) {
      return replace_invalid_utf8(*text);
    }
  }
  if (is_valid_utf8(view)) {
    return bytes;
  }
  return replace_invalid_utf8(view);
}
