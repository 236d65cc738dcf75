// The public-suffix list's answers that cookie scoping needs, a name with a trailing dot taken as
// the same name without it. Linux asks libpsl's built-in list (public_suffix_psl.cpp); Windows
// matches the same rules, from Debian's publicsuffix package, the way libpsl does
// (public_suffix_rules.cpp).
#pragma once
#include <optional>
#include <string>

/// The registrable domain of `host` (lower case, as in a URL): its public suffix and the label
/// before it, for "mooc1.chaoxing.com" "chaoxing.com". Absent when `host` is itself a public
/// suffix or starts with a dot. A trailing dot stays: "a.github.io." gives "a.github.io.".
std::optional<std::string> registrable_domain(const std::string& host);

/// Whether `domain` is a public suffix: one of the list's rules, a name a wildcard rule covers and
/// no exception takes back, or a single label (the list's implicit rule "*"); "github.io." too.
bool is_public_suffix(const std::string& domain);
