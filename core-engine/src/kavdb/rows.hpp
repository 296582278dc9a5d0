#pragma once

// Rows of the workspace document, as far as the engine's orderings read them. The workspace
// records replace these with their full field tables; the names and types below stay.

#include <cstdint>
#include <string>

#include "model/units.hpp"

namespace korva::kavdb {

// A row of the audit log.
struct AuditLogEntry {
    std::uint64_t timestamp_ms = 0;
    friend bool operator==(const AuditLogEntry&, const AuditLogEntry&) = default;
};

// A row of the stock ledger.
struct StockLedgerEntry {
    std::uint64_t revision = 0;
    std::uint64_t timestamp_ms = 0;
    friend bool operator==(const StockLedgerEntry&, const StockLedgerEntry&) = default;
};

// A row of the jobs table; `created_at` is a time stamp text, compared byte by byte.
struct JobRow {
    std::string created_at;
    friend bool operator==(const JobRow&, const JobRow&) = default;
};

// A row of the offcut inventory.
struct OffcutRow {
    Mm width = 0;
    Mm height = 0;
    friend bool operator==(const OffcutRow&, const OffcutRow&) = default;
};

}  // namespace korva::kavdb
