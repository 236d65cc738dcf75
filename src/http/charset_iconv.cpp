#include <iconv.h>

#include <cerrno>
#include <utility>

#include "http/charset.hpp"
#include "util/text.hpp"

namespace {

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

}  // namespace

// For now the loop body.cpp holds; the two are to become one.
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
