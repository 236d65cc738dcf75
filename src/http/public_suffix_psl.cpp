/*
 * Puts both questions to libpsl's built-in list; where libpsl has none, psl_builtin gives null,
 * and then no domain is registrable and no name a public suffix.
 */
#include <libpsl.h>

#include "http/public_suffix_detail.hpp"

std::optional<std::string> listed_registrable_domain(const std::string& host) {
  const psl_ctx_t* psl = psl_builtin();
  const char* registrable = psl ? psl_registrable_domain(psl, host.c_str()) : nullptr;
  if (registrable == nullptr) {
    return std::nullopt;
  }
  return std::string(registrable);
}

bool is_listed_public_suffix(const std::string& domain) {
  const psl_ctx_t* psl = psl_builtin();
  return psl != nullptr && psl_is_public_suffix(psl, domain.c_str()) != 0;
}
