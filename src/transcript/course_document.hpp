// The course's transcript as one document: the course title, a line counting the lessons with
// text, then every lesson in catalogue order, under the chapter it belongs to, with its paragraphs
// or a line saying why it has none.
// Written as it goes, one paragraph at a time, as Markdown (course_markdown) and as a page for the
// browser (course_html).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "transcript/transcript.hpp"

enum class LessonState { text, no_text, no_video, no_subtitles, failed };

struct LessonHeading {
  std::string title;  // as the course page gives it
  LessonState state = LessonState::text;
};

/// A chapter of the course, before the lesson it starts with.
struct ChapterHeading {
  std::string title;             // as the course page gives it
  std::size_t first_lesson = 0;  // the index of its first lesson; the lessons' count for none
};

/// Where a document goes, piece by piece.
using DocumentOutput = std::function<void(std::string_view)>;

/// A document in the making. The lessons are those given, in their order; each is started by
/// next_lesson, then given its paragraphs. A lesson whose state is `text` but that gets no
/// paragraph shows as one of `no_text`. Each chapter comes before its first lesson (chapters
/// without lessons at the end), in the order given.
class CourseDocument {
 public:
  CourseDocument(std::string_view course_title, const std::vector<LessonHeading>& lessons,
                 DocumentOutput out);
  CourseDocument(std::string_view course_title, const std::vector<LessonHeading>& lessons,
                 std::vector<ChapterHeading> chapters, DocumentOutput out);
  virtual ~CourseDocument() = default;
  CourseDocument(const CourseDocument&) = delete;
  CourseDocument& operator=(const CourseDocument&) = delete;

  /// Writes the title and the line counting the lessons. Call once, first.
  void begin();
  void next_lesson();
  /// Ignored for a lesson whose state is not `text`.
  void add_paragraph(const Paragraph& paragraph);
  /// Ends the last lesson and the document.
  void finish();

 protected:
  virtual void write_head(std::string_view course_title) = 0;
  virtual void write_chapter(std::size_t chapter) = 0;
  virtual void write_lesson_start(std::size_t lesson) = 0;
  /// `first` for the lesson's first paragraph.
  virtual void write_paragraph(const Paragraph& paragraph, bool first) = 0;
  virtual void write_no_text(LessonState state) = 0;
  virtual void write_lesson_end() {}
  virtual void write_tail() {}

  void write(std::string_view text) {
    out_(text);
  }
  const std::vector<LessonHeading>& lessons() const {
    return lessons_;
  }
  const std::vector<ChapterHeading>& chapters() const {
    return chapters_;
  }

 private:
  void end_lesson();
  // The chapters that start at or before the lesson `lesson`, not yet written.
  void write_chapters_up_to(std::size_t lesson);

  std::string course_title_;
  const std::vector<LessonHeading>& lessons_;
  std::vector<ChapterHeading> chapters_;
  DocumentOutput out_;
  std::size_t next_chapter_ = 0;
  std::size_t next_ = 0;  // the lesson next_lesson starts
  bool in_lesson_ = false;
  bool has_paragraph_ = false;
};

/// The line that stands for the text of a lesson without any: "（本课时没有视频）" and so on.
std::string_view why_no_text(LessonState state);

/// `raw` on one line: invalid UTF-8 dropped, line breaks and control characters made spaces, white
/// space trimmed; "（无标题）" when nothing is left.
std::string one_line_title(std::string_view raw);

/// The line counting the lessons with text and naming those without, each title as `show` writes
/// it for the document.
std::string summary_line(const std::vector<LessonHeading>& lessons,
                         const std::function<std::string(std::string_view)>& show);

/// A lesson with all its paragraphs: for a document small enough to hold, in the tests.
struct LessonTranscript {
  std::string title;
  LessonState state = LessonState::text;
  std::vector<Paragraph> paragraphs;
};

/// Feeds `lessons` to `document` whole; a lesson of state `text` without paragraphs counts as
/// `no_text` in the line counting them.
template <typename Document>
std::string render_document(std::string_view course_title,
                            const std::vector<LessonTranscript>& lessons,
                            const std::vector<ChapterHeading>& chapters = {}) {
  std::vector<LessonHeading> headings;
  for (const LessonTranscript& lesson : lessons) {
    const bool empty = lesson.state == LessonState::text && lesson.paragraphs.empty();
    headings.push_back({lesson.title, empty ? LessonState::no_text : lesson.state});
  }
  std::string out;
  Document document(course_title, headings, chapters,
                    [&out](std::string_view text) { out += text; });
  document.begin();
  for (const LessonTranscript& lesson : lessons) {
    document.next_lesson();
    for (const Paragraph& paragraph : lesson.paragraphs) {
      document.add_paragraph(paragraph);
    }
  }
  document.finish();
  return out;
}
