#include <algorithm>
#include <iterator>
#include <string_view>

#include "http/public_suffix_detail.hpp"

namespace {

// What a name in the table stands for; one name may carry several.
constexpr unsigned RULE = 1;       // "example.com"
constexpr unsigned WILDCARD = 2;   // "*.example.com" (the name is "example.com")
constexpr unsigned EXCEPTION = 4;  // "!www.example.com"

struct PublicSuffixRule {
  std::string_view name;
  unsigned kinds;
};

// Made at build time by tools/make_public_suffix_table from Debian's publicsuffix package: sorted
// by name, each rule with a non-ASCII label also in its punycode form, as libpsl keeps them.
#include "public_suffix_table.inc"

unsigned rule_kinds(std::string_view name) {
  const auto found = std::lower_bound(
      std::begin(PUBLIC_SUFFIX_RULES), std::end(PUBLIC_SUFFIX_RULES), name,
      [](const PublicSuffixRule& rule, std::string_view key) { return rule.name < key; });
  return found != std::end(PUBLIC_SUFFIX_RULES) && found->name == name ? found->kinds : 0;
}

// libpsl's test: the name itself is a rule (an exception says no), or its parent is the name of
// a wildcard rule; a single label is public by the implicit "*", and so, as libpsl has it, is a
// single label with a dot after it ("com."), while names under it are not ("example.com.").
bool is_public(std::string_view domain) {
  if (domain.starts_with('.')) {
    domain.remove_prefix(1);
  }
  const std::size_t dot = domain.find('.');
  if (dot == std::string_view::npos || dot + 1 == domain.size()) {
    return true;
  }
  if (const unsigned kinds = rule_kinds(domain)) {
    return (kinds & EXCEPTION) == 0;
  }
  return (rule_kinds(domain.substr(dot + 1)) & WILDCARD) != 0;
}

}  // namespace

std::optional<std::string> listed_registrable_domain(const std::string& host) {
  if (host.starts_with('.')) {
    return std::nullopt;
  }
  // From the left, as libpsl goes, so that a rule under a name that is no rule still counts.
  std::optional<std::string> registrable;
  std::string_view domain = host;
  while (!is_public(domain)) {
    const std::size_t dot = domain.find('.');
    registrable = std::string(domain);
    domain.remove_prefix(dot + 1);
  }
  return registrable;
}

bool is_listed_public_suffix(const std::string& domain) {
  return is_public(domain);
}
