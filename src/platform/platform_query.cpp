/*
 * Turns JSON-valued query entries into the transport's text entries, in their order.
 */
#include "platform/platform_query.hpp"

QueryMap to_query(const PlatformQuery& params) {
  QueryMap query;
  query.reserve(params.size());
  for (const auto& [key, value] : params) {
    if (value.is_null()) {
      query.emplace_back(key, std::nullopt);
    } else if (value.is_string()) {
      // dump() would put quotes around the text.
      query.emplace_back(key, value.get<std::string>());
    } else if (value.is_boolean()) {
      query.emplace_back(key, value.get<bool>() ? "True" : "False");
    } else {
      // Numbers land here.
      query.emplace_back(key, value.dump());
    }
  }
  return query;
}
