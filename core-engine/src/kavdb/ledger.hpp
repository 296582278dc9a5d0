#pragma once

// The stock ledger: one entry per stock transaction, newest first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/field_table.hpp"

namespace korva::kavdb {

// Event kinds the writers of entries use; readers take any text.
inline constexpr std::string_view kEventJobCommit = "JOB_COMMIT";
inline constexpr std::string_view kEventJobUpdate = "JOB_UPDATE";
inline constexpr std::string_view kEventJobRevert = "JOB_REVERT";
inline constexpr std::string_view kEventJobStatus = "JOB_STATUS";
inline constexpr std::string_view kEventMigrateLegacyVault = "MIGRATE_LEGACY_VAULT";

// Stations name a transaction by a prefix, the time and a few random characters
// ("tx-1765950000000-k3x9q"); a holder keeps these ids for months to recognise a resend, so an id
// longer than this or of other characters is refused instead of kept. White space around an id
// does not count, as in the commit.
inline constexpr std::size_t kMaxTxIdBytes = 128;
bool is_station_tx_id(std::string_view tx_id);
// The refusal's reason, for the "Invalid TX payload: {}" answer.
std::string tx_id_refusal();

struct StockLedgerEntry {
    std::string tx_id;
    std::uint64_t revision = 0;
    std::uint64_t timestamp_ms = 0;
    std::string machine_label;
    std::string event_kind;
    std::optional<std::string> material_id;
    std::optional<std::string> material_name;
    std::optional<std::string> job_name;
    std::uint32_t consumed_plates = 0;
    std::uint32_t consumed_offcuts = 0;
    // A count of pieces, unlike the delta's list of the same name.
    std::uint32_t added_offcuts = 0;

    friend bool operator==(const StockLedgerEntry&, const StockLedgerEntry&) = default;

    static constexpr std::string_view json_name = "StockLedgerEntry";
    static constexpr auto json_fields() {
        using S = StockLedgerEntry;
        return std::tuple{
            json::field("tx_id", &S::tx_id),
            json::field("revision", &S::revision),
            json::field("timestamp_ms", &S::timestamp_ms),
            json::field("machine_label", &S::machine_label),
            json::field("event_kind", &S::event_kind),
            json::field("material_id", &S::material_id, json::defaulted),
            json::field("material_name", &S::material_name, json::defaulted),
            json::field("job_name", &S::job_name, json::defaulted),
            json::field("consumed_plates", &S::consumed_plates),
            json::field("consumed_offcuts", &S::consumed_offcuts),
            json::field("added_offcuts", &S::added_offcuts),
        };
    }
    KORVA_JSON_RECORD(StockLedgerEntry)
};

}  // namespace korva::kavdb
