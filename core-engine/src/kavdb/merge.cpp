#include "kavdb/merge.hpp"

#include <string_view>
#include <unordered_map>

#include "model/orderings.hpp"

namespace korva::kavdb {

namespace {

// Appends the incoming rows whose id the target does not hold yet; existing rows stay as they are.
template <class Row>
void append_new_by_id(std::vector<Row>& target, const std::vector<Row>& incoming) {
    IdSet ids;
    for (const Row& row : target) ids.insert(row.id);
    for (const Row& row : incoming) {
        if (ids.insert(row.id).second) target.push_back(row);
    }
}

// Incoming rows replace the target row of the same id when their version is strictly newer as
// text; rows with new ids are appended in incoming order.
template <class Row, class Version>
void merge_newer_by_id(std::vector<Row>& target, const std::vector<Row>& incoming,
                       Version version, const IdSet* skip_new = nullptr) {
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < target.size(); ++i) index.emplace(target[i].id, i);
    for (const Row& row : incoming) {
        auto it = index.find(row.id);
        if (it != index.end()) {
            if (std::string_view(version(row)) > std::string_view(version(target[it->second]))) {
                target[it->second] = row;
            }
            continue;
        }
        if (skip_new != nullptr && skip_new->contains(row.id)) continue;
        index.emplace(row.id, target.size());
        target.push_back(row);
    }
}

}  // namespace

IdSet collect_client_deleted_jobs(const std::vector<AuditLogEntry>& incoming_audit,
                                  const IdSet& holder_audit_ids, const IdSet& incoming_job_ids) {
    IdSet deleted;
    for (const AuditLogEntry& row : incoming_audit) {
        if (row.action != kActionJobDeleted || !row.target_id) continue;
        if (holder_audit_ids.contains(row.id)) continue;
        if (incoming_job_ids.contains(*row.target_id)) continue;
        deleted.insert(*row.target_id);
    }
    return deleted;
}

void remove_jobs_by_id(std::vector<JobRow>& jobs, const IdSet& ids) {
    std::erase_if(jobs, [&](const JobRow& job) { return ids.contains(job.id); });
}

void merge_missing_audit_rows(std::vector<AuditLogEntry>& log,
                              const std::vector<AuditLogEntry>& rows) {
    append_new_by_id(log, rows);
    if (log.size() > 1) model::sort_by(log, by_timestamp_desc{});
    if (log.size() > kAuditRetention) log.resize(kAuditRetention);
}

void merge_documents(KavDbDocument& target, const KavDbDocument& incoming,
                     const std::vector<AuditLogEntry>& holder_audit) {
    append_new_by_id(target.materials_table, incoming.materials_table);
    append_new_by_id(target.plates_table, incoming.plates_table);

    IdSet holder_audit_ids;
    IdSet holder_deleted_jobs;
    for (const AuditLogEntry& row : holder_audit) {
        holder_audit_ids.insert(row.id);
        if (row.action == kActionJobDeleted && row.target_id) holder_deleted_jobs.insert(*row.target_id);
    }
    IdSet incoming_job_ids;
    for (const JobRow& job : incoming.jobs_table) incoming_job_ids.insert(job.id);

    // A deletion made on the station wins over any change the holder made to that job.
    const IdSet deleted =
        collect_client_deleted_jobs(incoming.audit_log_table, holder_audit_ids, incoming_job_ids);
    if (!deleted.empty()) remove_jobs_by_id(target.jobs_table, deleted);
    // A job the holder has deleted is not brought back by a stale station.
    merge_newer_by_id(target.jobs_table, incoming.jobs_table,
                      [](const JobRow& job) { return job.version_stamp(); }, &holder_deleted_jobs);
    if (target.jobs_table.size() > 1) model::sort_by(target.jobs_table, by_created_at_desc{});

    auto updated_at = [](const auto& row) -> std::string_view { return row.updated_at; };
    merge_newer_by_id(target.customers_table, incoming.customers_table, updated_at);
    merge_newer_by_id(target.roles_table, incoming.roles_table, updated_at);
    merge_newer_by_id(target.users_table, incoming.users_table, updated_at);

    merge_missing_audit_rows(target.audit_log_table, incoming.audit_log_table);

    if (target.draft_areas_table.empty() && !incoming.draft_areas_table.empty()) {
        target.draft_areas_table = incoming.draft_areas_table;
    }
    if (!target.meta.active_material_id) {
        target.meta.active_material_id = incoming.meta.active_material_id;
    }
}

}  // namespace korva::kavdb
