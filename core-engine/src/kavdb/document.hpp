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
#include "kavdb/stations.hpp"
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
    // The write that made this revision and the writes before it, newest first: a station tells
    // a restored or forked share from a newer one by these, whatever the revisions say. By key
    // only and left out when empty, so readers that do not know them pass over them.
    std::string write_id;
    std::vector<std::string> prior_write_ids;

    friend bool operator==(const KavDbMeta&, const KavDbMeta&) = default;

    static constexpr std::string_view json_name = "KavDbMeta";
    static constexpr std::size_t json_array_length = 7;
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
            json::field("write_id", &S::write_id, json::defaulted, json::omit_when_empty),
            json::field("prior_write_ids", &S::prior_write_ids, json::defaulted, json::omit_when_empty),
        };
    }
    KORVA_JSON_RECORD(KavDbMeta)
};

// How many writes before the current one a document names. A station that comes back after
// more writes than that cannot tell a newer share from a forked one and takes it as newer.
inline constexpr std::size_t kPriorWriteIdsKept = 64;
inline constexpr std::size_t kMaxWriteIdBytes = 64;

// A fresh random write id (32 hexadecimal digits).
std::string new_write_id();
// Makes `next` a write of its own over `over`: the new id, then `over`'s id and the ids before it.
void stamp_write(KavDbMeta& next, const KavDbMeta& over);
// Whether `meta` is the write `write_id` or was written on top of it.
bool history_holds(const KavDbMeta& meta, std::string_view write_id);

// A transaction the holder committed, remembered beyond the ledger's rows so that a resend
// whose answer was lost is recognised however late it comes. Kept per station: the station's
// label and the time on the station's own clock the transaction was made at.
struct CommittedTransaction {
    std::string tx_id;
    std::uint64_t committed_at_ms = 0;
    std::string station;
    std::uint64_t made_at_ms = 0;

    friend bool operator==(const CommittedTransaction&, const CommittedTransaction&) = default;

    static constexpr std::string_view json_name = "CommittedTransaction";
    static constexpr auto json_fields() {
        using S = CommittedTransaction;
        return std::tuple{
            json::field("tx_id", &S::tx_id),
            json::field("committed_at_ms", &S::committed_at_ms, json::defaulted),
            json::field("station", &S::station, json::defaulted, json::omit_when_empty),
            json::field("made_at_ms", &S::made_at_ms, json::defaulted),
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
    // The stations that name themselves by an id, each bound to its secret's digest; kept by the
    // holder, written the same way.
    std::vector<StationKey> station_keys;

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
            json::field("station_keys", &S::station_keys, json::defaulted, json::omit_when_empty),
        };
    }
    KORVA_JSON_RECORD(KavDbDocument)
    KORVA_JSON_ARGUMENT(KavDbDocument)
};

// A document that holds one record twice is stored with it twice and every station then shows
// one of the two: such a document from a page or a peer is refused with this text (the id, the
// table).
inline constexpr std::string_view kRepeatedRecordId =
    "The workspace document holds the record id \"{}\" twice in {}; nothing was saved.";
// The refusal for the first id a table of the document holds twice; none when each id is there
// once. The tables of records with an id: materials, plates, offcuts, jobs, draft areas,
// customers, roles, users and the audit log.
std::optional<std::string> repeated_record_id(const KavDbDocument& document);

// An audit row a station dates later than the holder's clock by more than this is dated at that
// bound: rows from the future would otherwise push every real row out of the kept log.
inline constexpr std::uint64_t kAuditClockAllowanceMs = 10 * 60'000;
void bound_audit_times(std::vector<AuditLogEntry>& log, std::uint64_t holder_now_ms);

// Retention of the committed document's ledger and audit log.
inline constexpr std::size_t kLedgerRetention = 300;
inline constexpr std::size_t kAuditRetention = 2000;
// How many committed transaction ids the holder remembers of each station, and of how many
// stations: one station's flood of commits pushes out only its own oldest ids, and no station's
// ids are forgotten for another's commits. Ids are forgotten by count only, never by the holder's
// clock. The bytes of one station's ids are bounded too: every station downloads the list with
// the document. A new station past the bound is refused (kTooManyStations).
inline constexpr std::size_t kCommittedTransactionsPerStation = 1'000;
inline constexpr std::size_t kCommittedTransactionsPerStationBytes = 32u << 10;
inline constexpr std::size_t kCommittedTransactionStations = 64;

}  // namespace korva::kavdb
