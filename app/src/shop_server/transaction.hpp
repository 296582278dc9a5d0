#pragma once

// A station's transaction as it travels to the host and is committed there.

#include <cstdint>
#include <optional>

#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"

namespace korva::shop_server {

// The revision the station's document was made on, that document, and its stock delta.
struct Transaction {
    std::uint64_t base_revision = 0;
    const kavdb::KavDbDocument& document;
    const std::optional<kavdb::StockTransactionDelta>& delta;
};

}  // namespace korva::shop_server
