#pragma once

// The workspace document: its metadata and ten tables.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "json/result.hpp"
#include "json/value.hpp"
#include "kavdb/rows.hpp"
#include "model/area.hpp"

namespace korva::kavdb {

// The layout version every committed and every new document carries.
inline constexpr std::uint32_t kDocumentSchemaVersion = 2;

struct KavDbMeta {
    std::uint32_t schema_version = 0;
    std::string db_id;
    std::uint64_t revision = 0;
    std::uint64_t updated_at_ms = 0;
    std::string updated_by;
    std::optional<std::string> active_material_id;
    bool auth_enabled = false;

    friend bool operator==(const KavDbMeta&, const KavDbMeta&) = default;

    static constexpr std::string_view json_name = "KavDbMeta";
    static constexpr auto json_fields() {
        using S = KavDbMeta;
        return std::tuple{
            json::field("schema_version", &S::schema_version),
            json::field("db_id", &S::db_id),
            json::field("revision", &S::revision),
            json::field("updated_at_ms", &S::updated_at_ms),
            json::field("updated_by", &S::updated_by),
            json::field("active_material_id", &S::active_material_id, json::defaulted),
            json::field("auth_enabled", &S::auth_enabled, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(KavDbMeta)
};

// A transaction the holder committed, remembered beyond the ledger's rows so that a resend
// whose answer was lost is recognised however late it comes.
struct CommittedTransaction {
    std::string tx_id;
    std::uint64_t committed_at_ms = 0;

    friend bool operator==(const CommittedTransaction&, const CommittedTransaction&) = default;

    static constexpr std::string_view json_name = "CommittedTransaction";
    static constexpr auto json_fields() {
        using S = CommittedTransaction;
        return std::tuple{
            json::field("tx_id", &S::tx_id),
            json::field("committed_at_ms", &S::committed_at_ms, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(CommittedTransaction)
};

// When a field of a row was last changed, in the order of edits every station stamps its
// changes in (see kavdb/changeset.hpp). An empty `field` marks the row's removal; a removed row
// is kept beside its mark, so that an edit stamped after the removal can bring it back.
struct EditStamp {
    std::string table;
    std::string id;
    std::string field;
    std::uint64_t stamp = 0;
    std::optional<json::Value> row;

    friend bool operator==(const EditStamp&, const EditStamp&) = default;

    static constexpr std::string_view json_name = "EditStamp";
    static constexpr auto json_fields() {
        using S = EditStamp;
        return std::tuple{
            json::field("table", &S::table),
            json::field("id", &S::id),
            json::field("field", &S::field, json::defaulted),
            json::field("stamp", &S::stamp),
            json::field("row", &S::row, json::defaulted, json::omit_when_none),
        };
    }
    KORVA_JSON_RECORD(EditStamp)
};

struct KavDbDocument {
    KavDbMeta meta;
    std::vector<MaterialRow> materials_table;
    std::vector<PlateRow> plates_table;
    std::vector<OffcutRow> offcuts_table;
    std::vector<JobRow> jobs_table;
    std::vector<TargetArea> draft_areas_table;
    // Newest first, at most kLedgerRetention entries once committed.
    std::vector<StockLedgerEntry> stock_ledger_table;
    std::vector<CustomerRow> customers_table;
    std::vector<RoleRow> roles_table;
    std::vector<UserRow> users_table;
    // Newest first, at most kAuditRetention entries once committed.
    std::vector<AuditLogEntry> audit_log_table;
    // Newest first; kept by the commit. Written only when not empty and by key only: readers
    // that do not know the key pass over it, and the array form keeps its eleven elements.
    std::vector<CommittedTransaction> committed_transactions;
    // Kept by the holder like the transaction ids, written the same way.
    std::vector<EditStamp> edit_stamps;

    friend bool operator==(const KavDbDocument&, const KavDbDocument&) = default;

    // A stored payload: one document, then only whitespace (nesting budget 128).
    static Result<KavDbDocument> from_json_slice(std::string_view bytes);

    static constexpr std::string_view json_name = "KavDbDocument";
    // The meta and the ten tables; the kept transaction ids have no place in the array form.
    static constexpr std::size_t json_array_length = 11;
    static constexpr auto json_fields() {
        using S = KavDbDocument;
        return std::tuple{
            json::field("meta", &S::meta),
            json::field("materials_table", &S::materials_table, json::defaulted),
            json::field("plates_table", &S::plates_table, json::defaulted),
            json::field("offcuts_table", &S::offcuts_table, json::defaulted),
            json::field("jobs_table", &S::jobs_table, json::defaulted),
            json::field("draft_areas_table", &S::draft_areas_table, json::defaulted),
            json::field("stock_ledger_table", &S::stock_ledger_table, json::defaulted),
            json::field("customers_table", &S::customers_table, json::defaulted),
            json::field("roles_table", &S::roles_table, json::defaulted),
            json::field("users_table", &S::users_table, json::defaulted),
            json::field("audit_log_table", &S::audit_log_table, json::defaulted),
            json::field("committed_transactions", &S::committed_transactions, json::defaulted,
                        json::omit_when_empty),
            json::field("edit_stamps", &S::edit_stamps, json::defaulted, json::omit_when_empty),
        };
    }
    KORVA_JSON_RECORD(KavDbDocument)
    KORVA_JSON_ARGUMENT(KavDbDocument)
};

// Retention of the committed document's ledger and audit log.
inline constexpr std::size_t kLedgerRetention = 300;
inline constexpr std::size_t kAuditRetention = 2000;
// How long and how many committed transaction ids the holder remembers: longer than a station
// keeps a queued commit in practice, and small beside the document (about 50 bytes each).
inline constexpr std::size_t kCommittedTransactionsKept = 10'000;
inline constexpr std::uint64_t kCommittedTransactionsAgeMs = 180ull * 24 * 60 * 60 * 1000;
// The kept ids' bytes together: every station downloads the list with the document. Ten thousand
// ids as stations write them take about 300 KB.
inline constexpr std::size_t kCommittedTransactionsKeptBytes = 512u << 10;

}  // namespace korva::kavdb
