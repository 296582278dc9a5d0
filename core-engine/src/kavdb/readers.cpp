// The workspace readers that are not templates.

#include "kavdb/readers.hpp"

#include "json/record.hpp"

namespace korva::kavdb {

Result<std::uint64_t> value_to_u64(const json::Value* value) {
    if (value == nullptr) return json::failure("value is missing");
    return json::Codec<std::uint64_t>::from_value(*value);
}

}  // namespace korva::kavdb
