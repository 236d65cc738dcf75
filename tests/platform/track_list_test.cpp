/*
 * Pins down how parse_track_list treats a text: which tracks it returns, which texts it refuses,
 * and what it costs. A problem inside one element comes back in the result's failure beside the
 * tracks read before it, while a text that holds no list at all raises TrackListError. Tables of
 * cases cover both outcomes, and two helpers build inputs at or just past the depth and size
 * limits. A last test, left out on Windows, runs itself in child processes to compare peak memory
 * with and without parsing.
 */
#include "platform/track_list.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/child_probe.hpp"
#endif
#include "util/json_util.hpp"

namespace {

using Tracks = std::vector<Track>;

// The nesting depth equals `levels`, so 2 gives `[[]]`. Callers pass MAX_JSON_DEPTH for the
// deepest accepted text and one more for the shallowest refused one.
std::string nested_arrays(std::size_t levels) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// `[{},{},...]` of about `bytes` bytes.
std::string empty_tracks(std::size_t bytes) {
  std::string text = "[{}";
  // The 4 stands for the next `,{}` and the closing bracket, so the result stays below `bytes` by
  // one to three bytes once `bytes` is above 7. For 10 the loop runs once and gives `[{},{}]`, 7
  // bytes long. A request of the limit plus 8 is therefore still over the limit, and a request of
  // the limit itself is under it.
  while (text.size() + 4 < bytes) {
    text += ",{}";
  }
  return text + "]";
}

}  // namespace

// Comparing two vectors of tracks looks this operator up by the argument's type, which does not
// search the unnamed namespace above; moved in there it would not be found.
bool operator==(const Track& a, const Track& b) {
  return a.url == b.url && a.language == b.language && a.is_default == b.is_default;
}

// GoogleTest calls this to show a track in a failed expectation; without it the message would fall
// back to raw bytes. The flag prints as 0 or 1.
static void PrintTo(const Track& track, std::ostream* out) {
  *out << "{" << track.url << ", " << track.language << ", " << track.is_default << "}";
}

TEST(ParseTrackList, ReadsTheTracksUpToTheFirstProblem) {
  struct Case {
    const char* why;
    std::string text;
    Tracks tracks;
    // Empty when the walk reached the end of the list; otherwise the whole message, which counts
    // tracks from 1.
    std::optional<std::string> failure;
  };
  // A url that is null, false, zero or an empty text, array or object only drops its track,
  // whereas any other value that is not text ends the walk. Dropped tracks still take a number: in
  // `[{},{"url":""},{"url":1.5}]` nothing is kept, yet the message names track 3.
  const Case cases[] = {
      {"two tracks",
       R"([{"url":"a","language":"zh"},{"url":"b","lang":"en","isDefault":true}])",
       {{"a", "zh", false}, {"b", "en", true}},
       std::nullopt},
      {"white space around, of any kind",
       "\u3000\n [{\"url\":\"a\"}] \r\n",
       {{"a", "", false}},
       std::nullopt},
      {"no tracks: an empty array, object or text", "[]", {}, std::nullopt},
      {"empty object", " {} ", {}, std::nullopt},
      {"empty text", R"("")", {}, std::nullopt},
      {"empty urls are skipped",
       R"([{"url":""},{"language":"en"},{"url":null},{"url":0},{"url":0.0},{"url":false},)"
       R"({"url":[]},{"url":{}},{"url":"c"}])",
       {{"c", "", false}},
       std::nullopt},
      {"language before lang; each only when text",
       R"([{"url":"a","lang":"en","language":"zh"},{"url":"b","language":5,"lang":"en"},)"
       R"({"url":"c","language":["zh"]}])",
       {{"a", "zh", false}, {"b", "en", false}, {"c", "", false}},
       std::nullopt},
      {"default only when true",
       R"([{"url":"a","default":true},{"url":"b","isDefault":1},{"url":"c","default":"true"}])",
       {{"a", "", true}, {"b", "", false}, {"c", "", false}},
       std::nullopt},
      {"a member given twice keeps its last value",
       R"([{"url":5,"url":"a","isDefault":true,"isDefault":false},{"url":"b","url":""}])",
       {{"a", "", false}},
       std::nullopt},
      {"members inside other values are not the track's",
       R"([{"x":{"url":"inner","language":"en"},"url":"a","y":[{"isDefault":true}]}])",
       {{"a", "", false}},
       std::nullopt},
      {"an element that is not an object stops the walk",
       R"([{"url":"a"},7,{"url":"b"}])",
       {{"a", "", false}},
       "track 2 is number, not an object"},
      {"an array element", R"([[{"url":"a"}]])", {}, "track 1 is array, not an object"},
      {"text, null and boolean elements",
       R"([{"url":"a"},{},"b"])",
       {{"a", "", false}},
       "track 3 is string, not an object"},
      {"a null element", "[null]", {}, "track 1 is null, not an object"},
      {"a url that is not text", R"([{"url":12}])", {}, "the url of track 1 is number, not text"},
      {"a url that is a non-empty array",
       R"([{"url":"a"},{"url":[0]},{"url":"b"}])",
       {{"a", "", false}},
       "the url of track 2 is array, not text"},
      {"a url that is a non-empty object",
       R"([{"url":{"href":"a"}}])",
       {},
       "the url of track 1 is object, not text"},
      {"a url that is true", R"([{"url":true}])", {}, "the url of track 1 is boolean, not text"},
      {"a url longer than any track's",
       R"([{"url":"a"},{"url":")" + std::string(MAX_TRACK_URL_BYTES + 1, 'u') + R"("},{"url":"b"}])",
       {{"a", "", false}},
       "the url of track 2 is longer than 4096 bytes"},
      {"skipped tracks count in the numbering",
       R"([{},{"url":""},{"url":1.5}])",
       {},
       "the url of track 3 is number, not text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const TrackList list = parse_track_list(c.text);
    // Both halves are compared because a problem must not discard what came before it:
    // `[{"url":"a"},7,{"url":"b"}]` has to yield track a, nothing of b, and a failure naming track
    // 2.
    EXPECT_EQ(list.tracks, c.tracks);
    EXPECT_EQ(list.failure, c.failure);
  }
}

TEST(ParseTrackList, RefusesTextThatHoldsNoTrackList) {
  struct Case {
    const char* why;
    std::string text;
    std::string message;  // its start
  };
  // Inputs are built from the limit constants but the messages spell out 512 levels and 4 MiB, so
  // a changed constant needs its message changed here too. The row with the stray `x` shows that
  // the text is checked to its end even after a bad element: the 7 alone would be a returned
  // failure, but the later syntax error must throw.
  const Case cases[] = {
      {"an HTML page", "<!DOCTYPE html><html></html>", "invalid JSON: parse error at line 1"},
      {"nothing but white space", " \n", "invalid JSON: parse error at line 1, column 1"},
      {"invalid JSON after a bad element wins over the element", R"([{"url":"a"},7,{"url":"b"} x)",
       "invalid JSON: "},
      {"a list cut off", R"([{"url":"a"})", "invalid JSON: "},
      {"invalid UTF-8 in a string", "[\"\xFF\"]", "invalid JSON: "},
      {"a number too large", "[1e999]", "invalid JSON: "},
      {"an object with members", R"({"url": "x"})", "the track list is object, not an array"},
      {"text", R"("x")", "the track list is string, not an array"},
      {"a number", "0", "the track list is number, not an array"},
      {"null", "null", "the track list is null, not an array"},
      {"false", "false", "the track list is boolean, not an array"},
      {"nested one level too deep", nested_arrays(MAX_JSON_DEPTH + 1),
       "invalid JSON: nested deeper than 512 levels"},
      {"nested too deep inside a track", "[{\"url\":" + nested_arrays(MAX_JSON_DEPTH) + "}]",
       "invalid JSON: nested deeper than 512 levels"},
      {"larger than the limit", empty_tracks(MAX_TRACK_LIST_BYTES + 8),
       "the track list is larger than 4 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      parse_track_list(c.text);
      // Reached only if the call returned. It records the failure without leaving the loop, so the
      // remaining cases still run.
      ADD_FAILURE() << "no exception";
    } catch (const TrackListError& error) {
      EXPECT_TRUE(std::string(error.what()).starts_with(c.message)) << error.what();
    }
  }
  // The other side of the depth limit: at exactly MAX_JSON_DEPTH the text is accepted as JSON, so
  // the complaint is about its first element and is returned, not thrown.
  EXPECT_EQ(parse_track_list(nested_arrays(MAX_JSON_DEPTH)).failure,
            "track 1 is array, not an object")
      << "as deep as allowed";
}

TEST(ParseTrackList, FailsFastOnEndlessNesting) {
  // Exactly as long as the limit allows, so the depth must be what refuses it. No bracket is ever
  // closed, so reading on to the end would give a different syntax error.
  const std::string text(MAX_TRACK_LIST_BYTES, '[');
  try {
    parse_track_list(text);
    ADD_FAILURE() << "no exception";
  } catch (const TrackListError& error) {
    EXPECT_EQ(error.what(), json_too_deep_message(MAX_JSON_DEPTH));
  }
}

#ifndef _WIN32  // a child's peak memory is measured through the process runner, which is POSIX
// A JSON value per element of 4 MiB of `[{},{},...]` took over 100 MB.
TEST(ParseTrackListSlow, TakesLittleMemoryForAHugeList) {
  const std::string probe = child_probe();
  // The same test body serves parent and child: a non-empty probe name means this process is the
  // one being measured.
  if (!probe.empty()) {
    const std::string text = empty_tracks(MAX_TRACK_LIST_BYTES);
    // The condition groups as (probe is "parse" and tracks were found) ? 3 : 0. The "text only"
    // child thus never parses, and the parsing child also ends with 0, because every `{}` lacks a
    // url and is dropped.
    finish_probe(probe == "parse" && !parse_track_list(text).tracks.empty() ? 3 : 0);
  }
  // Both children build the same text, so subtracting this baseline leaves what parsing adds.
  const ProbeResult text_only = run_probe_in_child("text only");
  const ProbeResult parsed = run_probe_in_child("parse");
  ASSERT_EQ(text_only.exit_status, 0) << text_only.err;
  ASSERT_EQ(parsed.exit_status, 0) << parsed.err;
  ASSERT_GT(text_only.peak_rss_kib, 0);
  // AddressSanitizer, when the tests are built with it, adds its shadow and red zones, and holds
  // up to 256 MiB of freed memory in its quarantine instead of handing it out again: each track
  // of the list is a value freed once it is read. The Release build checks the reader's own bound.
#ifdef __SANITIZE_ADDRESS__
  constexpr long MAX_EXTRA_KIB = 512 * 1024;
#else
  // At three bytes an element, 4 MiB holds about 1.4 million elements, so this leaves roughly six
  // bytes for each: too little to keep a value per element.
  constexpr long MAX_EXTRA_KIB = 8 * 1024;
#endif
  EXPECT_LT(parsed.peak_rss_kib - text_only.peak_rss_kib, MAX_EXTRA_KIB)
      << "peak RSS " << parsed.peak_rss_kib << " KiB, of which the text alone "
      << text_only.peak_rss_kib << " KiB";
}
#endif
