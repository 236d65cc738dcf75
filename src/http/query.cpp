#include "http/query.hpp"

namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The text a value is sent as: texts as they are, numbers in decimal, booleans as True/False, the
// way the failure message of a subtitle retrieval shows them.
std::string query_text(const nlohmann::json& value) {
  if (value.is_string()) {
    return value.get<std::string>();
  }
  if (value.is_boolean()) {
    return value.get<bool>() ? "True" : "False";
  }
  return value.dump();
}

}  // namespace

std::string form_url_encode(std::string_view text) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (is_unreserved(c)) {
      out.push_back(ch);
    } else if (c == ' ') {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(HEX[c >> 4]);
      out.push_back(HEX[c & 0x0F]);
    }
  }
  return out;
}

std::string encode_query(const QueryMap& params) {
  std::string query;
  for (const auto& [key, value] : params) {
    if (value.is_null()) {
      continue;
    }
    if (!query.empty()) {
      query.push_back('&');
    }
    query += form_url_encode(key);
    query.push_back('=');
    query += form_url_encode(query_text(value));
  }
  return query;
}

std::string query_value(const QueryMap& params, std::string_view key) {
  for (const auto& [name, value] : params) {
    if (name == key && value.is_string()) {
      return value.get<std::string>();
    }
  }
  return {};
}
