// A folder of the fuzz targets' own under the temporary folder, for the readers that take a path.
// The fuzzer may end without running exit handlers, so the folder has a fixed name per target and
// is emptied when a run starts instead of removed when it ends.
#pragma once
#include <filesystem>
#include <string>

inline const std::filesystem::path& scratch_folder(const std::string& target) {
  static const std::filesystem::path folder = [&target] {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("coursesubs-fuzz-" + target);
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}
