#include "kavdb/merge.hpp"

#include <array>
#include <string_view>
#include <unordered_map>

#include "model/orderings.hpp"
#include "model/units.hpp"

namespace korva::kavdb {

namespace {

template <class Row>
using IdIndex = std::unordered_map<std::string_view, const Row*>;

template <class Row>
IdIndex<Row> index_by_id(const std::vector<Row>& rows) {
    IdIndex<Row> index;
    for (const Row& row : rows) index.emplace(row.id, &row);
    return index;
}

template <class Row>
const Row* find_in(const IdIndex<Row>& index, std::string_view id) {
    auto it = index.find(id);
    return it == index.end() ? nullptr : it->second;
}

// Appends the incoming rows that `wanted` picks and whose id the target does not hold yet.
template <class Row, class Wanted>
void append_matching(std::vector<Row>& target, const std::vector<Row>& incoming, Wanted wanted) {
    IdSet ids;
    for (const Row& row : target) ids.insert(row.id);
    for (const Row& row : incoming) {
        if (wanted(row) && ids.insert(row.id).second) target.push_back(row);
    }
}

// Appends the incoming rows whose id the target does not hold yet, unless `skip` names them;
// existing rows stay as they are.
template <class Row>
void append_new_by_id(std::vector<Row>& target, const std::vector<Row>& incoming, const IdSet* skip = nullptr) {
    append_matching(target, incoming, [&](const Row& row) { return skip == nullptr || !skip->contains(row.id); });
}

// Incoming rows replace the target row of the same id when their version is strictly newer as
// text; rows with new ids are appended in incoming order, unless `skip_new` names them.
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

// How one table folds a station's changes: `fold` turns the holder's row into the result when
// both hold a row the station changed (`base` none: both added that id), and `keeps_after_delete`
// says whether the holder's row (which it may adjust) outlives the station's deletion of it.
template <class Row, class Fold, class KeepsAfterDelete>
void apply_station_changes(std::vector<Row>& target, const std::vector<Row>& base,
                           const std::vector<Row>& incoming, Fold fold, KeepsAfterDelete keeps_after_delete) {
    const IdIndex<Row> base_rows = index_by_id(base);
    const IdIndex<Row> sent_rows = index_by_id(incoming);
    std::erase_if(target, [&](Row& held) {
        const Row* before = find_in(base_rows, held.id);
        if (before == nullptr || sent_rows.contains(held.id)) return false;
        return !keeps_after_delete(held, *before);
    });
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < target.size(); ++i) position.emplace(target[i].id, i);
    IdSet seen;
    for (const Row& sent : incoming) {
        if (!seen.insert(sent.id).second) continue;
        const Row* before = find_in(base_rows, sent.id);
        if (before != nullptr && *before == sent) continue;  // the station left it as it was
        auto at = position.find(sent.id);
        if (at == position.end()) {
            // New at the station, or changed there while the holder deleted it: the change stays.
            position.emplace(sent.id, target.size());
            target.push_back(sent);
        } else if (before != nullptr && target[at->second] == *before) {
            target[at->second] = sent;
        } else {
            fold(target[at->second], before, sent);
        }
    }
}

// Rows that both sides changed: the later version wins, the station's on a tie (the holder
// received it last).
template <class Row, class Version>
auto later_version_wins(Version version) {
    return [version](Row& held, const Row*, const Row& sent) {
        if (!(std::string_view(version(held)) > std::string_view(version(sent)))) held = sent;
    };
}

template <class Row>
auto keeps_if_changed() {
    return [](Row& held, const Row& before) { return !(held == before); };
}

// A quantity the station moved moves the holder's by as much, so stock taken at two stations
// adds up: the holder's quantity plus the station's change.
std::uint32_t moved(std::uint32_t held, std::uint32_t before, std::uint32_t sent) {
    return sent >= before ? sat_add(held, sent - before) : sat_sub(held, before - sent);
}

void apply_plate_changes(std::vector<PlateRow>& target, const std::vector<PlateRow>& base,
                         const std::vector<PlateRow>& incoming) {
    const auto without_quantity = [](PlateRow row) {
        row.max_quantity.reset();
        return row;
    };
    apply_station_changes(
        target, base, incoming,
        [&](PlateRow& held, const PlateRow* before, const PlateRow& sent) {
            std::optional<std::uint32_t> quantity = sent.max_quantity;
            if (before != nullptr && before->max_quantity == sent.max_quantity) quantity = held.max_quantity;
            if (before != nullptr && before->max_quantity && held.max_quantity && sent.max_quantity) {
                quantity = moved(*held.max_quantity, *before->max_quantity, *sent.max_quantity);
            }
            if (before == nullptr || !(without_quantity(*before) == without_quantity(sent))) held = sent;
            held.max_quantity = quantity;
        },
        // Stock moved at the holder does not undo the station's deletion of the plate.
        [&](PlateRow& held, const PlateRow& before) {
            return !(without_quantity(held) == without_quantity(before));
        });
}

// An offcut row the station no longer has was used up there or removed: its quantity leaves
// the holder's row, and the row goes when nothing of it is left.
void apply_offcut_changes(std::vector<OffcutRow>& target, const std::vector<OffcutRow>& base,
                          const std::vector<OffcutRow>& incoming) {
    const auto without_quantity = [](OffcutRow row) {
        row.quantity = 0;
        return row;
    };
    apply_station_changes(
        target, base, incoming,
        [&](OffcutRow& held, const OffcutRow* before, const OffcutRow& sent) {
            const std::uint32_t quantity = moved(held.quantity, before ? before->quantity : 0, sent.quantity);
            if (before == nullptr || !(without_quantity(*before) == without_quantity(sent))) held = sent;
            held.quantity = quantity;
        },
        [](OffcutRow& held, const OffcutRow& before) {
            held.quantity = moved(held.quantity, before.quantity, 0);
            return held.quantity != 0;
        });
    std::erase_if(target, [](const OffcutRow& row) { return row.quantity == 0; });
}

// Three-way: exactly what the station changed relative to `base`, record by record.
void merge_station_changes(KavDbDocument& target, const KavDbDocument& incoming, const KavDbDocument& base) {
    const auto taken = [](auto& held, const auto*, const auto& sent) { held = sent; };
    const auto updated_at = [](const auto& row) -> std::string_view { return row.updated_at; };
    apply_station_changes(target.materials_table, base.materials_table, incoming.materials_table, taken,
                          keeps_if_changed<MaterialRow>());
    apply_plate_changes(target.plates_table, base.plates_table, incoming.plates_table);
    apply_offcut_changes(target.offcuts_table, base.offcuts_table, incoming.offcuts_table);
    apply_station_changes(target.jobs_table, base.jobs_table, incoming.jobs_table,
                          later_version_wins<JobRow>([](const JobRow& job) { return job.version_stamp(); }),
                          keeps_if_changed<JobRow>());
    if (target.jobs_table.size() > 1) model::sort_by(target.jobs_table, by_created_at_desc{});
    apply_station_changes(target.customers_table, base.customers_table, incoming.customers_table,
                          later_version_wins<CustomerRow>(updated_at), keeps_if_changed<CustomerRow>());
    apply_station_changes(target.roles_table, base.roles_table, incoming.roles_table,
                          later_version_wins<RoleRow>(updated_at), keeps_if_changed<RoleRow>());
    apply_station_changes(target.users_table, base.users_table, incoming.users_table,
                          later_version_wins<UserRow>(updated_at), keeps_if_changed<UserRow>());
    apply_station_changes(target.draft_areas_table, base.draft_areas_table, incoming.draft_areas_table, taken,
                          keeps_if_changed<TargetArea>());
    merge_missing_audit_rows(target.audit_log_table, incoming.audit_log_table);
    if (incoming.meta.active_material_id != base.meta.active_material_id) {
        target.meta.active_material_id = incoming.meta.active_material_id;
    }
    if (incoming.meta.auth_enabled != base.meta.auth_enabled) target.meta.auth_enabled = incoming.meta.auth_enabled;
}

// The deletion markers of one record kind in both logs.
struct Deletions {
    IdSet by_holder;   // the holder's log marks them deleted: a stale copy does not bring them back
    IdSet by_station;  // new to the holder and gone from the station's table: they leave the result
};

template <class Row>
Deletions deletions_of(std::string_view action, const std::vector<AuditLogEntry>& holder_audit,
                       const IdSet& holder_audit_ids, const KavDbDocument& incoming,
                       const std::vector<Row>& incoming_rows) {
    Deletions found;
    for (const AuditLogEntry& row : holder_audit) {
        if (row.action == action && row.target_id) found.by_holder.insert(*row.target_id);
    }
    IdSet present;
    for (const Row& row : incoming_rows) present.insert(row.id);
    found.by_station = collect_client_deletions(action, incoming.audit_log_table, holder_audit_ids, present);
    return found;
}

template <class Row>
void remove_by_id(std::vector<Row>& rows, const IdSet& ids) {
    if (!ids.empty()) std::erase_if(rows, [&](const Row& row) { return ids.contains(row.id); });
}

// Versioned records with a deletion marker: deletions at either side hold, newer versions win.
template <class Row>
void merge_marked(std::vector<Row>& target, const std::vector<Row>& incoming, std::string_view action,
                  const KavDbDocument& incoming_document, const std::vector<AuditLogEntry>& holder_audit,
                  const IdSet& holder_audit_ids) {
    const Deletions deleted = deletions_of(action, holder_audit, holder_audit_ids, incoming_document, incoming);
    remove_by_id(target, deleted.by_station);
    merge_newer_by_id(target, incoming, [](const Row& row) -> std::string_view { return row.updated_at; },
                      &deleted.by_holder);
}

// Without the document the station started from, deletions are known only from the markers the
// page writes; a table without markers is never grown back from a stale copy.
void merge_by_markers(KavDbDocument& target, const KavDbDocument& incoming,
                      const std::vector<AuditLogEntry>& holder_audit) {
    IdSet holder_audit_ids;
    for (const AuditLogEntry& row : holder_audit) holder_audit_ids.insert(row.id);

    const Deletions materials = deletions_of(kActionStockDeleted, holder_audit, holder_audit_ids, incoming,
                                             incoming.materials_table);
    remove_by_id(target.materials_table, materials.by_station);
    IdSet held_materials;
    for (const MaterialRow& row : target.materials_table) held_materials.insert(row.id);
    append_new_by_id(target.materials_table, incoming.materials_table, &materials.by_holder);
    // A material's sheets and offcuts go with it; a material new to the holder brings its own.
    const auto of_deleted_material = [&](const auto& row) { return materials.by_station.contains(row.material_id); };
    std::erase_if(target.plates_table, of_deleted_material);
    std::erase_if(target.offcuts_table, of_deleted_material);
    const auto of_new_material = [&](const auto& row) {
        return !held_materials.contains(row.material_id) && !materials.by_holder.contains(row.material_id);
    };
    append_matching(target.plates_table, incoming.plates_table, of_new_material);
    append_matching(target.offcuts_table, incoming.offcuts_table, of_new_material);

    const Deletions jobs = deletions_of(kActionJobDeleted, holder_audit, holder_audit_ids, incoming,
                                        incoming.jobs_table);
    // A deletion made on the station wins over any change the holder made to that job.
    remove_jobs_by_id(target.jobs_table, jobs.by_station);
    // A job the holder has deleted is not brought back by a stale station.
    merge_newer_by_id(target.jobs_table, incoming.jobs_table,
                      [](const JobRow& job) { return job.version_stamp(); }, &jobs.by_holder);
    if (target.jobs_table.size() > 1) model::sort_by(target.jobs_table, by_created_at_desc{});

    merge_marked(target.customers_table, incoming.customers_table, kActionCustomerDeleted, incoming, holder_audit,
                 holder_audit_ids);
    merge_marked(target.roles_table, incoming.roles_table, kActionRoleDeleted, incoming, holder_audit,
                 holder_audit_ids);
    merge_marked(target.users_table, incoming.users_table, kActionUserDeleted, incoming, holder_audit,
                 holder_audit_ids);

    merge_missing_audit_rows(target.audit_log_table, incoming.audit_log_table);

    if (target.draft_areas_table.empty() && !incoming.draft_areas_table.empty()) {
        target.draft_areas_table = incoming.draft_areas_table;
    }
    if (!target.meta.active_material_id) {
        target.meta.active_material_id = incoming.meta.active_material_id;
    }
}

}  // namespace

IdSet collect_client_deletions(std::string_view action, const std::vector<AuditLogEntry>& incoming_audit,
                               const IdSet& holder_audit_ids, const IdSet& incoming_ids) {
    IdSet deleted;
    for (const AuditLogEntry& row : incoming_audit) {
        if (row.action != action || !row.target_id) continue;
        if (holder_audit_ids.contains(row.id)) continue;
        if (incoming_ids.contains(*row.target_id)) continue;
        deleted.insert(*row.target_id);
    }
    return deleted;
}

IdSet collect_client_deleted_jobs(const std::vector<AuditLogEntry>& incoming_audit,
                                  const IdSet& holder_audit_ids, const IdSet& incoming_job_ids) {
    return collect_client_deletions(kActionJobDeleted, incoming_audit, holder_audit_ids, incoming_job_ids);
}

void remove_jobs_by_id(std::vector<JobRow>& jobs, const IdSet& ids) { remove_by_id(jobs, ids); }

void merge_missing_audit_rows(std::vector<AuditLogEntry>& log,
                              const std::vector<AuditLogEntry>& rows) {
    append_new_by_id(log, rows);
    if (log.size() > 1) model::sort_by(log, by_timestamp_desc{});
    if (log.size() > kAuditRetention) log.resize(kAuditRetention);
}

void merge_documents(KavDbDocument& target, const KavDbDocument& incoming,
                     const std::vector<AuditLogEntry>& holder_audit, const KavDbDocument* started_from) {
    if (started_from != nullptr) {
        merge_station_changes(target, incoming, *started_from);
    } else {
        merge_by_markers(target, incoming, holder_audit);
    }
}

}  // namespace korva::kavdb
