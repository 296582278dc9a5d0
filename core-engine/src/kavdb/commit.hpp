#pragma once

// Committing one station's save into the document the holder keeps: a transaction already in
// the ledger changes nothing; a save on the latest revision replaces the document; a stale save
// is merged into the holder's document and its stock movements are replayed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"

namespace korva::kavdb {

inline constexpr std::string_view kDefaultMachineLabel = "Workshop-PC";

struct TransactionCommit {
    const KavDbDocument& held;
    std::uint64_t base_revision = 0;
    const KavDbDocument& sent;
    // None: a save without a delta.
    const StockTransactionDelta* delta = nullptr;
    std::string_view machine_label;
    // Milliseconds since the Unix epoch; the caller reads the clock.
    std::uint64_t now_ms = 0;
    // The document the station's save was built on, where the holder kept it: a stale save then
    // brings exactly what the station changed, its stock as the amounts the station moved.
    const KavDbDocument* started_from = nullptr;
    // Who saves: the kept ids go under its id; none names the station by its label.
    const StationIdentity* station = nullptr;
};

// The next held document. Pure and total: sums saturate, subtractions stop at 0.
KavDbDocument apply_transaction_delta(const TransactionCommit& commit);

// Whether the holder can no longer tell if the delta's transaction was committed: it is in
// neither the ledger nor the kept ids, the station that made it (by `station_name`) has begun to
// have its own ids forgotten, and it was made before the oldest of them that is kept, both times
// on that station's clock.
bool older_than_kept_transactions(const KavDbDocument& held, const StockTransactionDelta& delta,
                                  std::string_view station);

// At the front unless the ledger holds that `tx_id`; then the first kLedgerRetention stay.
void insert_ledger_entry(std::vector<StockLedgerEntry>& ledger, StockLedgerEntry entry);
// At the front unless the log holds that `id`; then newest first, kAuditRetention kept.
void insert_audit_entry(std::vector<AuditLogEntry>& log, AuditLogEntry entry);
// The same for many rows at once, sorted once: a save's rows cost their count, not the log's.
void insert_audit_entries(std::vector<AuditLogEntry>& log, std::vector<AuditLogEntry> entries);
// Lowers each named row by its count (not below 0), then drops every row left at 0.
void deduct_offcut_quantities(std::vector<OffcutRow>& offcuts,
                              const std::unordered_map<std::string, std::uint32_t>& counts);

// Helpers of every commit path. Leading and trailing white space cut off.
std::string_view trim(std::string_view text);
// The delta's ledger row (at that revision, by that station) and its audit row, when new.
void record_delta_rows(KavDbDocument& result, const StockTransactionDelta& delta, std::uint64_t revision,
                       std::string_view label);
void stamp_meta(KavDbMeta& meta, std::uint64_t revision, std::uint64_t now_ms, std::string_view label);
// Whether the ledger or the kept ids hold that transaction.
bool was_committed(const KavDbDocument& held, std::string_view tx_id);
// The held kept ids and this one go on into the next document, within each station's bounds: a
// station the holder keeps no ids of yet gets a place only while there is one, and never takes
// another station's.
void remember_transaction(KavDbDocument& result, const KavDbDocument& held, const CommittedTransaction& newest);
// The kept id of a transaction committed now for the station named `station` (`station_name`),
// with the time the station made it at (its delta's ledger row) on its own clock.
CommittedTransaction committed_transaction(std::string_view tx_id, std::string_view station, std::uint64_t now_ms,
                                           const StockTransactionDelta* delta);
// The label a commit writes: the trimmed machine label, or the default one.
std::string commit_label(std::string_view machine_label);

// NONE, HORIZONTAL or VERTICAL: AUTO resolved from the grain flag and the row's shape.
GrainDirection effective_grain(const OffcutRow& row);

}  // namespace korva::kavdb
