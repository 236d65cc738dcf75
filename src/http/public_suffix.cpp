#include "http/public_suffix.hpp"

#include "http/public_suffix_detail.hpp"

namespace {

// libpsl takes "github.io." for a name under a suffix, not the suffix written with the dot that
// makes it fully qualified, and "a.co.uk." for a name under "co.uk.": the list's names are
// compared without that dot.
bool is_fully_qualified(const std::string& name) {
  return name.size() > 1 && name.ends_with('.') && !name.ends_with("..");
}

}  // namespace

std::optional<std::string> registrable_domain(const std::string& host) {
  if (!is_fully_qualified(host)) {
    return listed_registrable_domain(host);
  }
  std::optional<std::string> registrable =
      listed_registrable_domain(host.substr(0, host.size() - 1));
  if (registrable) {
    *registrable += '.';
  }
  return registrable;
}

bool is_public_suffix(const std::string& domain) {
  return is_listed_public_suffix(is_fully_qualified(domain) ? domain.substr(0, domain.size() - 1)
                                                            : domain);
}
