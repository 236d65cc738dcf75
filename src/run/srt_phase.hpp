// The SRT phase: the subtitle text of every track of every track list in "subtitles", saved under
// "srt".
#pragma once
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/subtitles.hpp"
#include "platform/track_list.hpp"
#include "run/phase_context.hpp"

/// The track list in `file` (parse_track_list). Throws FileError when the file cannot be read or
/// is not UTF-8, TrackListError when it holds no track list.
TrackList read_track_list(const std::filesystem::path& file);

/// Whether `bytes`, a file's content, hold what read_track_list reads: the one rule for a track
/// list an earlier run left.
bool holds_track_list(std::string_view bytes);

/// Fetches a track URL's text, or gives absent for an unusable answer; may throw HttpError.
using TrackFetcher = std::function<std::optional<SubtitleText>(const std::string& url)>;

/// Saves the text of each track that `track_list` names into "srt" in the course folder and
/// prints each save and each unusable answer, and after a save a warning that names the charset
/// its text was guessed to be in. Throws on the first failure that abandons the rest
/// of the list: FileError (a text that cannot be put in place among them), TrackListError,
/// HttpError. With `skip_existing`, a track whose file holds its text (as
/// keep_earlier_file says) is not fetched but kept.
void process_track_list(const std::filesystem::path& track_list, const TrackFetcher& fetch,
                        PhaseContext& context);

/// Creates "srt" in the course folder (throws when it cannot), then processes every entry of its
/// "subtitles" whose name ends in ".txt" (in any letter case; folders too), in name order: a list
/// this run or an earlier one saved, or one put there by hand. The course index decides only what
/// --skip-existing keeps: the texts of a list it does not know are fetched and recorded unchecked.
/// Every later failure of one track list is reported for that list and the phase goes on. The
/// course index is written as texts are saved (CourseIndex::save_when_due) and once more at the
/// end.
void run_srt_phase(PhaseContext& context);
