// A lesson's cards object: the JSON the platform's cards page assigns to its script variable
// `mArg`, which lists the lesson's attachments, its videos among them.
#pragma once
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "http/http_session.hpp"
#include "platform/platform_query.hpp"

/// A cards object whose `attachments` or attachment `property` is not what the platform sends, or
/// that is nested deeper than any the platform sends.
class CardsShapeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// What a lesson's cards request gave.
struct CardsAnswer {
  long status = 0;                     // the platform's answer; no cards object unless 200
  std::optional<nlohmann::json> marg;  // the cards object; absent when none was found
  bool sign_in_page = false;           // the 200 answer was the platform's sign-in page
  bool from_saved_page = false;        // `marg` is the saved cards page's
};

/// The lesson's cards object from `cards_url`, or from the saved cards page in `saved_page_dir`
/// when the platform's 200 answer holds none. Prints nothing. Throws HttpError when the request
/// gets no complete response.
CardsAnswer fetch_cards(HttpSession& session, const std::string& cards_url,
                        const std::string& knowledge_id, const PlatformQuery& base_params,
                        const std::filesystem::path& saved_page_dir);

/// The object literal assigned to `mArg` in `cards_html`, parsed as JSON (a second time with
/// apostrophes read as double quotes); absent when there is none or it does not parse. Throws
/// CardsShapeError for data nested deeper than any cards object is.
std::optional<nlohmann::json> extract_marg_json(std::string_view cards_html);

/// The cards object of "cards.html" in `cards_dir` when it belongs to the lesson `knowledge_id`
/// (its mArg's `defaults.knowledgeid`, else a knowledge id the page names elsewhere) or names no
/// lesson at all; absent when it belongs to another lesson, or the file is missing, or anything
/// about it fails.
std::optional<nlohmann::json> load_local_cards_marg(const std::filesystem::path& cards_dir,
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

/// The video attachments of a cards object, walked lazily in array order: each element is looked
/// at only when the walk reaches it, and one of the wrong shape throws CardsShapeError there,
/// after the videos before it were handed out.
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
      return (*attachments_)[index_];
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
    iterator(const nlohmann::json* attachments, std::size_t index);
    void skip_to_video();

    const nlohmann::json* attachments_ = nullptr;
    std::size_t index_ = 0;
  };

  explicit VideoAttachments(const nlohmann::json& marg) : marg_(&marg) {}
  iterator begin() const;
  iterator end() const;

 private:
  const nlohmann::json* marg_;
};

inline VideoAttachments iter_video_attachments(const nlohmann::json& marg) {
  return VideoAttachments(marg);
}
