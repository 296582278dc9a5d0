/*
 * Writes single members of a document or delta into an object that the caller has open. Where a
 * row type belongs to one fixed member, the key is looked up from the member pointer, so renaming
 * it in the field table changes it here as well. Where several members share a type, the caller
 * passes the key. The functions add one member per call and keep no state, so the order of members
 * in the output is the order of the calls.
 */
#include "kavdb/field_writers.hpp"

namespace korva::kavdb {

namespace {

// The member pointer only selects the key; the value comes separately, so the caller needs no
// whole document or delta to write one member.
template <class R, class T>
void write_keyed(ObjectWriter& out, T R::*member, const T& value) {
    out.member(json::key_of<R>(member), value);
}

}  // namespace

void write_field_jobs_table(ObjectWriter& out, const std::vector<JobRow>& rows) {
    write_keyed(out, &KavDbDocument::jobs_table, rows);
}
void write_field_customers_table(ObjectWriter& out, const std::vector<CustomerRow>& rows) {
    write_keyed(out, &KavDbDocument::customers_table, rows);
}
void write_field_roles_table(ObjectWriter& out, const std::vector<RoleRow>& rows) {
    write_keyed(out, &KavDbDocument::roles_table, rows);
}
void write_field_users_table(ObjectWriter& out, const std::vector<UserRow>& rows) {
    write_keyed(out, &KavDbDocument::users_table, rows);
}
void write_field_stock_ledger_table(ObjectWriter& out, const std::vector<StockLedgerEntry>& rows) {
    write_keyed(out, &KavDbDocument::stock_ledger_table, rows);
}
void write_field_audit_log_table(ObjectWriter& out, const std::vector<AuditLogEntry>& rows) {
    write_keyed(out, &KavDbDocument::audit_log_table, rows);
}
void write_field_optional_job(ObjectWriter& out, const std::optional<JobRow>& job) {
    // The key is that of `updated_job`; `new_job` has the same type but is not written through
    // here.
    write_keyed(out, &StockTransactionDelta::updated_job, job);
}
void write_field_ledger_entry(ObjectWriter& out, const StockLedgerEntry& entry) {
    write_keyed(out, &StockTransactionDelta::ledger_entry, entry);
}
void write_field_audit_entry(ObjectWriter& out, const std::optional<AuditLogEntry>& entry) {
    write_keyed(out, &StockTransactionDelta::audit_entry, entry);
}
// The key is not checked against any field table, so a misspelt one goes into the output as it is.
void write_field_offcut_rows(ObjectWriter& out, std::string_view key,
                             const std::vector<OffcutRow>& rows) {
    out.member(key, rows);
}
void write_field_plate_deductions(ObjectWriter& out, std::string_view key,
                                  const std::vector<PlateDeduction>& list) {
    out.member(key, list);
}
void write_field_offcut_deductions(ObjectWriter& out, std::string_view key,
                                   const std::vector<OffcutDeduction>& list) {
    out.member(key, list);
}

}  // namespace korva::kavdb
