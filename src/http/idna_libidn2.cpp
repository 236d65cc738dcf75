#include <idn2.h>

#include <memory>

#include "http/idna.hpp"

namespace {

struct Idn2Deleter {
  void operator()(char* text) const {
    idn2_free(text);
  }
};

}  // namespace

std::optional<std::string> idna_to_ascii(std::string_view domain) {
  const std::string input(domain);
  char* output = nullptr;
  // Nontransitional, as the URL Standard asks: "ß" stays itself, not "ss".
  const int rc = idn2_to_ascii_8z(input.c_str(), &output, IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL);
  const std::unique_ptr<char, Idn2Deleter> owned(output);
  if (rc != IDN2_OK || !owned) {
    return std::nullopt;
  }
  return std::string(owned.get());
}
