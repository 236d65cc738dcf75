#include "util/files.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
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

}  // namespace

[[noreturn]] void throw_file_error(std::string_view what, const std::filesystem::path& path,
                                   std::string_view reason) {
  throw file_error(what, path, reason);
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
  bool after_cr = false;           // the text so far ends in a carriage return
};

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
  State& state = *state_;
  if (writes_crlf_line_ends()) {
    // A piece at a time: a whole 16 MiB index or transcript would otherwise be held twice.
    constexpr std::size_t PIECE_BYTES = 1 << 20;
    for (std::size_t begin = 0; begin < text.size(); begin += PIECE_BYTES) {
      write_bytes(*state.open, to_crlf_line_ends(text.substr(begin, PIECE_BYTES), state.after_cr),
                  state.final_path);
    }
  } else {
    write_bytes(*state.open, text, state.final_path);
  }
}

void StagedFile::place() {
  State& state = *state_;
  // The close may be what reports a full disk.
  if (state.open) {
    close_file(*std::exchange(state.open, std::nullopt), state.final_path);
  }
  state.pending.rename([&state] { rename_over(state.temporary_path, state.final_path); });
}

StagedFile::StagedFile(StagedFile&& other) noexcept = default;
StagedFile& StagedFile::operator=(StagedFile&& other) noexcept = default;
StagedFile::~StagedFile() = default;

void write_text_file(const std::filesystem::path& path, std::string_view text) {
  StagedFile file(path);
  file.append(text);
  file.place();
}

std::size_t written_size(std::string_view text) {
  if (!writes_crlf_line_ends()) {
    return text.size();
  }
  bool after_cr = false;
  std::size_t size = text.size();
  for (const char c : text) {
    size += c == '\n' && !after_cr ? 1 : 0;
    after_cr = c == '\r';
  }
  return size;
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
