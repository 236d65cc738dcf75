// What each system's list of public suffixes answers, as libpsl answers it, for public_suffix.cpp:
// libpsl on Linux (public_suffix_psl.cpp), the same rules matched alike on Windows
// (public_suffix_rules.cpp).
#pragma once
#include <optional>
#include <string>

/// libpsl's registrable domain of `host`.
std::optional<std::string> listed_registrable_domain(const std::string& host);

/// libpsl's answer whether `domain` is a public suffix.
bool is_listed_public_suffix(const std::string& domain);
