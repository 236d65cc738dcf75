// Whole-file reads and writes. Every file the program writes is UTF-8 without a byte-order mark,
// written whole, replacing any earlier file of the same name, its lines ended as the system ends
// them (CR LF on Windows).
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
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

/// Makes `text` the whole content of `path`, its line feeds written as CR LF on Windows (a CR LF
/// already there stays one), or leaves whatever was there untouched: the text goes
/// to a temporary file in the same folder, which is then renamed over `path` (so a symbolic link
/// at `path` is replaced, never written through). A crash, an interrupt or a full disk leaves the
/// earlier file or the whole new one. Nothing is flushed to the disk: after a power loss the file
/// may be cut short, which the course index's digest tells, so that a later run fetches it again.
/// Throws FileError naming `path` on failure, a full disk among them, after removing the temporary
/// file.
void write_text_file(const std::filesystem::path& path, std::string_view text);

/// The size `text` takes in a file write_text_file writes: a line feed no carriage return precedes
/// takes two bytes on Windows.
std::size_t written_size(std::string_view text);

/// write_text_file for a text too large to hold whole: written piece by piece to a temporary file
/// beside the final name, then renamed over it by `place`. A staged file that ends without being
/// placed is removed; until then an interrupt removes it too.
class StagedFile {
 public:
  /// An empty temporary file beside `path`. Throws FileError naming `path` when it cannot be made;
  /// none is left then.
  explicit StagedFile(const std::filesystem::path& path);
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&& other) noexcept;
  ~StagedFile();

  /// Writes `text` at the end of the file. Throws FileError naming the final name; the temporary
  /// file goes when this ends.
  void append(std::string_view text);

  /// Ends the writing (some file systems report a full disk only then) and renames the file over
  /// its final name. Throws FileError naming the final name, leaving whatever was there as it was.
  void place();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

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

/// `path` as shown in messages, in UTF-8 with the system's separator between the parts ('\\' on
/// Windows, as Explorer shows them), a byte that is no UTF-8 as "\xNN". The program only writes
/// paths relative to the working folder, so that is how they show.
std::string display_path(const std::filesystem::path& path);
