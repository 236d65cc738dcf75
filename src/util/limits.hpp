// How much the program reads of anything from outside, in one place. Each bound is far above what
// the platform and a browser produce, and far below what would exhaust a student's machine.
#pragma once
#include <cstddef>

inline constexpr std::size_t MIB = std::size_t{1} << 20;

/// The course page, read or downloaded; a real study page is under 2 MB.
inline constexpr std::size_t MAX_COURSE_PAGE_BYTES = 32 * MIB;
/// Every other answer, counted after decompression and charset conversion; a three-hour
/// lecture's subtitle text is a few hundred kilobytes.
inline constexpr std::size_t MAX_ANSWER_BYTES = 16 * MIB;
/// A track list, answered or read back from a file; a real one is a few kilobytes.
inline constexpr std::size_t MAX_TRACK_LIST_BYTES = 4 * MIB;
/// A saved cards page, a page as the platform answers it.
inline constexpr std::size_t MAX_SAVED_CARDS_BYTES = MAX_ANSWER_BYTES;
/// The settings file: a few lines.
inline constexpr std::size_t MAX_DOTENV_BYTES = 1 * MIB;
/// The course folder's index of what each file holds: a few hundred bytes a lesson.
inline constexpr std::size_t MAX_INDEX_BYTES = 16 * MIB;
/// A bundle of CA certificates (Debian's whole bundle is about 200 KB).
inline constexpr std::size_t MAX_CA_BUNDLE_BYTES = 16 * MIB;
/// A cookies file: a browser's export of every cookie it holds is well under this.
inline constexpr std::size_t MAX_COOKIE_FILE_BYTES = 16 * MIB;
/// An id from outside (a lesson's knowledge id, a video's objectId or mid): the platform's are
/// under 40 bytes, and an id is copied into the URLs, records and lines made of it, so a longer
/// one refuses its lesson or video.
inline constexpr std::size_t MAX_ID_BYTES = 256;
/// A track's URL: the platform's are a few hundred bytes, and servers commonly take a request line
/// of 8 KiB; a longer one refuses its track list.
inline constexpr std::size_t MAX_TRACK_URL_BYTES = 4096;
