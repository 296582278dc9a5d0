#pragma once

// Folding a stale station's document into the holder's: catalogue rows the holder lacks, newer
// jobs, customers, roles and users, job deletions from either audit log, the union of the logs.
// Stock quantities and the ledger are left to the commit.

#include <string>
#include <unordered_set>
#include <vector>

#include "kavdb/document.hpp"

namespace korva::kavdb {

using IdSet = std::unordered_set<std::string>;

// `target` is a copy of the holder's document; `holder_audit` the holder's own audit rows.
void merge_documents(KavDbDocument& target, const KavDbDocument& incoming,
                     const std::vector<AuditLogEntry>& holder_audit);

// Jobs the station deleted: its "JOB_DELETED" rows new to the holder whose job it no longer has.
IdSet collect_client_deleted_jobs(const std::vector<AuditLogEntry>& incoming_audit,
                                  const IdSet& holder_audit_ids, const IdSet& incoming_job_ids);
void remove_jobs_by_id(std::vector<JobRow>& jobs, const IdSet& ids);

// Appends the rows whose id the log lacks, then keeps the newest kAuditRetention, newest first.
void merge_missing_audit_rows(std::vector<AuditLogEntry>& log,
                              const std::vector<AuditLogEntry>& rows);

}  // namespace korva::kavdb
