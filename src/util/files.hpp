// Whole-file reads and writes. Every file the program writes is UTF-8 without a byte-order mark,
// written whole, replacing any earlier file of the same name.
#pragma once
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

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
/// symbolic link at `path` is replaced, never written through). Throws FileError naming
/// `path` on failure, a full disk among them, after removing the temporary file.
void write_text_file(const std::filesystem::path& path, std::string_view text);

/// write_text_file in steps, so that many files can share one flush: `text` written at once to a
/// temporary file beside the final name, flushed to the disk by flush_staged_files or by place(),
/// then renamed over the final name by place(). A staged file that ends without being placed is
/// removed; until then the interrupt cleanup removes it too.
class StagedFile {
 public:
  /// Throws FileError naming `path` when the temporary file cannot be made or written; none is
  /// left then.
  StagedFile(const std::filesystem::path& path, std::string_view text);
  /// An empty temporary file beside `path`, for a text too large to hold whole: `append` adds to
  /// it piece by piece and `close` ends it before place() or flush_staged_files. Throws as above.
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

  /// Flushes the file unless flush_staged_files did, then renames it over the final name. Throws
  /// FileError naming the final name when the flush failed, now or before, or the rename did; the
  /// temporary file is removed then and the earlier file stays as it was.
  void place();

 private:
  friend void flush_staged_files(std::span<StagedFile> files);
  struct State;
  std::unique_ptr<State> state_;
};

/// Flushes the bytes of `files` to the disk together: on Linux one syncfs() per file system for
/// all of them, elsewhere one fsync() each. A file's failure is kept for its place() to throw.
void flush_staged_files(std::span<StagedFile> files);

/// For the benchmarks alone, to measure what flushing costs: from now on no file is flushed.
void skip_flushing_for_benchmarks();

/// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files being written, if any, before they
/// end the program as they would have (a signal left ignored by whoever started it stays so). Also
/// ignores SIGPIPE, so that a reader of standard output that has gone shows as a failed write
/// instead of ending the program. On Windows, Ctrl-C, Ctrl-Break and closing the console window
/// do the same and end the program with STATUS_CONTROL_C_EXIT (0xC000013A), as for Ctrl-C.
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
/// Windows a path made from a plain std::string would read it in the ANSI code page.
std::filesystem::path path_from_utf8(std::string_view text);

/// `path` as UTF-8 text with '/' between its parts, on every platform (a Windows path's
/// `string()` would give the system's code page).
std::string path_to_utf8(const std::filesystem::path& path);

/// `path` as shown in messages, in UTF-8 with '/' between the parts. The program only writes paths
/// relative to the working folder, so that is how they show.
std::string display_path(const std::filesystem::path& path);
