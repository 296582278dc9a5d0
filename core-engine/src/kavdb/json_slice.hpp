#pragma once

#include <string_view>

#include "json/result.hpp"
#include "json/value.hpp"

namespace korva::kavdb {

// A whole stored text as a generic value: nesting budget 128, then only whitespace.
Result<json::Value> parse_json_slice(std::string_view bytes);

}  // namespace korva::kavdb
