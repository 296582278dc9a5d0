#pragma once

// Folding a stale station's document into the holder's. Given the document the station started
// from, exactly what the station changed is applied, record by record, stock quantities as the
// amounts they moved. Without it: catalogue rows the holder lacks, newer jobs, customers, roles
// and users, deletions marked in either audit log, the union of the logs; stock is left to the
// commit's replay of the delta, and tables without markers are not grown from the stale copy.

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "kavdb/document.hpp"

namespace korva::kavdb {

using IdSet = std::unordered_set<std::string>;

// The deletion markers the merge honours besides "JOB_DELETED": a record deleted at some station
// stays deleted.
inline constexpr std::string_view kActionStockDeleted = "STOCK_DELETED";
inline constexpr std::string_view kActionCustomerDeleted = "CUSTOMER_DELETED";
inline constexpr std::string_view kActionRoleDeleted = "ROLE_DELETED";
inline constexpr std::string_view kActionUserDeleted = "USER_DELETED";

// `target` is a copy of the holder's document; `holder_audit` the holder's own audit rows;
// `started_from` the document the station's save was built on, where the holder kept it.
void merge_documents(KavDbDocument& target, const KavDbDocument& incoming,
                     const std::vector<AuditLogEntry>& holder_audit,
                     const KavDbDocument* started_from = nullptr);

// Records the station deleted: its `action` rows new to the holder whose record it no longer has.
IdSet collect_client_deletions(std::string_view action, const std::vector<AuditLogEntry>& incoming_audit,
                               const IdSet& holder_audit_ids, const IdSet& incoming_ids);

// Jobs the station deleted: its "JOB_DELETED" rows new to the holder whose job it no longer has.
IdSet collect_client_deleted_jobs(const std::vector<AuditLogEntry>& incoming_audit,
                                  const IdSet& holder_audit_ids, const IdSet& incoming_job_ids);
void remove_jobs_by_id(std::vector<JobRow>& jobs, const IdSet& ids);

// Appends the rows whose id the log lacks, then keeps the newest kAuditRetention, newest first.
void merge_missing_audit_rows(std::vector<AuditLogEntry>& log,
                              const std::vector<AuditLogEntry>& rows);

}  // namespace korva::kavdb
