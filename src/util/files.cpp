#include "util/files.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "util/files_detail.hpp"
#include "util/pending_files.hpp"
#include "util/text.hpp"

namespace {

// Temporary files are named ".coursesubs-{pid}-{n}.tmp": short whatever the final name (which may
// itself take the 255 bytes a name can have), never "*.txt" (the SRT phase reads those), and the
// pid tells a file a killed run left from one a running program is writing.
constexpr std::string_view TEMPORARY_PREFIX = ".coursesubs-";
constexpr std::string_view TEMPORARY_SUFFIX = ".tmp";
constexpr std::chrono::hours MAX_TEMPORARY_FILE_AGE{1};

// The pid in the name of one of write_text_file's temporary files; absent for any other name.
std::optional<std::uint64_t> temporary_file_writer(std::string_view name) {
  if (!name.starts_with(TEMPORARY_PREFIX) || !name.ends_with(TEMPORARY_SUFFIX)) {
    return std::nullopt;
  }
  name.remove_prefix(TEMPORARY_PREFIX.size());
  name.remove_suffix(TEMPORARY_SUFFIX.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos) {
    return std::nullopt;
  }
  const auto is_number = [](std::string_view text, auto& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
  };
  std::uint64_t pid = 0;
  std::uint64_t count = 0;
  if (!is_number(name.substr(0, dash), pid) || !is_number(name.substr(dash + 1), count)) {
    return std::nullopt;
  }
  return pid;
}

// A new name for one of write_text_file's temporary files: ".coursesubs-{pid}-{n}.tmp".
std::string next_temporary_name() {
  static std::atomic<std::uint64_t> count{0};
  return std::string(TEMPORARY_PREFIX) + std::to_string(current_process_id()) + "-" +
         std::to_string(++count) + std::string(TEMPORARY_SUFFIX);
}

FileError file_error(std::string_view what, const std::filesystem::path& path,
                     std::string_view reason) {
  std::string message = std::string(what) + " " + display_path(path);
  if (!reason.empty()) {
    message += ": ";
    message += reason;
  }
  return FileError(message);
}

std::mutex stand_in_mutex;
FlushStandIn flush_stand_in;  // under stand_in_mutex; empty for the real flushes

FlushStandIn current_flush_stand_in() {
  const std::lock_guard lock(stand_in_mutex);
  return flush_stand_in;
}

// The answers of flush(0) to flush(count - 1), flushed from several threads at once: a file system
// with a journal then commits once for the flushes that wait together (ext4: 256 files in about
// 0.1 s against 1.2 s one after another), where each flush alone waits for a commit of its own.
// A flush's exception is thrown once all have ended.
std::vector<std::optional<std::string>> flush_together(
    std::size_t count, const std::function<std::optional<std::string>(std::size_t)>& flush) {
  constexpr std::size_t MAX_FLUSHING_THREADS = 8;
  std::vector<std::optional<std::string>> answers(count);
  std::atomic<std::size_t> next{0};
  const auto flush_next_ones = [&] {
    for (std::size_t i; (i = next++) < count;) {
      answers[i] = flush(i);
    }
  };
  {
    std::vector<std::future<void>> helpers;  // each waits for its thread when it ends
    for (std::size_t n = 1; n < std::min(count, MAX_FLUSHING_THREADS); ++n) {
      helpers.push_back(std::async(std::launch::async, flush_next_ones));
    }
    flush_next_ones();
    for (std::future<void>& helper : helpers) {
      helper.get();
    }
  }
  return answers;
}

std::filesystem::path folder_of(const std::filesystem::path& path) {
  return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

}  // namespace

[[noreturn]] void throw_file_error(std::string_view what, const std::filesystem::path& path,
                                   std::string_view reason) {
  throw file_error(what, path, reason);
}

void replace_flushes(FlushStandIn stand_in) {
  const std::lock_guard lock(stand_in_mutex);
  flush_stand_in = std::move(stand_in);
}

void skip_flushing_for_benchmarks() {
  replace_flushes([](const std::filesystem::path&) { return std::nullopt; });
}

struct StagedFile::State {
  State() = default;
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  ~State() {
    if (open) {
      try {
        close_file(*open, final_path);
      } catch (const FileError&) {
        // A file given up on: only its removal matters, which `pending` sees to.
      }
    }
  }

  PendingFile pending;  // removes the temporary file unless it was renamed; ends last
  std::filesystem::path final_path;
  std::filesystem::path temporary_path;
  std::optional<NativeFile> open;  // while it is being written
};

StagedFile::StagedFile(const std::filesystem::path& path, std::string_view text)
    : StagedFile(path) {
  append(text);
  close();
}

StagedFile::StagedFile(const std::filesystem::path& path) : state_(std::make_unique<State>()) {
  state_->final_path = path;
  // A name in use can only be a leftover of an earlier process with this pid: take the next.
  constexpr int MAX_ATTEMPTS = 100;
  for (int attempt = 1; !state_->open; ++attempt) {
    if (attempt > MAX_ATTEMPTS) {
      throw_file_error("cannot write", path, "File exists");
    }
    state_->temporary_path = path.parent_path() / path_from_utf8(next_temporary_name());
    state_->pending.make(state_->temporary_path, [&] {
      state_->open = create_new_file(state_->temporary_path, path);
      return state_->open.has_value();
    });
  }
}

void StagedFile::append(std::string_view text) {
  write_bytes(*state_->open, text, state_->final_path);
}

// Closed before it waits for its flush, so that files waiting hold no handle.
void StagedFile::close() {
  if (state_->open) {
    close_file(*std::exchange(state_->open, std::nullopt), state_->final_path);
  }
}

void StagedFile::place() {
  if (std::optional<FileError> failure = std::move(place_staged_files({this, 1}).front())) {
    throw *failure;
  }
}

StagedFile::StagedFile(StagedFile&& other) noexcept = default;
StagedFile& StagedFile::operator=(StagedFile&& other) noexcept = default;
StagedFile::~StagedFile() = default;

std::vector<std::optional<FileError>> place_staged_files(std::span<StagedFile> files) {
  const FlushStandIn stand_in = current_flush_stand_in();
  std::vector<std::optional<FileError>> outcomes(files.size());
  const auto fail = [&](std::size_t i, std::string_view reason) {
    outcomes[i] = file_error("cannot write", files[i].state_->final_path, reason);
  };
  // A file written piece by piece and not yet closed is closed first: the close may be what reports
  // a full disk.
  for (std::size_t i = 0; i < files.size(); ++i) {
    try {
      files[i].close();
    } catch (const FileError& error) {
      outcomes[i] = error;
    }
  }
  // Each file on the disk before its rename: a power loss then leaves the earlier file or the new
  // one whole.
  const std::vector<std::optional<std::string>> flush_failures =
      flush_together(files.size(), [&](std::size_t i) {
        const StagedFile::State& state = *files[i].state_;
        return stand_in ? stand_in(state.final_path) : flush_file(state.temporary_path);
      });
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (flush_failures[i] && !outcomes[i]) {
      fail(i, *flush_failures[i]);
    }
  }
  std::vector<std::filesystem::path> folders;
  for (std::size_t i = 0; i < files.size(); ++i) {
    StagedFile::State& state = *files[i].state_;
    if (outcomes[i]) {
      continue;
    }
    try {
      state.pending.rename([&state] { rename_over(state.temporary_path, state.final_path); });
    } catch (const FileError& error) {
      outcomes[i] = error;
      continue;
    }
    const std::filesystem::path folder = folder_of(state.final_path);
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  }
  // The new names on the disk too, once for all the files of a folder.
  for (const std::filesystem::path& folder : folders) {
    const std::optional<std::string> failure = stand_in ? stand_in(folder) : flush_folder(folder);
    for (std::size_t i = 0; failure && i < files.size(); ++i) {
      if (!outcomes[i] && folder_of(files[i].state_->final_path) == folder) {
        fail(i, *failure);
      }
    }
  }
  return outcomes;
}

void write_text_file(const std::filesystem::path& path, std::string_view text) {
  StagedFile(path, text).place();
}

std::string read_growing_file(const std::filesystem::path& path, std::uintmax_t size,
                              std::size_t max_bytes, const ReadSome& read_some) {
  if (size > max_bytes) {
    throw_file_error("cannot read", path, "larger than " + size_text(max_bytes));
  }
  // One byte beyond the size known, so that the read meeting the end of the file needs no larger
  // buffer; only a file that grows while it is read makes it grow.
  std::string bytes;
  bytes.resize(std::min<std::size_t>(static_cast<std::size_t>(size) + 1, max_bytes + 1));
  std::size_t filled = 0;
  // The file may grow while it is read: read on to its end, but never past the limit.
  for (;;) {
    if (filled == bytes.size()) {
      if (bytes.size() > max_bytes) {
        throw_file_error("cannot read", path, "larger than " + size_text(max_bytes));
      }
      bytes.resize(
          std::min<std::size_t>(max_bytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
    }
    const std::size_t n = read_some(bytes.data() + filled, bytes.size() - filled);
    if (n == 0) {
      break;
    }
    filled += n;
  }
  bytes.resize(filled);
  return bytes;
}

std::string read_text_file(const std::filesystem::path& path, std::size_t max_bytes) {
  const std::string bytes = read_file_bytes(path, max_bytes);
  if (!is_valid_utf8(bytes)) {
    throw_file_error("invalid UTF-8 in", path, {});
  }
  return normalize_line_ends(bytes);
}

void remove_stale_temporary_files(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, ec);
  for (; !ec && entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    const std::optional<std::uint64_t> writer =
        temporary_file_writer(path_to_utf8(entries->path().filename()));
    std::error_code ignored;
    if (!writer || entries->symlink_status(ignored).type() != std::filesystem::file_type::regular) {
      continue;
    }
    // This program writes no file while it looks for stale ones, so its own pid in a name comes
    // from an earlier process. A file lives for a second or so while it is written: one older
    // than an hour was left by an ended run whose pid another process has since been given.
    const auto written = entries->last_write_time(ignored);
    const bool old = !ignored && std::filesystem::file_time_type::clock::now() - written >
                                     MAX_TEMPORARY_FILE_AGE;
    if (old || *writer == current_process_id() || !is_process_running(*writer)) {
      std::filesystem::remove(entries->path(), ignored);
    }
  }
}

void create_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  if (std::filesystem::is_directory(folder)) {
    return;
  }
  if (!ec) {
    ec = std::make_error_code(std::errc::file_exists);
  }
  throw FileError("cannot create folder " + display_path(folder) + ": " + ec.message());
}

std::string display_path(const std::filesystem::path& path) {
  return escape_invalid_utf8(path_to_utf8(path));
}
