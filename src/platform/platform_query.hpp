// The platform's requests hold their query entries as JSON scalars, taken from cards data as they
// are; this is how they are written on the wire.
#pragma once
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "http/query.hpp"

/// Ordered entries; a null value stands for an absent one.
using PlatformQuery = std::vector<std::pair<std::string, nlohmann::json>>;

/// The query the transport sends: texts as they are, numbers in decimal, booleans as True and
/// False (the platform's own notation, as its failure message shows them), null left out.
QueryMap to_query(const PlatformQuery& params);
