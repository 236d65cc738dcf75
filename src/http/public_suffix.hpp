// The public-suffix list's answers that cookie scoping needs. Linux asks libpsl's built-in list
// (public_suffix_psl.cpp); Windows matches the same rules, from Debian's publicsuffix package,
// the way libpsl does (public_suffix_rules.cpp).
#pragma once
#include <optional>
#include <string>

/// The registrable domain of `host` (lower case, as in a URL): its public suffix and the label
/// before it, for "mooc1.chaoxing.com" "chaoxing.com". Absent when `host` is itself a public
/// suffix or starts with a dot.
std::optional<std::string> registrable_domain(const std::string& host);

/// Whether `domain` is a public suffix: one of the list's rules, a name a wildcard rule covers and
/// no exception takes back, or a single label (the list's implicit rule "*").
bool is_public_suffix(const std::string& domain);
