// The SRT phase: the subtitle text of every track of every track list in "subtitles", saved
// under "srt".
#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "platform/http_session.hpp"
#include "run/output_names.hpp"

inline constexpr char SRT_FOLDER[] = "srt";

/// The body of a track URL when it answers 200 with text that is not blank; absent otherwise.
/// Throws HttpError when the request gets no complete response.
std::optional<std::string> fetch_srt(const std::string& url, HttpSession& session);

/// Creates "srt" (throws when it cannot), then processes every "*.txt" entry of `subtitles_dir`;
/// every later failure is reported per track or per track list and the phase goes on.
void run_srt_phase(HttpSession& session, const std::filesystem::path& subtitles_dir,
                   WrittenFiles& written);
