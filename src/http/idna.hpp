// A Unicode host name in the ASCII form DNS and the request carry (UTS 46 ToASCII, as browsers
// apply it). One implementation per platform behind this header: libidn2 on Linux
// (idna_libidn2.cpp), Windows' own IdnToAscii on Windows (idna_win.cpp).
#pragma once
#include <optional>
#include <string>
#include <string_view>

/// `domain` (valid UTF-8) mapped and written in ASCII ("Bücher.example" is
/// "xn--bcher-kva.example"); absent when IDNA refuses it.
std::optional<std::string> idna_to_ascii(std::string_view domain);
