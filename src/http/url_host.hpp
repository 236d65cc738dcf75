// The host of a URL of http, https and the other special schemes, read as browsers read it.
#pragma once
#include <optional>
#include <string>
#include <string_view>

/// The host `text` (as written between "//" or the user name and the port) in the form a URL
/// holds it: an IPv6 address in brackets, compressed and in lower case; an IPv4 address in any
/// form browsers read ("0x7f.1", "127.1", "1.2.3.4.") as four decimal numbers; otherwise a
/// name, percent-decoded, mapped and written in ASCII by IDNA. Absent when no browser would take
/// it: an invalid address, a number out of range, a character no host holds, a name IDNA refuses.
std::optional<std::string> parse_host(std::string_view text);
