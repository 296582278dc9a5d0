#pragma once

// The workspace records' readers by their workspace names: optional rows and deltas in text,
// and one list reader pair per element type. All of them are the record layer's generic readers
// over the records' field tables; the names are what the vault, LAN and command code call.

#include <cstdint>
#include <optional>
#include <vector>

#include "json/record.hpp"
#include "json/result.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"
#include "kavdb/outbox.hpp"
#include "kavdb/rows.hpp"
#include "kavdb/text_readers.hpp"
#include "kavdb/wire.hpp"
#include "model/area.hpp"

namespace korva::kavdb {

// The pending member value of a parsed object as a u64: "value is missing" without one.
Result<std::uint64_t> value_to_u64(const json::Value* value);

// null gives none; anything else is read as the record.
inline Result<std::optional<JobRow>> read_json_opt_job(TextReader& in) {
    return json::Codec<std::optional<JobRow>>::from_text(in);
}
inline Result<std::optional<StockTransactionDelta>> read_json_opt_delta(TextReader& in) {
    return json::Codec<std::optional<StockTransactionDelta>>::from_text(in);
}
inline Result<std::optional<AuditLogEntry>> read_json_opt_audit_entry(TextReader& in) {
    return json::Codec<std::optional<AuditLogEntry>>::from_text(in);
}

// A list read from a parsed array ("a sequence"; each element an object or an array of its
// record) and the same list in text. The first failing element fails the list.
#define KORVA_KAVDB_LIST_READERS(name, T)                                                     \
    inline Result<std::vector<T>> read_##name##_list_value(const json::Value& v) {      \
        return read_list_value<T>(v);                                                         \
    }                                                                                         \
    inline Result<std::vector<T>> read_##name##_list_text(TextReader& in) {             \
        return read_list_text<T>(in);                                                         \
    }

KORVA_KAVDB_LIST_READERS(material_row, MaterialRow)
KORVA_KAVDB_LIST_READERS(plate_row, PlateRow)
KORVA_KAVDB_LIST_READERS(offcut_row, OffcutRow)
KORVA_KAVDB_LIST_READERS(job_row, JobRow)
KORVA_KAVDB_LIST_READERS(target_area, TargetArea)
KORVA_KAVDB_LIST_READERS(void_rect, VoidRect)
KORVA_KAVDB_LIST_READERS(stock_ledger_entry, StockLedgerEntry)
KORVA_KAVDB_LIST_READERS(customer_row, CustomerRow)
KORVA_KAVDB_LIST_READERS(role_row, RoleRow)
KORVA_KAVDB_LIST_READERS(user_row, UserRow)
KORVA_KAVDB_LIST_READERS(audit_log_entry, AuditLogEntry)
KORVA_KAVDB_LIST_READERS(plate_deduction, PlateDeduction)
KORVA_KAVDB_LIST_READERS(offcut_deduction, OffcutDeduction)
KORVA_KAVDB_LIST_READERS(offline_queued_commit, OfflineQueuedCommit)
KORVA_KAVDB_LIST_READERS(connected_client_info, ConnectedClientInfo)

#undef KORVA_KAVDB_LIST_READERS

}  // namespace korva::kavdb
