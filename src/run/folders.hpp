// The output folders of a run.
#pragma once
#include <filesystem>

/// Creates `folder` when missing; an existing folder is used as it is. Throws std::runtime_error
/// naming the folder when it cannot be made (a file of that name among the reasons).
void create_folder(const std::filesystem::path& folder);
