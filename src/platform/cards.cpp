#include "platform/cards.hpp"

#include <cstddef>
#include <string>

#include "platform/subtitles.hpp"
#include "util/files.hpp"
#include "util/json_util.hpp"
#include "util/limits.hpp"
#include "util/text.hpp"

namespace {

// The `{...}` assigned to mArg, as the pattern `mArg\s*=\s*\{.*?\};` finds it (dot matching line
// breaks, \s the program's white space): the block from the "{" through the first "}" directly
// followed by ";".
std::optional<std::string_view> find_marg_literal(std::string_view text) {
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

// The digits after the first "knowledgeid" (any letter case) that is followed, past quotes and
// white space, by "=" or ":": how a saved cards page names its lesson outside mArg (its own
// address, a form field); empty when it names none.
std::string knowledge_id_in(std::string_view text) {
  constexpr std::string_view NAME = "knowledgeid";
  const auto is_name_at = [&](std::size_t at) {
    for (std::size_t i = 0; i < NAME.size(); ++i) {
      const char c = text[at + i];
      if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != NAME[i]) {
        return false;
      }
    }
    return true;
  };
  for (std::size_t at = 0; at + NAME.size() <= text.size(); ++at) {
    if (!is_name_at(at)) {
      continue;
    }
    std::size_t pos = at + NAME.size();
    const auto skip = [&](std::string_view characters) {
      while (pos < text.size() && characters.find(text[pos]) != std::string_view::npos) {
        ++pos;
      }
    };
    skip("\"' ");
    if (pos >= text.size() || (text[pos] != '=' && text[pos] != ':')) {
      continue;
    }
    ++pos;
    skip("\"' ");
    const std::size_t digits = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      ++pos;
    }
    if (pos > digits) {
      return std::string(text.substr(digits, pos - digits));
    }
  }
  return {};
}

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

}  // namespace

CardsAnswer fetch_cards(HttpSession& session, const std::string& cards_url,
                        const std::string& knowledge_id, const PlatformQuery& base_params,
                        const std::filesystem::path& saved_cards_file) {
  PlatformQuery query = base_params;
  query.emplace_back("knowledgeid", knowledge_id);
  HttpResponse response = session.get(cards_url, to_query(query));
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
  std::string().swap(response.text);  // not held while the saved page is read
  answer.marg = load_local_cards_marg(saved_cards_file, knowledge_id);
  answer.from_saved_page = answer.marg.has_value();
  return answer;
}

std::optional<CardsData> extract_marg_json(std::string_view cards_html) {
  const std::optional<std::string_view> literal = find_marg_literal(cards_html);
  if (!literal) {
    return std::nullopt;
  }
  if (std::optional<CardsData> cards = read_cards(*literal, false)) {
    return cards;
  }
  // The platform sometimes writes the literal with apostrophes.
  return read_cards(*literal, true);
}

std::optional<CardsData> load_local_cards_marg(const std::filesystem::path& file,
                                               const std::string& knowledge_id) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    return std::nullopt;
  }
  try {
    // One step at a time, so that at most two copies of the page are held.
    std::string page = read_file_bytes(file, MAX_SAVED_CARDS_BYTES);
    page = drop_invalid_utf8(page);
    page = normalize_line_ends(page);
    std::optional<CardsData> cards = extract_marg_json(page);
    // Another lesson's videos would be saved under this lesson's name.
    const std::string lesson = !cards                   ? std::string()
                               : !cards->lesson.empty() ? cards->lesson
                                                        : knowledge_id_in(page);
    if (!lesson.empty() && lesson != knowledge_id) {
      return std::nullopt;
    }
    return cards;
  } catch (const FileError&) {
    return std::nullopt;  // a saved page that cannot be read is as good as none
  } catch (const CardsShapeError&) {
    return std::nullopt;  // nor is one that no lesson of the platform could have
  }
}

VideoIds video_ids(const nlohmann::json& attachment) {
  return {first_non_empty(attachment, "objectId", "objectid"),
          first_non_empty(attachment, "mid", "mid")};
}

VideoAttachments::iterator::iterator(const CardsData* cards, std::size_t index)
    : cards_(cards), index_(index) {
  fail_at_end();
}

VideoAttachments::iterator& VideoAttachments::iterator::operator++() {
  ++index_;
  fail_at_end();
  return *this;
}

void VideoAttachments::iterator::fail_at_end() const {
  if (cards_ != nullptr && index_ == cards_->videos.size() && cards_->failure) {
    throw CardsShapeError(*cards_->failure);
  }
}

VideoAttachments::iterator VideoAttachments::begin() const {
  return iterator(cards_, 0);
}

VideoAttachments::iterator VideoAttachments::end() const {
  return iterator(nullptr, cards_->videos.size());
}
