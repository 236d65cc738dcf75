#include <iconv.h>

#include <algorithm>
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
    if (cd == INVALID) {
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

// How many bytes an unconvertible unit takes: skipping one byte of UTF-16 would misread the rest.
std::size_t code_unit_size(const std::string& charset) {
  const std::string name = ascii_lower(charset);
  if (name.starts_with("utf-16") || name.starts_with("utf16") || name.starts_with("ucs-2") ||
      name.starts_with("ucs2")) {
    return 2;
  }
  if (name.starts_with("utf-32") || name.starts_with("utf32") || name.starts_with("ucs-4") ||
      name.starts_with("ucs4")) {
    return 4;
  }
  return 1;
}

// The output of one conversion: one buffer grown geometrically and never past the limit, so the
// work stays linear however often iconv stops.
class Output {
 public:
  Output(std::size_t expected, const ConversionLimits& limits) : limits_(limits) {
    text_.resize(std::min(limits_.max_output_bytes, expected));
  }

  char* free_begin() {
    return text_.data() + used_;
  }
  std::size_t free_size() const {
    return text_.size() - used_;
  }
  void mark_used(std::size_t free_left) {
    used_ = text_.size() - free_left;
  }

  /// Makes room for more than fits now, at least `bytes`.
  void grow(std::size_t bytes) {
    const std::size_t limit = limits_.max_output_bytes;
    if (bytes > limit - used_) {
      throw ConversionTooLarge("the text is larger than " + std::to_string(limit) + " bytes");
    }
    const std::size_t doubled = text_.size() > limit / 2 ? limit : 2 * text_.size();
    text_.resize(std::max({doubled, used_ + bytes, std::size_t{64}}));
    if (text_.size() > limit) {
      text_.resize(limit);
    }
  }

  void append(std::string_view bytes) {
    if (bytes.size() > free_size()) {
      grow(bytes.size());
    }
    std::copy(bytes.begin(), bytes.end(), free_begin());
    used_ += bytes.size();
  }

  void check_deadline() const {
    if (std::chrono::steady_clock::now() > limits_.deadline) {
      throw ConversionTimedOut("the conversion to UTF-8 passed its deadline");
    }
  }

  std::string take() && {
    text_.resize(used_);
    return std::move(text_);
  }

 private:
  ConversionLimits limits_;
  std::string text_;
  std::size_t used_ = 0;
};

}  // namespace

std::optional<std::string> convert_to_utf8(std::string_view bytes, const std::string& charset,
                                           const ConversionLimits& limits, OnInvalid on_invalid) {
  const std::optional<IconvHandle> handle = IconvHandle::open("UTF-8", charset.c_str());
  if (!handle) {
    return std::nullopt;
  }
  const std::size_t unit = code_unit_size(charset);
  // Room for most texts at once: Chinese takes 3 bytes in UTF-8 for 2 of GBK or Big5.
  Output out(bytes.size() + bytes.size() / 2 + 16, limits);
  char* in = const_cast<char*>(bytes.data());  // iconv's prototype; it does not write there
  std::size_t in_left = bytes.size();
  for (;;) {
    char* out_at = out.free_begin();
    std::size_t out_left = out.free_size();
    // With the input used up, the call writes what a stateful charset still holds back.
    const std::size_t rc = in_left > 0 ? iconv(handle->get(), &in, &in_left, &out_at, &out_left)
                                       : iconv(handle->get(), nullptr, nullptr, &out_at, &out_left);
    const int error = errno;
    out.mark_used(out_left);
    if (rc != static_cast<std::size_t>(-1)) {
      if (in_left == 0) {
        break;
      }
      continue;
    }
    out.check_deadline();
    if (error == E2BIG) {
      out.grow(out.free_size() + 1);
    } else if (on_invalid == OnInvalid::refuse) {
      return std::nullopt;
    } else if (error == EINVAL) {
      out.append(REPLACEMENT_CHARACTER);  // a sequence cut off at the end
      in_left = 0;
    } else {
      out.append(REPLACEMENT_CHARACTER);
      const std::size_t skipped = std::min(unit, in_left);
      in += skipped;
      in_left -= skipped;
    }
  }
  return std::move(out).take();
}

bool knows_charset(const std::string& charset) {
  return IconvHandle::open("UTF-8", charset.c_str()).has_value();
}
