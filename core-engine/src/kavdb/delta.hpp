/*
 * Describes the stock changes of one save as plain data, with no code here that applies them.
 * Deductions, removals and restored sheets name a row by id with a count, while added and restored
 * offcuts travel as whole rows. Each struct states its JSON keys in json_fields() beside its
 * members, and the record macros pair with the definitions in delta.cpp. A new member therefore
 * needs its entry in that table too, or it is neither read nor written.
 */
#pragma once

// The stock transaction delta that travels with a save, and its counted references.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "kavdb/rows.hpp"

namespace korva::kavdb {

// Whole sheets of a plate row.
struct PlateDeduction {
    std::string plate_id;
    // Both keys are required in the JSON, so this zero serves only entries built in code.
    std::uint32_t count = 0;

    friend bool operator==(const PlateDeduction&, const PlateDeduction&) = default;

    static constexpr std::string_view json_name = "PlateDeduction";
    static constexpr auto json_fields() {
        using S = PlateDeduction;
        return std::tuple{json::field("plate_id", &S::plate_id), json::field("count", &S::count)};
    }
    KORVA_JSON_RECORD(PlateDeduction)
};

// Pieces of an offcut row.
struct OffcutDeduction {
    std::string offcut_id;
    std::uint32_t count = 0;

    friend bool operator==(const OffcutDeduction&, const OffcutDeduction&) = default;

    static constexpr std::string_view json_name = "OffcutDeduction";
    static constexpr auto json_fields() {
        using S = OffcutDeduction;
        return std::tuple{json::field("offcut_id", &S::offcut_id),
                          json::field("count", &S::count)};
    }
    KORVA_JSON_RECORD(OffcutDeduction)
};

struct StockTransactionDelta {
    std::vector<PlateDeduction> deduct_plates;
    std::vector<OffcutDeduction> deduct_offcuts;
    std::vector<OffcutRow> added_offcuts;
    std::optional<JobRow> new_job;
    std::vector<PlateDeduction> restore_plates;
    // Whole rows, unlike the restored plates, so the delta itself holds all that is needed to put
    // an offcut row back.
    std::vector<OffcutRow> restore_offcuts;
    std::vector<OffcutDeduction> remove_offcuts;
    std::optional<JobRow> updated_job;
    // Its `tx_id` names the transaction: one already in the ledger is not committed again.
    StockLedgerEntry ledger_entry;
    std::optional<AuditLogEntry> audit_entry;

    // Compares the lists in order: the same deductions listed in another order make an unequal
    // delta.
    friend bool operator==(const StockTransactionDelta&, const StockTransactionDelta&) = default;

    StockTransactionDelta clone() const { return *this; }

    static constexpr std::string_view json_name = "StockTransactionDelta";
    static constexpr auto json_fields() {
        using S = StockTransactionDelta;
        // Only `ledger_entry` is not defaulted: a delta without it is refused, while a missing
        // list reads as empty and a missing job or audit entry as none.
        return std::tuple{
            json::field("deduct_plates", &S::deduct_plates, json::defaulted),
            json::field("deduct_offcuts", &S::deduct_offcuts, json::defaulted),
            json::field("added_offcuts", &S::added_offcuts, json::defaulted),
            json::field("new_job", &S::new_job, json::defaulted),
            json::field("restore_plates", &S::restore_plates, json::defaulted),
            json::field("restore_offcuts", &S::restore_offcuts, json::defaulted),
            json::field("remove_offcuts", &S::remove_offcuts, json::defaulted),
            json::field("updated_job", &S::updated_job, json::defaulted),
            json::field("ledger_entry", &S::ledger_entry),
            json::field("audit_entry", &S::audit_entry, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(StockTransactionDelta)
    KORVA_JSON_ARGUMENT(StockTransactionDelta)
};

}  // namespace korva::kavdb
