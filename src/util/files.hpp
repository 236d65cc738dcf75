// Whole-file reads and writes. Every file the program writes is UTF-8 without a byte-order mark,
// written whole, replacing any earlier file of the same name.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

/// A file or folder that cannot be read, written or made; the message names it.
class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// The bytes of the regular file `path`. Throws FileError naming the file when it cannot
/// be read, is no regular file (a folder, FIFO, device or socket: never waited on) or holds more
/// than `max_bytes`.
std::string read_file_bytes(const std::filesystem::path& path, std::size_t max_bytes);

/// The file as UTF-8 text with CR LF and lone CR read as LF. Throws FileError naming the
/// file when read_file_bytes does, or when it is not valid UTF-8.
std::string read_text_file(const std::filesystem::path& path, std::size_t max_bytes);

/// Makes `text` the whole content of `path`, or leaves whatever was there untouched: the text goes
/// to a temporary file in the same folder, flushed to the disk, then renamed over `path` (so a
/// symbolic link at `path` is replaced, never written through), and the folder is flushed. Throws
/// FileError naming `path` on failure, a full disk among them, after removing the temporary file
/// (as place_staged_files tells it).
void write_text_file(const std::filesystem::path& path, std::string_view text);

/// write_text_file in steps, so that many files can share the wait for the disk: `text` written at
/// once to a temporary file beside the final name, which place_staged_files flushes to the disk and
/// renames over the final name. A staged file that ends without being placed is removed; until
/// then an interrupt removes it too.
class StagedFile {
 public:
  /// Throws FileError naming `path` when the temporary file cannot be made or written; none is
  /// left then.
  StagedFile(const std::filesystem::path& path, std::string_view text);
  /// An empty temporary file beside `path`, for a text too large to hold whole: `append` adds to
  /// it piece by piece and `close` ends it before it is placed. Throws as above.
  explicit StagedFile(const std::filesystem::path& path);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  ~StagedFile();

  /// Writes `text` at the end of a file made without one. Throws FileError naming the final name;
  /// the temporary file goes when this ends.
  void append(std::string_view text);
  /// Ends the writing of a file made without a text (some file systems report a full disk only
  /// then). Throws as append does.
  void close();

  /// place_staged_files for this file alone: throws the FileError it gives.
  void place();

 private:
  friend std::vector<std::optional<FileError>> place_staged_files(std::span<StagedFile> files);
  struct State;
  std::unique_ptr<State> state_;
};

/// Puts `files` in place: flushes each to the disk, renames each over its final name in their
/// order, then flushes the folders they are in, so that a power loss too leaves each earlier file
/// or the new one whole. What became of each, in order: absent once it is in place and on the disk;
/// else a FileError naming its final name. When the file's flush or rename failed, whatever was at
/// its name stays as it was; when only its folder's flush did, the new file has the name but may
/// lose it to a power loss. Throws only what is no FileError (out of memory, say).
std::vector<std::optional<FileError>> place_staged_files(std::span<StagedFile> files);

/// For the benchmarks alone, to measure what flushing costs: from now on no file is flushed.
void skip_flushing_for_benchmarks();

/// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files being written, if any, and clear the
/// status line before they end the program as they would have (a signal left ignored by whoever
/// started it stays so): call it before any thread starts, since it blocks them in every thread
/// but one of its own that waits for them. Also ignores SIGPIPE, so that a reader of standard
/// output that has gone shows as a failed write instead of ending the program. On Windows,
/// Ctrl-C, Ctrl-Break and closing the console window do the same, on the thread Windows runs the
/// handler on, and end the program with STATUS_CONTROL_C_EXIT (0xC000013A), as for Ctrl-C.
/// Throws std::runtime_error when a handler cannot be set.
void install_interrupt_cleanup();

/// Removes the temporary files that write_text_file left in `folder` when a run was killed
/// (SIGKILL, a power loss): those whose pid no longer runs, and any older than an hour (its pid
/// since given to another process); files of runs still going and every other file stay. Failures
/// are ignored: a leftover file harms nothing.
void remove_stale_temporary_files(const std::filesystem::path& folder);

/// Creates `folder` when missing; an existing folder is used as it is. Throws FileError
/// naming the folder when it cannot be made (a file of that name among the reasons).
void create_folder(const std::filesystem::path& folder);

/// Makes `folder` (UTF-8) the working folder. Throws std::runtime_error naming it when it cannot
/// be entered.
void enter_folder(const std::string& folder);

/// The path that the UTF-8 text `text` names. Every path made from text goes through here: on
/// Windows a path made from a plain std::string would read it in the ANSI code page. Bytes that are
/// not valid UTF-8 stay as they are on POSIX and become U+FFFD on Windows.
std::filesystem::path path_from_utf8(std::string_view text);

/// `path` as UTF-8 text with '/' between its parts, on every platform (a Windows path's `string()`
/// would have '\\' between them, and throw for a name Windows allows that is no valid UTF-16: an
/// unpaired surrogate becomes U+FFFD here).
std::string path_to_utf8(const std::filesystem::path& path);

/// `path` as shown in messages, in UTF-8 with '/' between the parts, a byte that is no UTF-8 as
/// "\xNN". The program only writes paths relative to the working folder, so that is how they show.
std::string display_path(const std::filesystem::path& path);
