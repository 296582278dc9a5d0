#pragma once

// One member of a document or delta being written, for writers that build those objects member
// by member (the LAN transaction body). Each goes through the same member writer as the record
// writer, with the key from the record's field table, so both give the same bytes.

#include <optional>
#include <string_view>
#include <vector>

#include "json/object_writer.hpp"
#include "json/record.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"

namespace korva::kavdb {

using json::ObjectWriter;

void write_field_jobs_table(ObjectWriter& out, const std::vector<JobRow>& rows);
void write_field_customers_table(ObjectWriter& out, const std::vector<CustomerRow>& rows);
void write_field_roles_table(ObjectWriter& out, const std::vector<RoleRow>& rows);
void write_field_users_table(ObjectWriter& out, const std::vector<UserRow>& rows);
void write_field_stock_ledger_table(ObjectWriter& out, const std::vector<StockLedgerEntry>& rows);
void write_field_audit_log_table(ObjectWriter& out, const std::vector<AuditLogEntry>& rows);
// The delta's members.
void write_field_optional_job(ObjectWriter& out, const std::optional<JobRow>& job);
void write_field_ledger_entry(ObjectWriter& out, const StockLedgerEntry& entry);
void write_field_audit_entry(ObjectWriter& out, const std::optional<AuditLogEntry>& entry);
// Members whose key the caller names (`offcuts_table`, `added_offcuts`, `deduct_plates`, ...).
void write_field_offcut_rows(ObjectWriter& out, std::string_view key,
                             const std::vector<OffcutRow>& rows);
void write_field_plate_deductions(ObjectWriter& out, std::string_view key,
                                  const std::vector<PlateDeduction>& list);
void write_field_offcut_deductions(ObjectWriter& out, std::string_view key,
                                   const std::vector<OffcutDeduction>& list);

}  // namespace korva::kavdb
