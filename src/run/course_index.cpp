#include "run/course_index.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "util/file_batch.hpp"
#include "util/files.hpp"
#include "util/json_util.hpp"
#include "util/limits.hpp"

namespace {

constexpr int INDEX_VERSION = 1;

std::string text_member(const nlohmann::json& object, std::string_view key) {
  const nlohmann::json* value = find_member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

template <typename Record>
void put(std::vector<Record>& records, const Record& record) {
  const auto same_file = [&](const Record& known) { return known.file == record.file; };
  const auto known = std::find_if(records.begin(), records.end(), same_file);
  if (known != records.end()) {
    *known = record;
  } else {
    records.push_back(record);
  }
}

template <typename Record>
const Record* find_file(const std::vector<Record>& records, const std::string& file) {
  const auto known = std::find_if(records.begin(), records.end(),
                                  [&](const Record& record) { return record.file == file; });
  return known != records.end() ? &*known : nullptr;
}

}  // namespace

std::string TrackListRecord::owner() const {
  return "video\t" + knowledge_id + "\t" + object_id;
}

std::string SrtRecord::owner() const {
  return "track\t" + track_list + "\t" + std::to_string(track);
}

CourseIndex CourseIndex::load(const std::filesystem::path& subtitles_dir) {
  CourseIndex index;
  const std::filesystem::path file = subtitles_dir / COURSE_INDEX_FILE;
  std::error_code ec;
  if (std::filesystem::symlink_status(file, ec).type() == std::filesystem::file_type::not_found) {
    return index;
  }
  try {
    const nlohmann::json document = parse_json(read_text_file(file, MAX_INDEX_BYTES));
    const nlohmann::json* version = find_member(document, "version");
    if (version == nullptr || *version != INDEX_VERSION) {
      index.problem_ = "unknown version";
      return index;
    }
    const nlohmann::json* lists = find_member(document, "track_lists");
    const nlohmann::json* srts = find_member(document, "srt");
    for (const nlohmann::json& entry : lists && lists->is_array() ? *lists : nlohmann::json()) {
      TrackListRecord record{text_member(entry, "file"), text_member(entry, "knowledge_id"),
                             text_member(entry, "object_id")};
      if (!record.file.empty()) {
        put(index.track_lists_, record);
      }
    }
    for (const nlohmann::json& entry : srts && srts->is_array() ? *srts : nlohmann::json()) {
      const nlohmann::json* track = find_member(entry, "track");
      const nlohmann::json* is_default = find_member(entry, "default");
      SrtRecord record{text_member(entry, "file"), text_member(entry, "track_list"),
                       track && track->is_number_integer() ? track->get<int>() : 0,
                       text_member(entry, "language"),
                       is_default && is_default->is_boolean() && is_default->get<bool>()};
      if (!record.file.empty() && record.track > 0) {
        put(index.srts_, record);
      }
    }
    index.found_ = true;
  } catch (const FileError& error) {
    index.problem_ = error.what();
  } catch (const JsonError& error) {
    index.problem_ = error.what();
  }
  return index;
}

const TrackListRecord* CourseIndex::track_list(const std::string& file) const {
  return find_file(track_lists_, file);
}

const SrtRecord* CourseIndex::srt(const std::string& file) const {
  return find_file(srts_, file);
}

void CourseIndex::record(const TrackListRecord& record) {
  put(track_lists_, record);
  ++unsaved_;
}

void CourseIndex::record(const SrtRecord& record) {
  put(srts_, record);
  ++unsaved_;
}

void CourseIndex::save_when_due(const std::filesystem::path& subtitles_dir, FileBatch* batch,
                                std::function<void(const FileError&)> failed) {
  constexpr std::size_t RECORDS_BETWEEN_SAVES = 32;
  constexpr auto TIME_BETWEEN_SAVES = std::chrono::seconds(2);
  if (unsaved_ < RECORDS_BETWEEN_SAVES &&
      (unsaved_ == 0 || std::chrono::steady_clock::now() - saved_at_ < TIME_BETWEEN_SAVES)) {
    return;
  }
  if (batch == nullptr) {
    save(subtitles_dir);
    return;
  }
  batch->save(subtitles_dir / COURSE_INDEX_FILE, text(),
              [this, failed = std::move(failed)](const FileError* error) {
                if (error != nullptr) {
                  ++unsaved_;
                  if (failed) {
                    failed(*error);
                  }
                }
              });
  unsaved_ = 0;
  saved_at_ = std::chrono::steady_clock::now();
}

void CourseIndex::save(const std::filesystem::path& subtitles_dir) {
  if (unsaved_ == 0) {
    return;
  }
  write_text_file(subtitles_dir / COURSE_INDEX_FILE, text());
  unsaved_ = 0;
  saved_at_ = std::chrono::steady_clock::now();
}

std::string CourseIndex::text() const {
  nlohmann::json lists = nlohmann::json::array();
  for (const TrackListRecord& record : track_lists_) {
    lists.push_back({{"file", record.file},
                     {"knowledge_id", record.knowledge_id},
                     {"object_id", record.object_id}});
  }
  nlohmann::json srts = nlohmann::json::array();
  for (const SrtRecord& record : srts_) {
    srts.push_back({{"file", record.file},
                    {"track_list", record.track_list},
                    {"track", record.track},
                    {"language", record.language},
                    {"default", record.is_default}});
  }
  const nlohmann::json document = {
      {"version", INDEX_VERSION}, {"track_lists", lists}, {"srt", srts}};
  // Invalid UTF-8 from outside (a title) is replaced, never a reason to lose the index.
  return document.dump(1, '\t', false, nlohmann::json::error_handler_t::replace) + "\n";
}
