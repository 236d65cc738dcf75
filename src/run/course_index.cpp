#include "run/course_index.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "util/console.hpp"
#include "util/files.hpp"
#include "util/json_util.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

constexpr std::int64_t INDEX_VERSION = 2;

using Json = nlohmann::json;

// What a record of each section holds, and of which kind.
struct MemberKind {
  const char* name;
  nlohmann::json::value_t kind;
};
constexpr nlohmann::json::value_t TEXT = nlohmann::json::value_t::string;
constexpr nlohmann::json::value_t FLAG = nlohmann::json::value_t::boolean;
constexpr nlohmann::json::value_t WHOLE = nlohmann::json::value_t::number_integer;
constexpr MemberKind TRACK_LIST_MEMBERS[] = {{"file", TEXT},
                                             {"knowledge_id", TEXT},
                                             {"object_id", TEXT},
                                             {"digest", TEXT},
                                             {"checked", FLAG}};
constexpr MemberKind SRT_MEMBERS[] = {{"file", TEXT},   {"track_list", TEXT}, {"track", WHOLE},
                                      {"url", TEXT},    {"language", TEXT},   {"default", FLAG},
                                      {"digest", TEXT}, {"checked", FLAG}};

bool is_known_member(std::string_view section, std::string_view key) {
  const auto named = [key](const MemberKind& member) { return key == member.name; };
  return section == "srt"
             ? std::any_of(std::begin(SRT_MEMBERS), std::end(SRT_MEMBERS), named)
             : std::any_of(std::begin(TRACK_LIST_MEMBERS), std::end(TRACK_LIST_MEMBERS), named);
}

// Keeps of the index its version and, one record at a time, the records of its two sections; a
// member it does not know is passed over whatever it holds, so that a newer version's index still
// shows its version. The first fault is kept in `problem`; the reading goes on only to find the
// version.
class IndexKeep final : public JsonKeep {
 public:
  std::string problem;
  std::vector<TrackListRecord> track_lists;
  std::vector<SrtRecord> srts;

  bool member(const JsonPath& path, std::string_view key) override {
    if (path.empty()) {
      return key == "version" || key == "track_lists" || key == "srt";
    }
    return path.size() == 2 && is_known_member(path[0], key);
  }

  bool one_by_one(const JsonPath& path) override {
    return path.size() == 1 && (path[0] == "track_lists" || path[0] == "srt");
  }

  void element(const JsonPath& path, Json record) override {
    if (!problem.empty()) {
      return;
    }
    const std::string& section = path[0];
    if (!record.is_object()) {
      fault(section + " holds " + record.type_name() + ", not an object");
      return;
    }
    const bool lists = section == "track_lists";
    for (const MemberKind& member : lists ? std::span<const MemberKind>(TRACK_LIST_MEMBERS)
                                          : std::span<const MemberKind>(SRT_MEMBERS)) {
      const Json* value = find_member(record, member.name);
      if (value == nullptr) {
        fault("a record of " + section + " lacks a member");
        return;
      }
      const bool whole = value->is_number_integer() || value->is_number_unsigned();
      if (member.kind == WHOLE ? !whole : value->type() != member.kind) {
        fault("the " + std::string(member.name) + " of a record of " + section + " is " +
              value->type_name());
        return;
      }
    }
    const auto text = [&record](const char* name) { return record[name].get<std::string>(); };
    if (text("file").empty()) {
      fault("a record of " + section + " lacks a member");
      return;
    }
    if (lists) {
      track_lists.push_back({text("file"), text("knowledge_id"), text("object_id"), text("digest"),
                             record["checked"].get<bool>()});
      return;
    }
    const Json& track = record["track"];
    const std::uint64_t place = track.is_number_unsigned() ? track.get<std::uint64_t>() : 0;
    if (place < 1 || place > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) {
      fault("a record of srt has no track place");
      return;
    }
    srts.push_back({text("file"), text("track_list"), static_cast<int>(place), text("url"),
                    text("language"), record["default"].get<bool>(), text("digest"),
                    record["checked"].get<bool>()});
  }

  void fault(std::string what) {
    if (problem.empty()) {
      problem = std::move(what);
    }
  }
};

// The fault of the index's own shape (of its top, its version and its sections), if any.
std::string shape_fault(const Json& index) {
  if (!index.is_object()) {
    return std::string("the index is ") + index.type_name() + ", not an object";
  }
  const Json* version = find_member(index, "version");
  if (version != nullptr && !version->is_number_integer() && !version->is_number_unsigned()) {
    return std::string("its version is ") + version->type_name() + ", not a whole number";
  }
  for (const char* section : {"track_lists", "srt"}) {
    const Json* records = find_member(index, section);
    if (records != nullptr && !records->is_array()) {
      return std::string(section) + " is " + records->type_name() + ", not an array";
    }
  }
  return {};
}

// The index's version, when it names one as a whole number.
std::optional<std::int64_t> version_of(const Json& index) {
  const Json* version = find_member(index, "version");
  if (version == nullptr || !version->is_number()) {
    return std::nullopt;
  }
  if (version->is_number_unsigned()) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(
        version->get<std::uint64_t>(),
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  }
  if (version->is_number_integer()) {
    return version->get<std::int64_t>();
  }
  return std::nullopt;
}

template <typename Record>
void put(std::vector<Record>& records, std::vector<std::string>& lines,
         std::unordered_map<std::string, std::size_t>& at, Record&& record, std::string&& line) {
  // The serializer leaves room to grow; a full index keeps 16 MiB of lines.
  line.shrink_to_fit();
  const auto [known, added] = at.try_emplace(record.file, records.size());
  if (added) {
    records.push_back(std::move(record));
    lines.push_back(std::move(line));
  } else {
    records[known->second] = std::move(record);
    lines[known->second] = std::move(line);
  }
}

template <typename Record>
const Record* find_file(const std::vector<Record>& records,
                        const std::unordered_map<std::string, std::size_t>& at,
                        const std::string& file) {
  const auto known = at.find(file);
  return known != at.end() ? &records[known->second] : nullptr;
}

// One record as the index holds it, on one line. Invalid UTF-8 from outside (a title) becomes
// U+FFFD, never a reason to lose the index. Built member by member: nlohmann's initializer
// lists copy every value once more.
std::string record_text(const TrackListRecord& record) {
  nlohmann::ordered_json json;
  json["file"] = record.file;
  json["knowledge_id"] = record.knowledge_id;
  json["object_id"] = record.object_id;
  json["digest"] = record.digest;
  json["checked"] = record.checked;
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string record_text(const SrtRecord& record) {
  nlohmann::ordered_json json;
  json["file"] = record.file;
  json["track_list"] = record.track_list;
  json["track"] = record.track;
  json["url"] = record.url;
  json["language"] = record.language;
  json["default"] = record.is_default;
  json["digest"] = record.digest;
  json["checked"] = record.checked;
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::size_t lines_size(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  for (const std::string& line : lines) {
    size += line.size() + 4;  // and its separator
  }
  return size;
}

void append_lines(std::string& out, const std::vector<std::string>& lines) {
  const char* separator = "\n  ";
  for (const std::string& line : lines) {
    out.append(separator).append(line);
    separator = ",\n  ";
  }
}

}  // namespace

std::string text_digest(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325u;  // the FNV offset basis
  const auto add = [&hash](unsigned char c) {
    hash ^= c;
    hash *= 0x100000001b3u;  // the FNV prime
  };
  // Of the text as read back: CR LF and a lone CR count as one line feed. Between CRs the loop
  // has nothing else to look at.
  for (std::size_t begin = 0; begin < text.size();) {
    const std::size_t cr = std::min(text.find('\r', begin), text.size());
    for (std::size_t i = begin; i < cr; ++i) {
      add(static_cast<unsigned char>(text[i]));
    }
    if (cr == text.size()) {
      break;
    }
    add('\n');
    begin = cr + 1 < text.size() && text[cr + 1] == '\n' ? cr + 2 : cr + 1;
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
  IndexKeep keep;
  JsonReader reader({MAX_INDEX_BYTES}, &keep);
  std::string json_problem;
  try {
    reader.read(read_file_bytes(file, MAX_INDEX_BYTES));
  } catch (const FileError& error) {
    index.problem_ = error.what();
    return index;
  } catch (const JsonError& error) {
    json_problem = error.what();  // not JSON: what it looked like before matters less
  }
  const Json read = reader.take();
  const std::optional<std::int64_t> version = version_of(read);
  std::string problem = json_problem;
  if (problem.empty()) {
    problem = shape_fault(read);
  }
  if (problem.empty()) {
    problem = keep.problem;
  }
  if (version && *version > INDEX_VERSION) {
    // Its records may mean what this version cannot tell; the newer version still can.
    index.problem_ =
        "written by a newer version of coursesubs (index version " + std::to_string(*version) + ")";
    index.writable_ = false;
  } else if (!problem.empty()) {
    index.problem_ = problem;
  } else if (!version) {
    index.problem_ = "it names no version";
  } else if (*version < INDEX_VERSION) {
    // An earlier version's, which kept no digests: read as a folder without an index.
    index.state_ = State::absent;
  } else {
    index.state_ = State::usable;
    for (TrackListRecord& record : keep.track_lists) {
      std::string line = record_text(record);
      put(index.track_lists_, index.track_list_lines_, index.track_list_at_, std::move(record),
          std::move(line));
    }
    for (SrtRecord& record : keep.srts) {
      std::string line = record_text(record);
      put(index.srts_, index.srt_lines_, index.srt_at_, std::move(record), std::move(line));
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
  std::string line = record_text(record);
  const auto known = track_list_at_.find(record.file);
  if (fits(line, known != track_list_at_.end() ? &track_list_lines_[known->second] : nullptr,
           record.file)) {
    put(track_lists_, track_list_lines_, track_list_at_, std::move(record), std::move(line));
    ++unsaved_;
  }
}

void CourseIndex::record(SrtRecord record) {
  std::string line = record_text(record);
  const auto known = srt_at_.find(record.file);
  if (fits(line, known != srt_at_.end() ? &srt_lines_[known->second] : nullptr, record.file)) {
    put(srts_, srt_lines_, srt_at_, std::move(record), std::move(line));
    ++unsaved_;
  }
}

bool CourseIndex::fits(const std::string& line, const std::string* replaced,
                       const std::string& file) {
  if (!text_bytes_) {
    text_bytes_ = written_size(text());
  }
  // As written: a line feed takes two bytes on Windows, the separator's one among them.
  const std::size_t separator = written_size(",\n  ");
  const std::size_t added = written_size(line) + separator;
  const std::size_t removed = replaced != nullptr ? written_size(*replaced) + separator : 0;
  if (*text_bytes_ + added - removed > MAX_INDEX_BYTES) {
    if (!full_) {
      full_ = true;
      warn(std::string(COURSE_INDEX_FILE) + " would grow past " + size_text(MAX_INDEX_BYTES) +
           ", the most a run reads back: " + excerpt(file) +
           " and the files after it are not recorded, so a resume fetches them again");
    }
    return false;
  }
  *text_bytes_ += added - removed;
  return true;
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
  std::string out;
  // Of the right size at once: grown by doubling, a 16 MiB index would hold 48 MiB a moment.
  out.reserve(64 + lines_size(track_list_lines_) + lines_size(srt_lines_));
  out += "{\"version\": " + std::to_string(INDEX_VERSION) + ",\n \"track_lists\": [";
  append_lines(out, track_list_lines_);
  out += "],\n \"srt\": [";
  append_lines(out, srt_lines_);
  out += "]}\n";
  return out;
}
