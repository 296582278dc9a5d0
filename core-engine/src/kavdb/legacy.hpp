#pragma once

// The one-time conversion of the old plain-JSON vault file into a workspace document. Lenient:
// apart from the two top-level checks every missing or ill-typed value takes a default, and
// entries that cannot make a row are skipped.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "json/result.hpp"
#include "json/value.hpp"
#include "kavdb/document.hpp"

namespace korva::kavdb {

// A real old vault file is a few MiB; converting one costs tens of times its size, so a far
// larger file is refused rather than converted.
inline constexpr std::size_t kMaxLegacyVaultBytes = 16u << 20;

// `now_ms`, the conversion time, stamps the document and names its one ledger row; the caller
// reads the clock.
Result<KavDbDocument> migrate_legacy_vault(std::string_view bytes, std::uint64_t now_ms);

// One element of an old area's `voids`: a complete VoidRect object, or an array of its five
// values; anything else is dropped.
std::optional<VoidRect> legacy_void_from_value(const json::Value& value);

}  // namespace korva::kavdb
