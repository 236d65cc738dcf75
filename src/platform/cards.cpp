#include "platform/cards.hpp"

#include <algorithm>
#include <cstdint>

#include "platform/subtitles.hpp"
#include "run/course_folder.hpp"
#include "util/files.hpp"
#include "util/json_util.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

// The second choice for an id: a member of the attachment's `property` object.
const nlohmann::json* property_member(const nlohmann::json& attachment, std::string_view key) {
  const nlohmann::json* property = find_member(attachment, "property");
  if (property == nullptr) {
    return nullptr;
  }
  if (!property->is_object()) {
    throw CardsShapeError("cards object of the wrong shape: property of a video attachment is " +
                          std::string(property->type_name()) + ", not an object");
  }
  return find_member(*property, key);
}

const nlohmann::json* first_non_empty(const nlohmann::json& attachment, std::string_view key,
                                      std::string_view property_key) {
  const nlohmann::json* value = find_member(attachment, key);
  return is_empty(value) ? property_member(attachment, property_key) : value;
}

// Stands for the pattern `mArg\s*=\s*\{.*?\};` (dot matching line breaks, \s the program's white
// space): the block from the "{" through the first "}" directly followed by ";".
std::optional<std::string_view> match_json_re(std::string_view text) {
  for (std::size_t at = text.find("mArg"); at != std::string_view::npos;
       at = text.find("mArg", at + 1)) {
    std::size_t pos = skip_white_space(text, at + 4);
    if (pos >= text.size() || text[pos] != '=') {
      continue;
    }
    pos = skip_white_space(text, pos + 1);
    if (pos >= text.size() || text[pos] != '{') {
      continue;
    }
    // Any later "mArg = {" would find the same or no "};" after it, so the first one decides.
    const std::size_t close = text.find("};", pos + 1);
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    return text.substr(pos, close + 1 - pos);
  }
  return std::nullopt;
}

// Deeper data is no cards object, and copying or writing out such a value would recurse as deep.
constexpr int MAX_JSON_DEPTH = 512;

std::optional<nlohmann::json> parse_object(const std::string& block) {
  const nlohmann::json::parser_callback_t limit_depth = [](int depth, nlohmann::json::parse_event_t,
                                                           nlohmann::json&) {
    if (depth > MAX_JSON_DEPTH) {
      throw CardsShapeError("cards data nested deeper than " + std::to_string(MAX_JSON_DEPTH) +
                            " levels");
    }
    return true;
  };
  nlohmann::json value = nlohmann::json::parse(block, limit_depth, /*allow_exceptions=*/false);
  if (value.is_discarded()) {
    return std::nullopt;
  }
  return value;
}

// The digits after the first "knowledgeid" (any letter case) that is followed, past quotes and
// white space, by "=" or ":": how a saved cards page names its lesson outside mArg (its own
// address, a form field); empty when it names none.
std::string knowledge_id_in(std::string_view text) {
  const std::string lower = ascii_lower(text);
  for (std::size_t at = lower.find("knowledgeid"); at != std::string::npos;
       at = lower.find("knowledgeid", at + 1)) {
    std::size_t pos = at + 11;
    const auto skip = [&](std::string_view characters) {
      while (pos < lower.size() && characters.find(lower[pos]) != std::string_view::npos) {
        ++pos;
      }
    };
    skip("\"' ");
    if (pos >= lower.size() || (lower[pos] != '=' && lower[pos] != ':')) {
      continue;
    }
    ++pos;
    skip("\"' ");
    const std::size_t digits = pos;
    while (pos < lower.size() && lower[pos] >= '0' && lower[pos] <= '9') {
      ++pos;
    }
    if (pos > digits) {
      return lower.substr(digits, pos - digits);
    }
  }
  return {};
}

// The lesson a saved cards page belongs to: its mArg's defaults.knowledgeid, else the knowledge id
// the page names elsewhere; empty when it names none.
std::string saved_page_lesson(const nlohmann::json& marg, std::string_view page) {
  const nlohmann::json* defaults = find_member(marg, "defaults");
  const nlohmann::json* id = defaults != nullptr ? find_member(*defaults, "knowledgeid") : nullptr;
  if (id != nullptr && id->is_string() && !id->get_ref<const std::string&>().empty()) {
    return id->get<std::string>();
  }
  if (id != nullptr && id->is_number_unsigned()) {
    return std::to_string(id->get<std::uint64_t>());
  }
  return knowledge_id_in(page);
}

// The page the platform answers with when the cookie is missing or has expired.
bool is_sign_in_page(std::string_view text) {
  return is_html_error(text) || text.find("用户登录") != std::string_view::npos;
}

}  // namespace

CardsAnswer fetch_cards(HttpSession& session, const std::string& cards_url,
                        const std::string& knowledge_id, const PlatformQuery& base_params,
                        const std::filesystem::path& saved_page_dir) {
  PlatformQuery query = base_params;
  query.emplace_back("knowledgeid", knowledge_id);
  const HttpResponse response = session.get(cards_url, to_query(query));
  CardsAnswer answer;
  answer.status = response.status_code;
  if (response.status_code != 200) {
    return answer;
  }
  answer.marg = extract_marg_json(response.text);
  if (answer.marg) {
    return answer;
  }
  answer.sign_in_page = is_sign_in_page(response.text);
  answer.marg = load_local_cards_marg(saved_page_dir, knowledge_id);
  answer.from_saved_page = answer.marg.has_value();
  return answer;
}

std::optional<nlohmann::json> extract_marg_json(std::string_view cards_html) {
  const std::optional<std::string_view> match = match_json_re(cards_html);
  if (!match) {
    return std::nullopt;
  }
  std::string block(*match);
  std::replace(block.begin(), block.end(), '\n', ' ');
  if (std::optional<nlohmann::json> marg = parse_object(block)) {
    return marg;
  }
  // The platform sometimes writes the literal with apostrophes.
  std::replace(block.begin(), block.end(), '\'', '"');
  return parse_object(block);
}

std::optional<nlohmann::json> load_local_cards_marg(const std::filesystem::path& cards_dir,
                                                    const std::string& knowledge_id) {
  const std::filesystem::path file = cards_dir / SAVED_CARDS_FILE;
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    return std::nullopt;
  }
  try {
    const std::string page =
        normalize_line_ends(drop_invalid_utf8(read_file_bytes(file, MAX_SAVED_CARDS_BYTES)));
    std::optional<nlohmann::json> marg = extract_marg_json(page);
    // Another lesson's videos would be saved under this lesson's name.
    const std::string lesson = marg ? saved_page_lesson(*marg, page) : std::string();
    if (!lesson.empty() && lesson != knowledge_id) {
      return std::nullopt;
    }
    return marg;
  } catch (const std::exception&) {
    return std::nullopt;  // a saved page that cannot be used is as good as none
  }
}

VideoIds video_ids(const nlohmann::json& attachment) {
  return {first_non_empty(attachment, "objectId", "objectid"),
          first_non_empty(attachment, "mid", "mid")};
}

VideoAttachments::iterator::iterator(const nlohmann::json* attachments, std::size_t index)
    : attachments_(attachments), index_(index) {
  skip_to_video();
}

VideoAttachments::iterator& VideoAttachments::iterator::operator++() {
  ++index_;
  skip_to_video();
  return *this;
}

void VideoAttachments::iterator::skip_to_video() {
  if (attachments_ == nullptr) {
    return;
  }
  for (; index_ < attachments_->size(); ++index_) {
    const nlohmann::json& attachment = (*attachments_)[index_];
    if (!attachment.is_object()) {
      throw CardsShapeError("cards object of the wrong shape: attachment " +
                            std::to_string(index_ + 1) + " is not an object");
    }
    const nlohmann::json* type = find_member(attachment, "type");
    if (type != nullptr && *type == "video") {
      return;
    }
  }
}

VideoAttachments::iterator VideoAttachments::begin() const {
  const nlohmann::json* attachments = find_member(*marg_, "attachments");
  if (is_empty(attachments)) {
    return end();
  }
  if (!attachments->is_array()) {
    throw CardsShapeError("cards object of the wrong shape: attachments is not an array");
  }
  return iterator(attachments, 0);
}

VideoAttachments::iterator VideoAttachments::end() const {
  const nlohmann::json* attachments = find_member(*marg_, "attachments");
  const std::size_t size =
      attachments != nullptr && attachments->is_array() ? attachments->size() : 0;
  return iterator(nullptr, size);
}
