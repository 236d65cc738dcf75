// Web archives: a page a browser saved as one file ("网页，单个文件", .mhtml or .mht), MIME
// multipart/related whose first HTML part is the page itself.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "http/charset.hpp"

/// Whether `bytes` start as a web archive does: MIME headers naming a multipart or HTML content
/// type, before any markup.
bool is_web_archive(std::string_view bytes);

/// The page a web archive holds, and the address it was saved from.
struct WebArchivePage {
  std::string html;
  std::string address;  // the page part's Content-Location, else the archive's
                        // Snapshot-Content-Location; empty when it names neither
};

/// The page of the web archive `bytes`: its first text/html part (the whole body when the archive
/// is one HTML part), decoded from quoted-printable or base64 and from its charset (the part's
/// Content-Type, else the page's own meta charset, else UTF-8) to UTF-8, invalid bytes as U+FFFD.
/// Absent when there is no such part. Throws as decode_body past `limits`.
std::optional<WebArchivePage> web_archive_page(std::string_view bytes,
                                               const ConversionLimits& limits);
