/*
 * Makes one folder level; success is judged by whether the folder then exists.
 */
#include "run/folders.hpp"

#include <stdexcept>
#include <system_error>

#include "common/files.hpp"

void create_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  if (std::filesystem::is_directory(folder)) {
    return;
  }
  // No error code, yet no folder: the message still needs a reason.
  if (!ec) {
    ec = std::make_error_code(std::errc::file_exists);
  }
  throw std::runtime_error("cannot create folder " + display_path(folder) + ": " + ec.message());
}
