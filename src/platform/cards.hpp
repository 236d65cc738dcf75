// A lesson's cards object: the JSON the platform's cards page assigns to its script variable
// `mArg`, which lists the lesson's attachments, its videos among them; where it is found, and the
// walk over its videos.
#pragma once
#include <cstddef>
#include <filesystem>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "http/http_session.hpp"
#include "platform/cards_data.hpp"
#include "platform/platform_query.hpp"

/// What a lesson's cards request gave.
struct CardsAnswer {
  long status = 0;                // the platform's answer; no cards object unless 200
  std::optional<CardsData> marg;  // the cards object; absent when none was found
  bool sign_in_page = false;      // the 200 answer was the platform's sign-in page
  bool from_saved_page = false;   // `marg` is the saved cards page's
};

/// The lesson's cards object from `cards_url`, or from the saved cards page `saved_cards_file`
/// when the platform's 200 answer holds none. Prints nothing. Throws HttpError when the request
/// gets no complete response, CardsShapeError as extract_marg_json does.
CardsAnswer fetch_cards(HttpSession& session, const std::string& cards_url,
                        const std::string& knowledge_id, const PlatformQuery& base_params,
                        const std::filesystem::path& saved_cards_file);

/// The object literal assigned to `mArg` in `cards_html` (the text from its "{" through the first
/// "};"), read as JSON with its line feeds read as spaces, and a second time with apostrophes read
/// as double quotes too; absent when there is none or it is not JSON either way. Throws
/// CardsShapeError for data nested deeper than MAX_JSON_DEPTH levels.
std::optional<CardsData> extract_marg_json(std::string_view cards_html);

/// The cards object of the saved cards page `cards_file` when it belongs to the lesson
/// `knowledge_id` (its mArg's `defaults.knowledgeid`, else a knowledge id the page names elsewhere)
/// or names no lesson at all; absent when it belongs to another lesson, or the file is missing, or
/// it cannot be read or used.
std::optional<CardsData> load_local_cards_marg(const std::filesystem::path& cards_file,
                                               const std::string& knowledge_id);

/// A video's ids; either may be null (absent).
struct VideoIds {
  const nlohmann::json* object_id;
  const nlohmann::json* mid;
};

/// The object id and media id of a video attachment: `objectId` and `mid` when not empty, else the
/// `objectid` and `mid` members of its `property` object. Throws CardsShapeError when that
/// `property` is there and not an object. The pointers point into `attachment`.
VideoIds video_ids(const nlohmann::json& attachment);

/// The video attachments of a cards object, walked in array order: a fault in the attachments
/// (CardsData::failure) throws CardsShapeError when the walk reaches it, after the videos before
/// it were handed out.
class VideoAttachments {
 public:
  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = nlohmann::json;
    using difference_type = std::ptrdiff_t;
    using pointer = const nlohmann::json*;
    using reference = const nlohmann::json&;

    iterator() = default;
    reference operator*() const {
      return cards_->videos[index_];
    }
    pointer operator->() const {
      return &**this;
    }
    iterator& operator++();
    void operator++(int) {
      ++*this;
    }
    bool operator==(const iterator& other) const {
      return index_ == other.index_;
    }

   private:
    friend class VideoAttachments;
    iterator(const CardsData* cards, std::size_t index);
    void fail_at_end() const;

    const CardsData* cards_ = nullptr;
    std::size_t index_ = 0;
  };

  explicit VideoAttachments(const CardsData& cards) : cards_(&cards) {}
  iterator begin() const;
  iterator end() const;

 private:
  const CardsData* cards_;
};

inline VideoAttachments iter_video_attachments(const CardsData& cards) {
  return VideoAttachments(cards);
}
