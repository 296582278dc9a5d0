/*
 * Parses stored text under the stored-text nesting limit and passes failures on unchanged.
 */
#include "kavdb/json_slice.hpp"

#include "json/result.hpp"
#include "json/text_reader.hpp"

namespace korva::kavdb {

Result<json::Value> parse_json_slice(std::string_view bytes) {
    return json::parse_text(bytes, json::kStoredTextNesting);
}

}  // namespace korva::kavdb
