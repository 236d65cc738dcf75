// The SRT phase: the subtitle text of every track of every track list in "subtitles", saved
// under "srt".
#pragma once
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "http/http_session.hpp"
#include "run/output_names.hpp"
#include "run/phase_context.hpp"

/// The body of a track URL when it answers 200 with text that is not blank; absent otherwise.
/// Throws HttpError when the request gets no complete response.
std::optional<std::string> fetch_srt(const std::string& url, HttpSession& session);

/// Fetches a track URL's text, or gives absent for an unusable answer; may throw.
using TrackFetcher = std::function<std::optional<std::string>(const std::string& url)>;

/// Saves the text of each track that `track_list` names into "srt" in `folder` and prints each
/// save and each unusable answer. Throws on the first failure that abandons the rest of the list
/// (the file cannot be read or is not UTF-8 or JSON, a value of the wrong kind, a failed request, a
/// file that cannot be written). With `skip_existing`, a track whose file is already there and not
/// empty is not fetched but kept (and named as saved). Counts into `progress` when given.
void process_track_list(const std::filesystem::path& track_list, const TrackFetcher& fetch,
                        const std::filesystem::path& folder, OutputNames& names,
                        bool skip_existing = false, Progress* progress = nullptr);

/// Creates "srt" in the course folder (throws when it cannot), then processes every "*.txt" entry
/// of its "subtitles"; every later failure is reported per track or per track list and the phase
/// goes on.
void run_srt_phase(PhaseContext& context);
