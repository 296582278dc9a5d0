#pragma once

// A station's transaction as it travels to the host and is committed there.

#include <cstdint>
#include <optional>

#include "kavdb/changeset.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"

namespace korva::shop_server {

// The revision the station's document was made on, that document, its stock delta, and what the
// station changed since the document it took (none from an older station).
struct Transaction {
    std::uint64_t base_revision = 0;
    const kavdb::KavDbDocument& document;
    const std::optional<kavdb::StockTransactionDelta>& delta;
    const kavdb::Changeset* changes = nullptr;
    // The station that saves, where it names itself (a newer station): its saves' ids are kept
    // under that name.
    const kavdb::StationIdentity* station = nullptr;
    // False for changes that came without their document: `document` is then no one's and unread.
    bool document_sent = true;
};

}  // namespace korva::shop_server
