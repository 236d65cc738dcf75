#include "run/course_index.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "util/files.hpp"
#include "util/json_util.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

constexpr std::int64_t INDEX_VERSION = 2;

using Json = nlohmann::json;

// The members of a record, each a bit, so that a record missing one is told from a whole one.
enum Member : unsigned {
  FILE_MEMBER = 1u << 0,
  KNOWLEDGE_ID = 1u << 1,
  OBJECT_ID = 1u << 2,
  DIGEST = 1u << 3,
  CHECKED = 1u << 4,
  TRACK_LIST = 1u << 5,
  TRACK = 1u << 6,
  URL = 1u << 7,
  LANGUAGE = 1u << 8,
  DEFAULT = 1u << 9,
};
constexpr unsigned TRACK_LIST_MEMBERS = FILE_MEMBER | KNOWLEDGE_ID | OBJECT_ID | DIGEST | CHECKED;
constexpr unsigned SRT_MEMBERS =
    FILE_MEMBER | TRACK_LIST | TRACK | URL | LANGUAGE | DEFAULT | DIGEST | CHECKED;

// Reads the index as a stream of events into records, in time linear in its size and with no
// JSON value of the whole held: a member it does not know is passed over, whatever it holds, so
// that a newer version's index still shows its version. The first fault is kept in `problem`;
// the reading goes on only to find the version.
class IndexReader : public nlohmann::json_sax<Json> {
 public:
  std::optional<std::int64_t> version;
  std::string problem;
  std::vector<TrackListRecord> track_lists;
  std::vector<SrtRecord> srts;

  bool null() override {
    return scalar("null");
  }
  bool boolean(bool value) override {
    if (in_record()) {
      member_value(value);
      return true;
    }
    return scalar("boolean");
  }
  bool number_integer(number_integer_t value) override {
    return whole_number(value);
  }
  bool number_unsigned(number_unsigned_t value) override {
    return whole_number(
        value > static_cast<number_unsigned_t>(std::numeric_limits<std::int64_t>::max())
            ? std::numeric_limits<std::int64_t>::max()
            : static_cast<std::int64_t>(value));
  }
  bool number_float(number_float_t, const string_t&) override {
    return scalar("number");
  }
  bool string(string_t& value) override {
    if (in_record()) {
      member_value(std::move(value));
      return true;
    }
    return scalar("string");
  }
  bool binary(binary_t&) override {
    return true;  // JSON text has no binary values
  }
  bool start_object(std::size_t) override {
    if (depth_ == RECORDS && is_record_section()) {
      record_ = Record();
      record_open_ = true;
    } else if (depth_ != 0) {  // the index itself is one
      value_of_wrong_kind("object");
    }
    return open();
  }
  bool key(string_t& key) override {
    if (depth_ == TOP) {
      section_ = key == "track_lists" ? Section::track_lists
                 : key == "srt"       ? Section::srt
                 : key == "version"   ? Section::version
                                      : Section::other;
    } else if (in_record_members()) {
      member_ = std::move(key);
    }
    return true;
  }
  bool end_object() override {
    if (depth_ == RECORDS + 1 && record_open_) {
      finish_record();
    }
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ != TOP || (section_ != Section::track_lists && section_ != Section::srt)) {
      value_of_wrong_kind("array");
    }
    return open();
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool parse_error(std::size_t, const std::string&,
                   const nlohmann::detail::exception& error) override {
    problem = json_error_message(error);  // not JSON: what it looked like before matters less
    return false;
  }

 private:
  static constexpr int TOP = 1;      // inside the top-level object
  static constexpr int RECORDS = 2;  // inside "track_lists" or "srt"

  enum class Section { other, version, track_lists, srt };

  struct Record {
    unsigned seen = 0;
    std::string file, knowledge_id, object_id, digest, track_list, url, language;
    std::int64_t track = 0;
    bool checked = false;
    bool is_default = false;
  };

  bool open() {
    if (++depth_ > MAX_JSON_DEPTH) {
      fault(json_too_deep_message(MAX_JSON_DEPTH));
      return false;
    }
    return true;
  }

  bool in_record() const {
    return in_record_members() && record_open_;
  }
  bool in_record_members() const {
    return depth_ == RECORDS + 1 && is_record_section();
  }
  bool is_record_section() const {
    return section_ == Section::track_lists || section_ == Section::srt;
  }

  bool scalar(const char* kind) {
    value_of_wrong_kind(kind);
    return true;
  }

  bool whole_number(std::int64_t value) {
    if (depth_ == TOP && section_ == Section::version) {
      version = value;
    } else if (in_record() && member_ == "track") {
      record_.seen |= TRACK;
      record_.track = value;
    } else {
      return scalar("number");
    }
    return true;
  }

  // A value where the index has one of another kind, or none: at the top, in a section, in a
  // member the index has.
  void value_of_wrong_kind(const char* kind) {
    if (depth_ == 0) {
      fault(std::string("the index is ") + kind + ", not an object");
    } else if (depth_ == TOP && section_ == Section::version) {
      fault(std::string("its version is ") + kind + ", not a whole number");
    } else if (depth_ == TOP && is_record_section()) {
      fault(section_name() + " is " + kind + ", not an array");
    } else if (depth_ == RECORDS && is_record_section()) {
      fault(section_name() + " holds " + kind + ", not an object");
    } else if (in_record() && is_known_member()) {
      fault(name_of_member() + " is " + kind);
    }
  }

  void member_value(std::string value) {
    const std::pair<const char*, std::string Record::*> texts[] = {
        {"file", &Record::file},
        {"knowledge_id", &Record::knowledge_id},
        {"object_id", &Record::object_id},
        {"digest", &Record::digest},
        {"track_list", &Record::track_list},
        {"url", &Record::url},
        {"language", &Record::language}};
    const unsigned bits[] = {FILE_MEMBER, KNOWLEDGE_ID, OBJECT_ID, DIGEST,
                             TRACK_LIST,  URL,          LANGUAGE};
    for (std::size_t i = 0; i < std::size(texts); ++i) {
      if (member_ == texts[i].first) {
        record_.*texts[i].second = std::move(value);
        record_.seen |= bits[i];
        return;
      }
    }
    value_of_wrong_kind("string");
  }

  void member_value(bool value) {
    if (member_ == "checked") {
      record_.checked = value;
      record_.seen |= CHECKED;
    } else if (member_ == "default") {
      record_.is_default = value;
      record_.seen |= DEFAULT;
    } else {
      value_of_wrong_kind("boolean");
    }
  }

  bool is_known_member() const {
    for (const char* name : {"file", "knowledge_id", "object_id", "digest", "checked", "track_list",
                             "track", "url", "language", "default"}) {
      if (member_ == name) {
        return true;
      }
    }
    return false;
  }

  void finish_record() {
    record_open_ = false;
    const bool lists = section_ == Section::track_lists;
    const unsigned needed = lists ? TRACK_LIST_MEMBERS : SRT_MEMBERS;
    if ((record_.seen & needed) != needed || record_.file.empty()) {
      fault("a record of " + section_name() + " lacks a member");
      return;
    }
    if (lists) {
      track_lists.push_back({std::move(record_.file), std::move(record_.knowledge_id),
                             std::move(record_.object_id), std::move(record_.digest),
                             record_.checked});
      return;
    }
    if (record_.track < 1 || record_.track > std::numeric_limits<int>::max()) {
      fault("a record of srt has no track place");
      return;
    }
    srts.push_back({std::move(record_.file), std::move(record_.track_list),
                    static_cast<int>(record_.track), std::move(record_.url),
                    std::move(record_.language), record_.is_default, std::move(record_.digest),
                    record_.checked});
  }

  std::string section_name() const {
    return section_ == Section::srt ? "srt" : "track_lists";
  }
  std::string name_of_member() const {
    return "the " + member_ + " of a record of " + section_name();
  }

  void fault(std::string what) {
    if (problem.empty()) {
      problem = std::move(what);
    }
  }

  int depth_ = 0;
  Section section_ = Section::other;
  bool record_open_ = false;
  Record record_;
  std::string member_;
};

template <typename Record>
void put(std::vector<Record>& records, std::unordered_map<std::string, std::size_t>& at,
         Record&& record) {
  const auto [known, added] = at.try_emplace(record.file, records.size());
  if (added) {
    records.push_back(std::move(record));
  } else {
    records[known->second] = std::move(record);
  }
}

template <typename Record>
const Record* find_file(const std::vector<Record>& records,
                        const std::unordered_map<std::string, std::size_t>& at,
                        const std::string& file) {
  const auto known = at.find(file);
  return known != at.end() ? &records[known->second] : nullptr;
}

// `text` as a JSON string, appended in place (no value made per text: an index may hold many
// thousand). Invalid UTF-8 from outside (a title) becomes U+FFFD, never a reason to lose the index.
void append_string(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const std::optional<char32_t> c = next_code_point(text, pos);
    if (!c) {
      out += "\xEF\xBF\xBD";  // U+FFFD
      pos = start + 1;
    } else if (*c == '"' || *c == '\\') {
      out.append(1, '\\').append(1, static_cast<char>(*c));
    } else if (*c < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(*c));
      out += escape;
    } else {
      out.append(text.substr(start, pos - start));
    }
  }
  out += '"';
}

void append_member(std::string& out, std::string_view key, std::string_view value) {
  out.append(", \"").append(key).append("\": ");
  append_string(out, value);
}

void append_member(std::string& out, std::string_view key, bool value) {
  out.append(", \"").append(key).append("\": ").append(value ? "true" : "false");
}

}  // namespace

std::string text_digest(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // the FNV offset basis
  const auto add = [&hash](unsigned char c) {
    hash ^= c;
    hash *= 0x100000001b3u;  // the FNV prime
  };
  // Of the text as read back: CR LF and a lone CR count as one line feed.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      add(static_cast<unsigned char>(text[i]));
      continue;
    }
    add('\n');
    if (i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    }
  }
  constexpr char DIGITS[] = "0123456789abcdef";
  std::string digest(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) {
    digest[static_cast<std::size_t>(i)] = DIGITS[hash & 0xF];
  }
  return digest;
}

std::string TrackListRecord::owner() const {
  return "video\t" + knowledge_id + "\t" + object_id;
}

std::string SrtRecord::owner() const {
  return "list\t" + track_list;
}

CourseIndex CourseIndex::load(const std::filesystem::path& subtitles_dir) {
  CourseIndex index;
  const std::filesystem::path file = subtitles_dir / COURSE_INDEX_FILE;
  std::error_code ec;
  const std::filesystem::file_type type = std::filesystem::symlink_status(file, ec).type();
  if (type == std::filesystem::file_type::not_found) {
    return index;
  }
  index.state_ = State::unusable;
  if (type == std::filesystem::file_type::directory) {
    index.problem_ = "a folder, not a file";
    index.writable_ = false;  // nothing could be put in its place
    return index;
  }
  IndexReader reader;
  try {
    Json::sax_parse(read_file_bytes(file, MAX_INDEX_BYTES), &reader);
  } catch (const FileError& error) {
    index.problem_ = error.what();
    return index;
  }
  if (reader.version && *reader.version > INDEX_VERSION) {
    // Its records may mean what this version cannot tell; the newer version still can.
    index.problem_ = "written by a newer version of coursesubs (index version " +
                     std::to_string(*reader.version) + ")";
    index.writable_ = false;
  } else if (!reader.problem.empty()) {
    index.problem_ = reader.problem;
  } else if (!reader.version) {
    index.problem_ = "it names no version";
  } else if (*reader.version < INDEX_VERSION) {
    // An earlier version's, which kept no digests: read as a folder without an index.
    index.state_ = State::absent;
  } else {
    index.state_ = State::usable;
    for (TrackListRecord& record : reader.track_lists) {
      put(index.track_lists_, index.track_list_at_, std::move(record));
    }
    for (SrtRecord& record : reader.srts) {
      put(index.srts_, index.srt_at_, std::move(record));
    }
  }
  return index;
}

const TrackListRecord* CourseIndex::track_list(const std::string& file) const {
  return find_file(track_lists_, track_list_at_, file);
}

const SrtRecord* CourseIndex::srt(const std::string& file) const {
  return find_file(srts_, srt_at_, file);
}

void CourseIndex::record(TrackListRecord record) {
  put(track_lists_, track_list_at_, std::move(record));
  ++unsaved_;
}

void CourseIndex::record(SrtRecord record) {
  put(srts_, srt_at_, std::move(record));
  ++unsaved_;
}

void CourseIndex::save_when_due(const std::filesystem::path& subtitles_dir) {
  if (unsaved_ > 0 && std::chrono::steady_clock::now() - saved_at_ >= TIME_BETWEEN_SAVES) {
    save(subtitles_dir);
  }
}

void CourseIndex::save(const std::filesystem::path& subtitles_dir) {
  if (unsaved_ == 0) {
    return;
  }
  if (writable_) {
    write_text_file(subtitles_dir / COURSE_INDEX_FILE, text());
  }
  unsaved_ = 0;
  saved_at_ = std::chrono::steady_clock::now();
}

std::string CourseIndex::text() const {
  std::string out = "{\"version\": " + std::to_string(INDEX_VERSION) + ",\n \"track_lists\": [";
  const char* separator = "\n  ";
  for (const TrackListRecord& record : track_lists_) {
    out.append(separator).append("{\"file\": ");
    append_string(out, record.file);
    append_member(out, "knowledge_id", record.knowledge_id);
    append_member(out, "object_id", record.object_id);
    append_member(out, "digest", record.digest);
    append_member(out, "checked", record.checked);
    out += '}';
    separator = ",\n  ";
  }
  out += "],\n \"srt\": [";
  separator = "\n  ";
  for (const SrtRecord& record : srts_) {
    out.append(separator).append("{\"file\": ");
    append_string(out, record.file);
    append_member(out, "track_list", record.track_list);
    out.append(", \"track\": ").append(std::to_string(record.track));
    append_member(out, "url", record.url);
    append_member(out, "language", record.language);
    append_member(out, "default", record.is_default);
    append_member(out, "digest", record.digest);
    append_member(out, "checked", record.checked);
    out += '}';
    separator = ",\n  ";
  }
  out += "]}\n";
  return out;
}
