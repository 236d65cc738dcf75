// Retrieval of a video's subtitle track list from the first of the platform's three endpoints
// that gives a usable answer.
#pragma once
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "http/http_session.hpp"
#include "platform/endpoints.hpp"

/// The largest track list read back from a file; a real one is a few hundred bytes.
inline constexpr std::size_t MAX_TRACK_LIST_BYTES = std::size_t{64} << 20;

/// True when a body is the platform's HTML error or login page.
bool is_html_error(std::string_view text);

/// Saves the track list of the video `object_id` to `output_path` in `folder` and prints where
/// (`output_path` as it is); on failure prints the attempts made and returns false, writing
/// nothing. `mid` may be null (absent); when it is empty, the first attachment's `mid` of `marg`
/// is used. Throws HttpError when a request gets no complete response, std::runtime_error when the
/// file cannot be written.
bool download_subtitle(HttpSession& session, const Endpoints& endpoints, const nlohmann::json& marg,
                       const nlohmann::json& object_id, const nlohmann::json* mid,
                       const std::string& course_id, const std::filesystem::path& folder,
                       const std::filesystem::path& output_path);
