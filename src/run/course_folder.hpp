// The names of what the program reads and writes in a course folder.
#pragma once

/// The study page, as a browser saves it ("网页，全部" also writes SAVED_PAGE_FOLDER beside it).
inline constexpr char COURSE_PAGE_FILE[] = "学生学习页面.html";
/// A downloaded page that holds no lesson (most likely the sign-in page), set aside under this
/// name so that the next run downloads the page again.
inline constexpr char NO_LESSONS_PAGE_FILE[] = "学生学习页面.no-lessons.html";
/// The browser's folder of the page's parts; it may hold a saved cards page, SAVED_CARDS_FILE.
inline constexpr char SAVED_PAGE_FOLDER[] = "学生学习页面_files";
inline constexpr char SAVED_CARDS_FILE[] = "cards.html";
/// Each video's subtitle track list, "{lesson}.txt".
inline constexpr char SUBTITLES_FOLDER[] = "subtitles";
/// What each file of "subtitles" and "srt" holds, kept in "subtitles" (course_index.hpp).
inline constexpr char COURSE_INDEX_FILE[] = ".coursesubs-index.json";
/// Each track's subtitle text, "{lesson}.srt".
inline constexpr char SRT_FOLDER[] = "srt";
/// Readable text made from the subtitle texts with --transcript: "{name}.txt" and
/// COURSE_TRANSCRIPT.
inline constexpr char TRANSCRIPT_FOLDER[] = "transcript";
inline constexpr char COURSE_TRANSCRIPT_FILE[] = "course.md";
inline constexpr char COURSE_TRANSCRIPT_PAGE_FILE[] = "course.html";
