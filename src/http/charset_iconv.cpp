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

// The name glibc's iconv knows each encoding by, where it is not the standard's; what it reads
// there is what browsers read, or close (its windows-125x leave undefined the bytes that browsers
// read as C1 controls). Absent for the encodings convert_to_utf8 reads itself.
std::optional<std::string> iconv_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::iso_8859_8_i:  // the same characters as ISO-8859-8, in logical order
      return "ISO-8859-8";
    case Encoding::macintosh:
      return "MACINTOSH";
    case Encoding::windows_874:
      return "CP874";
    case Encoding::windows_1250:
      return "CP1250";
    case Encoding::windows_1251:
      return "CP1251";
    case Encoding::windows_1252:
      return "CP1252";
    case Encoding::windows_1253:
      return "CP1253";
    case Encoding::windows_1254:
      return "CP1254";
    case Encoding::windows_1255:
      return "CP1255";
    case Encoding::windows_1256:
      return "CP1256";
    case Encoding::windows_1257:
      return "CP1257";
    case Encoding::windows_1258:
      return "CP1258";
    case Encoding::x_mac_cyrillic:
      return "MAC-CYRILLIC";
    case Encoding::gbk:  // browsers read GBK's labels with the GB18030 decoder
    case Encoding::gb18030:
      return "GB18030";
    case Encoding::big5:
      return "BIG5-HKSCS";
    case Encoding::shift_jis:  // as browsers read it: Microsoft's code page 932
      return "CP932";
    case Encoding::euc_kr:  // as browsers read it: Microsoft's code page 949 (UHC)
      return "CP949";
    case Encoding::replacement:
    case Encoding::x_user_defined:
      return std::nullopt;
    default:
      return std::string(encoding_name(encoding));
  }
}

// How many bytes an unconvertible unit takes: skipping one byte of UTF-16 would misread the rest.
std::size_t code_unit_size(Encoding encoding) {
  return encoding == Encoding::utf_16be || encoding == Encoding::utf_16le ? 2 : 1;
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

std::optional<std::string> convert_encoding(std::string_view bytes, Encoding encoding,
                                            const ConversionLimits& limits, OnInvalid on_invalid) {
  const std::optional<std::string> name = iconv_name(encoding);
  const std::optional<IconvHandle> handle =
      name ? IconvHandle::open("UTF-8", name->c_str()) : std::optional<IconvHandle>();
  if (!handle) {
    return std::nullopt;
  }
  const std::size_t unit = code_unit_size(encoding);
  // Room for most texts at once: Chinese takes 3 bytes in UTF-8 for 2 of GBK or Big5.
  Output out(bytes.size() + bytes.size() / 2 + 16, limits);
  char* in = const_cast<char*>(bytes.data());  // iconv's prototype; it does not write there
  std::size_t in_left = bytes.size();
  for (;;) {
    char* out_at = out.free_begin();
    std::size_t out_left = out.free_size();
    // With the input used up, the call writes what a stateful charset still holds back (a
    // Vietnamese letter that a tone mark may follow, a Big5-HKSCS one that a second may join).
    const bool flushing = in_left == 0;
    const std::size_t rc = flushing ? iconv(handle->get(), nullptr, nullptr, &out_at, &out_left)
                                    : iconv(handle->get(), &in, &in_left, &out_at, &out_left);
    const int error = errno;
    out.mark_used(out_left);
    if (rc != static_cast<std::size_t>(-1)) {
      if (flushing) {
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

bool system_knows_encoding(Encoding encoding) {
  const std::optional<std::string> name = iconv_name(encoding);
  return name && IconvHandle::open("UTF-8", name->c_str()).has_value();
}
