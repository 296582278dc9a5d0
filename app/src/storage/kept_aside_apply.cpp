/*
 * Brings one set-aside entry back: a kept vault copy is merged into the shared vault file, a
 * commit is rebuilt on the LAN host's current document and posted there. Both paths turn the entry
 * into a changeset, apply it to a freshly read document, write only if a record changed, and then
 * mark the entry applied. A copy is compared through a document both histories share if one can be
 * found; otherwise only its missing records are added. Stock amounts travel as differences, and a
 * stock transaction the target already holds must not move them again.
 */
#include "storage/kept_aside_apply.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "json/record.hpp"
#include "json/text_reader.hpp"
#include "kavdb/commit.hpp"
#include "platform/clock.hpp"
#include "platform/file_lock.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "shop_server/lan_client.hpp"
#include "storage/data_folder.hpp"
#include "storage/merge_bases.hpp"
#include "storage/outbox.hpp"
#include "storage/user_pins.hpp"
#include "storage/vault_commands.hpp"
#include "storage/vault_files.hpp"
#include "storage/vault_glance.hpp"
#include "storage/station_identity.hpp"

namespace korva::storage {

KORVA_JSON_RECORD_DEFINE(KeptAsideApplied)

namespace {

namespace fs = std::filesystem;
using kavdb::Changeset;
using kavdb::FieldChange;
using kavdb::KavDbDocument;
using kavdb::RowChange;

constexpr std::string_view kCustomers = "customers_table";
constexpr std::string_view kJobs = "jobs_table";
constexpr std::string_view kMaterials = "materials_table";
constexpr std::string_view kPlates = "plates_table";
constexpr std::string_view kOffcuts = "offcuts_table";
constexpr std::string_view kLedger = "stock_ledger_table";
// Working areas of the page and its meta are the person's at that station, not records.
constexpr std::string_view kDraftAreas = "draft_areas_table";

constexpr std::string_view kVaultChangedMeanwhile =
    "The shared vault changed while the kept copy was applied; nothing was written. Try again.";

// Goes through the row's own JSON text, so that rows of different types can be carried and
// compared field by field in one form. Text that does not parse gives a default value.
json::Value row_value(const auto& row) {
    auto parsed = json::parse_text(json::to_json_text(row), 128);
    return parsed ? std::move(*parsed) : json::Value();
}

template <class Row>
std::unordered_set<std::string_view> ids_of(const std::vector<Row>& rows) {
    // The views point into `rows`, which must outlive the set and stay unchanged while it is used.
    std::unordered_set<std::string_view> ids;
    for (const Row& row : rows) ids.insert(row.id);
    return ids;
}

// An edit stamp with an empty field name concerns the row as a whole. A zero stamp does not count.
bool marked_removed(const KavDbDocument& document, std::string_view table, std::string_view id) {
    return std::ranges::any_of(document.edit_stamps, [&](const kavdb::EditStamp& e) {
        return e.stamp != 0 && e.field.empty() && e.table == table && e.id == id;
    });
}

// Rows of `from` that `onto` lacks and never removed: added whole, nothing else touched.
template <class Row>
void add_missing(std::string_view table, const std::vector<Row>& from, const std::vector<Row>& onto,
                 const KavDbDocument& current, std::uint64_t stamp, std::vector<RowChange>& out) {
    const auto held = ids_of(onto);
    for (const Row& row : from) {
        // Without the second check, a record deleted from the vault would return with each old
        // copy that still has it.
        if (held.contains(row.id) || marked_removed(current, table, row.id)) continue;
        out.push_back({std::string(table), row.id, row_value(row), {}, false, std::nullopt, stamp});
    }
}

void add_missing_records(const KavDbDocument& from, const KavDbDocument& current, std::uint64_t stamp,
                         std::vector<RowChange>& out) {
    // Plates, offcuts and ledger rows are left out on purpose: a commit's stock comes from its
    // delta, and a copy without a shared document has its missing transactions counted, not
    // applied.
    add_missing(kMaterials, from.materials_table, current.materials_table, current, stamp, out);
    add_missing(kCustomers, from.customers_table, current.customers_table, current, stamp, out);
    add_missing(kJobs, from.jobs_table, current.jobs_table, current, stamp, out);
}

std::string field_key(std::string_view table, std::string_view id, std::string_view field) {
    // The separator keeps the parts apart, so table "a" with id "bc" and table "ab" with id "c"
    // give different keys. An empty field stands for the whole row.
    return fmt::format("{}\x1f{}\x1f{}", table, id, field);
}

// The kept copy's changes since the shared document, less every one that would write over what
// the vault changed since then: those stay as the vault holds them and are told. Where some of its
// stock transactions reached the vault already, its stock amounts cannot be told apart from
// theirs: none is applied, and its transactions the vault lacks are counted as not applied.
Changeset without_overwrites(Changeset kept, const Changeset& since, std::vector<kavdb::ChangeConflict>& conflicts,
                             std::uint64_t& stock_not_applied) {
    std::unordered_set<std::string> fields;
    // Holds pointers into `since`, which stays untouched here; the rows of `kept` are the ones
    // moved from.
    std::unordered_map<std::string, const RowChange*> touched;
    for (const RowChange& row : since.rows) {
        touched.emplace(field_key(row.table, row.id, ""), &row);
        for (const FieldChange& field : row.fields) fields.insert(field_key(row.table, row.id, field.field));
    }
    // Found in a pass of its own, because it decides about plate and offcut rows that may come
    // before the ledger rows. If the copy made T1 and T2 and the vault already has T1, the flag is
    // set and one transaction is missing: no ledger row or amount is applied, and the caller's
    // count grows by 1.
    bool overlapping_stock = false;
    std::uint64_t moves_missing = 0;
    for (const RowChange& row : kept.rows) {
        if (row.table != kLedger || !row.put) continue;
        if (touched.contains(field_key(row.table, row.id, ""))) {
            overlapping_stock = true;
        } else {
            ++moves_missing;
        }
    }
    std::vector<RowChange> kept_rows;
    for (RowChange& row : kept.rows) {
        const std::string key = field_key(row.table, row.id, "");
        const auto other = touched.find(key);
        const RowChange* held = other == touched.end() ? nullptr : other->second;
        if (overlapping_stock && row.table == kLedger) continue;
        // A log row the vault also has is dropped without telling: nothing is lost by it.
        if (kavdb::is_log_table(row.table) && held) continue;
        // Made on both sides since: the vault's row stays; told only where the two differ.
        if (row.put && held) {
            if (!(held->put && *held->put == *row.put)) {
                conflicts.push_back({row.table, row.id, "", std::string(kavdb::kConflictKeptHeld)});
            }
            continue;
        }
        // The copy removed a row that the vault changed meanwhile, so the row stays. Where both
        // removed it there is nothing to tell.
        if (row.removed && held) {
            if (!held->removed) conflicts.push_back({row.table, row.id, "", std::string(kavdb::kConflictKeptHeld)});
            continue;
        }
        // Edits to a row the vault removed would have no row to go to.
        if (!row.fields.empty() && held && held->removed) {
            conflicts.push_back({row.table, row.id, "", std::string(kavdb::kConflictRemovedHeld)});
            continue;
        }
        // Only a field changed on both sides is held back: a new name from the copy and a new note
        // from the vault both survive. Amounts skip that test, since differences from two sides
        // can be added up; they are dropped only when the stock overlaps.
        std::erase_if(row.fields, [&](const FieldChange& field) {
            if (kavdb::is_quantity_field(row.table, field.field)) return overlapping_stock;
            if (!fields.contains(field_key(row.table, row.id, field.field))) return false;
            conflicts.push_back({row.table, row.id, field.field, std::string(kavdb::kConflictKeptHeld)});
            return true;
        });
        // A row whose fields were all held back would be an empty change.
        if (row.removed || row.put || !row.fields.empty()) kept_rows.push_back(std::move(row));
    }
    if (overlapping_stock) stock_not_applied += moves_missing;
    kept.rows = std::move(kept_rows);
    return kept;
}

// Every document this station may hold of one write: its merge bases (by the revision the write
// has in either history), the copies kept beside the vault and the vault's backups.
std::optional<KavDbDocument> document_of_write(const fs::path& data_dir, const VaultPaths& paths,
                                               const KavDbDocument& kept, const KavDbDocument& current,
                                               const std::string& write_id) {
    const std::string& db_id = current.meta.db_id;
    for (const kavdb::KavDbMeta* meta : {&kept.meta, &current.meta}) {
        const auto& prior = meta->prior_write_ids;
        const auto at = std::ranges::find(prior, write_id);
        if (at == prior.end()) continue;
        // Prior writes are taken as newest first, one for each revision. In a history at revision
        // 20, a write at index 2 is 3 back, so the merge base of revision 17 is looked up.
        const std::uint64_t back = static_cast<std::uint64_t>(at - prior.begin()) + 1;
        // Revisions are unsigned; without this check the subtraction could wrap round to a huge
        // number.
        if (meta->revision < back) continue;
        if (auto found = find_merge_base(data_dir, db_id, meta->revision - back, write_id)) return found;
    }
    // Only when no merge base fits are whole vault files considered, since each candidate must be
    // read to learn which write it holds.
    std::vector<fs::path> candidates;
    for (int n = 1; n <= 5; ++n) candidates.push_back(backup_path(paths.backups_dir, n));
    const std::string name = paths.active_vault.filename().string();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(paths.active_vault.parent_path(), error)) {
        const std::string file = entry.path().filename().string();
        // The summaries lie beside the copies under the same prefix and are no vault files.
        if (file.starts_with(name + ".") && !file.ends_with(kAboutSuffix) &&
            (file.starts_with(fmt::format("{}.{}-", name, kOlderVaultSuffix)) ||
             file.starts_with(fmt::format("{}.{}-", name, kKeptVaultSuffix)))) {
            candidates.push_back(entry.path());
        }
    }
    for (const fs::path& candidate : candidates) {
        auto read = read_vault_file(candidate);
        // A candidate is accepted by the database and write ids inside it, not by its name; an
        // unreadable one is passed over.
        if (read && *read && (*read)->meta.db_id == db_id && (*read)->meta.write_id == write_id) return std::move(**read);
    }
    // The caller then has no shared document and falls back to adding missing records.
    return std::nullopt;
}

struct Counted {
    std::uint64_t customers = 0, jobs = 0, stock = 0, other = 0;
};

// What of the changes the apply took: each row once, less those it kept as the vault holds them.
Counted count_applied(const Changeset& changes, const std::vector<kavdb::ChangeConflict>& conflicts, bool moves_counted) {
    std::set<std::pair<std::string, std::string>> left;
    for (const auto& conflict : conflicts) {
        // One field kept as the vault holds it takes the whole row out of the count, even where
        // its other fields were applied.
        if (conflict.outcome != kavdb::kConflictTookSent) left.emplace(conflict.table, conflict.id);
    }
    Counted counted;
    std::set<std::pair<std::string, std::string>> seen;
    for (const RowChange& row : changes.rows) {
        // The activity log's rows come with what they record.
        if (row.table == "audit_log_table") continue;
        // Several changes may concern the same row; the first one counts.
        if (left.contains({row.table, row.id}) || !seen.emplace(row.table, row.id).second) continue;
        // Stock amounts move with the transactions counted; a commit's stock rows are its move.
        const bool stock_row = row.table == kPlates || row.table == kOffcuts;
        const bool amounts_only = std::ranges::all_of(row.fields, [&](const FieldChange& f) { return kavdb::is_quantity_field(row.table, f.field); });
        // A commit's plate and offcut rows are skipped whole. For a copy, only rows that change
        // nothing but amounts are skipped, so a new plate or a changed plate name counts among the
        // other records.
        if (stock_row && (moves_counted || (!row.put && !row.removed && amounts_only))) continue;
        if (row.table == kCustomers) {
            ++counted.customers;
        } else if (row.table == kJobs) {
            ++counted.jobs;
        } else if (row.table == kLedger) {
            ++counted.stock;
        } else {
            ++counted.other;
        }
    }
    return counted;
}

// The pointer leads into `kept` and lasts only as long as that vector does.
const KeptAside* listed_entry(const std::vector<KeptAside>& kept, std::string_view path) {
    auto it = std::ranges::find(kept, path, &KeptAside::path);
    return it == kept.end() ? nullptr : &*it;
}

void mark_applied(const KeptAside& entry, mode_t mode) {
    KeptAside about = entry;
    // A nonzero time is how a later apply recognises copies already brought back. The rest of the
    // entry is written again as it was listed.
    about.applied_at_ms = platform::now_unix_ms();
    write_about(fs::path(entry.path), about, mode);
}

// Loaded once for each apply, so that its steps agree on the configuration, the paths and the
// identity.
struct Setup {
    fs::path data_dir;
    StorageConfig config;
    VaultPaths paths;
    std::optional<kavdb::StationIdentity> identity;

    // Null when the station has no identity; otherwise valid as long as this Setup.
    const kavdb::StationIdentity* station() const { return identity ? &*identity : nullptr; }
};

// The apply's write of the shared file: under the lock a save takes, onto the very file the
// changes were measured on, as a write of its own.
Result<void> write_shared(const Setup& setup, ShopServerManagedState& station, const KavDbDocument& measured_on,
                          KavDbDocument next) {
    const fs::path& vault = setup.paths.active_vault;
    const mode_t mode = platform::shared_file_mode(vault.parent_path());
    auto lock = platform::FileLock::acquire(shared_vault_lock_path(vault), kSharedLockWait, mode);
    // A lock file that cannot be created does not stop the write; a timeout or another lock
    // failure does. The comparison below is made either way.
    if (!lock && lock.error().failure != platform::LockFailure::cannot_create) {
        return std::unexpected(lock.error().failure == platform::LockFailure::timed_out
                                   ? std::string(kSharedVaultBusy)
                                   : fmt::format(fmt::runtime(kSharedLockUnopenable),
                                                 platform::path_text(shared_vault_lock_path(vault)), lock.error().text));
    }
    // Read again under the lock: the changes were measured before it was taken, and another
    // station may have saved since. Any difference in the meta refuses the write, since writing
    // would drop that save.
    auto read = read_vault_file(vault);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read || (*read)->meta != measured_on.meta) return std::unexpected(std::string(kVaultChangedMeanwhile));
    // Stamped before sealing, so that the bytes written and the records made of them below carry
    // the same meta.
    kavdb::stamp_write(next.meta, measured_on.meta);
    auto sealed = seal_document(next);
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    auto stored = write_vault_with_backups(vault, *sealed, setup.paths.backups_dir,
                                           {.mode = mode, .limit = station.vault_file_limit});
    // What this station remembers of the vault is updated only past this point; after a failed
    // write it would name a write the share does not hold.
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (auto stamp = stamp_of(vault)) station.vault_glances.note(vault, *stamp, next.meta);
    remember_shared_vault(setup.data_dir, vault,
                          SharedVaultSeen{next.meta.revision, next.meta.db_id, next.meta.write_id});
    keep_merge_base(setup.data_dir, next, *sealed);
    return {};
}

// Whether the apply changed a record, not only the revision and the stamps.
bool changed_records(const KavDbDocument& next, const KavDbDocument& held) {
    // With the meta and the stamps made equal, whatever still differs is a record. Without this,
    // bringing back something that changes nothing would still cost a write of the vault.
    KavDbDocument same = next;
    same.meta = held.meta;
    same.edit_stamps = held.edit_stamps;
    return same != held;
}

// The document and the status stay unset here; the callers fill them in.
KeptAsideApplied answer_of(const Changeset& changes, const kavdb::ChangeApplied& applied, bool moves_counted = false) {
    KeptAsideApplied answer;
    const Counted counted = count_applied(changes, applied.conflicts, moves_counted);
    answer.customers = counted.customers;
    answer.jobs = counted.jobs;
    answer.stock_changes = counted.stock;
    answer.other_records = counted.other;
    answer.conflicts = applied.conflicts;
    return answer;
}

Result<KeptAsideApplied> apply_kept_copy(const main::AppHandle& app, ShopServerManagedState& station, const Setup& setup,
                                         const KeptAside& entry) {
    if (setup.config.mode != StorageMode::CUSTOM_FILE_PATH) return std::unexpected(std::string(kKeptCopyNotForThisMode));
    auto kept = read_vault_file(entry.path);
    if (!kept) return std::unexpected(std::move(kept.error()));
    if (!*kept) return std::unexpected(fmt::format("Nothing set aside is kept at {}.", entry.path));
    auto current = read_vault_file(setup.paths.active_vault);
    if (!current) return std::unexpected(std::move(current.error()));
    if (!*current) return std::unexpected(std::string(kSharedVaultNotReachable));
    // Rows are matched by id, which means nothing between two different vaults.
    if ((*kept)->meta.db_id != (*current)->meta.db_id) {
        return std::unexpected(fmt::format(fmt::runtime(kKeptCopyNotOfThisVault), entry.path));
    }
    const KavDbDocument& held = **current;
    // The copies brought back before are in the vault as far as they fitted: what they hold is
    // not brought twice.
    std::vector<kavdb::KavDbMeta> brought_back;
    for (const KeptAside& other : list_kept_aside(setup.data_dir, setup.paths.active_vault)) {
        // The entry itself is skipped even if it was applied before: its own history would make it
        // look already contained, and applying it again would do nothing.
        if (other.kind == kKeptCommit || other.applied_at_ms == 0 || other.path == entry.path) continue;
        auto copy = read_vault_file(other.path);
        // A copy that cannot be read, or that belongs to another vault, just does not count as
        // brought back.
        if (copy && *copy && (*copy)->meta.db_id == held.meta.db_id) brought_back.push_back((*copy)->meta);
    }
    const auto shared_write = last_shared_write((*kept)->meta, held.meta, brought_back);
    std::optional<KavDbDocument> common;
    // Three cases follow. If the copy's own write is already in the vault's history, there is
    // nothing to bring. If an earlier write is shared, its document is looked for. If none is
    // shared or its document is not found, only missing records are added.
    const bool contained = shared_write && *shared_write == (*kept)->meta.write_id;
    if (shared_write && !contained) common = document_of_write(setup.data_dir, setup.paths, **kept, held, *shared_write);
    KeptCopyChanges brought =
        contained ? KeptCopyChanges{{}, true, 0} : kept_copy_changes(**kept, held, common ? &*common : nullptr);
    std::vector<kavdb::ChangeConflict> left;
    if (common) {
        // Needed only with a shared document: the other way adds rows the vault lacks and so
        // cannot write over one.
        brought.changes = without_overwrites(std::move(brought.changes), kavdb::changes_between(*common, held, 0), left,
                                             brought.stock_not_applied);
    }

    const mode_t mode = platform::shared_file_mode(setup.paths.active_vault.parent_path());
    KeptAsideApplied answer;
    if (!brought.changes.rows.empty()) {
        // No delta is passed, since a copy's stock arrives as ledger rows and amount changes
        // within the changeset itself.
        auto applied = kavdb::apply_changeset({.held = held, .changes = brought.changes, .delta = nullptr,
                                               .machine_label = setup.config.machine_label,
                                               .now_ms = platform::now_unix_ms(), .station = setup.station()});
        if (!applied) return std::unexpected(std::move(applied.error()));
        // An error and a refusal both return before the entry is marked, so it can be applied
        // again later.
        if (applied->refused) return std::unexpected(std::move(applied->refused->message));
        left.insert(left.end(), applied->conflicts.begin(), applied->conflicts.end());
        // The changes held back earlier are put before those the apply reports, so the answer
        // tells both and its counts leave both out.
        applied->conflicts = left;
        answer = answer_of(brought.changes, *applied);
        if (changed_records(applied->document, held)) {
            if (auto written = write_shared(setup, station, held, applied->document); !written) {
                return std::unexpected(std::move(written.error()));
            }
            answer.document = std::move(applied->document);
            app.emit("vault-server-updated", fmt::format("{}", answer.document->meta.revision));
        }
    } else {
        // Each change was held back, or there was none; what was held back is still told.
        answer.conflicts = left;
    }
    answer.from_common_copy = brought.from_common_copy;
    answer.stock_not_applied = brought.stock_not_applied;
    // Also reached when nothing was written, as for a copy the vault already contains.
    mark_applied(entry, mode);
    station.log(diagnostics::LogLevel::INFO, "Kenara alınan kopya kasaya uygulandı",
                fmt::format("file={}, customers={}, jobs={}, stock_changes={}, conflicts={}, common_copy={}", entry.path,
                            answer.customers, answer.jobs, answer.stock_changes, answer.conflicts.size(),
                            answer.from_common_copy));
    return answer;
}

// A delta that moves plates or offcuts, as the set-aside summary counts it.
bool moves_stock(const kavdb::StockTransactionDelta& delta) {
    return !delta.deduct_plates.empty() || !delta.deduct_offcuts.empty() || !delta.added_offcuts.empty() ||
           !delta.restore_plates.empty() || !delta.restore_offcuts.empty() || !delta.remove_offcuts.empty();
}

Result<KeptAsideApplied> apply_commit(ShopServerManagedState& station, const Setup& setup, const KeptAside& entry) {
    const auto& config = setup.config;
    if (config.mode != StorageMode::LAN_CLIENT || !config.remote_host || !config.remote_pin) {
        return std::unexpected(std::string(kCommitNotForThisMode));
    }
    auto envelope = read_outbox(entry.path);
    if (!envelope) return std::unexpected(std::move(envelope.error()));
    if (!*envelope) return std::unexpected(fmt::format("Nothing set aside is kept at {}.", entry.path));
    KeptAsideApplied answer;
    for (const kavdb::OfflineQueuedCommit& item : (*envelope)->items) {
        // Fetched anew for each queued commit, because posting the one before changed the host's
        // document and its revision.
        auto held = shop_server::fetch_document(*config.remote_host, *config.remote_pin, config.machine_label);
        if (!held) return std::unexpected(std::move(held.error()));
        if (held->meta.db_id != item.document.meta.db_id) {
            return std::unexpected(fmt::format(fmt::runtime(kKeptCopyNotOfThisVault), entry.path));
        }
        // Sent now by an administrator's choice: the host checks it as a transaction made now, and
        // one it holds already is not applied again.
        std::optional<kavdb::StockTransactionDelta> delta = item.delta;
        // Lets a file be tried again after a failure halfway: commits posted the first time are on
        // the host, so their deltas are dropped and their stock does not move twice.
        if (delta && kavdb::was_committed(*held, kavdb::trim(delta->ledger_entry.tx_id))) delta.reset();
        if (delta) delta->ledger_entry.timestamp_ms = platform::now_unix_ms();
        kavdb::OfflineQueuedCommit sent = item;
        // The changes must be built from the adjusted delta, or the amounts of a transaction the
        // host already holds would be in them again. Missing records are still added.
        sent.delta = delta;
        const Changeset changes = commit_changes(sent, *held);
        auto applied = kavdb::apply_changeset({.held = *held, .changes = changes, .delta = delta ? &*delta : nullptr,
                                               .machine_label = config.machine_label, .now_ms = platform::now_unix_ms(),
                                               .station = setup.station()});
        if (!applied) return std::unexpected(std::move(applied.error()));
        if (applied->refused) return std::unexpected(std::move(applied->refused->message));
        // Its offcuts used to the last piece are gone, as a save's are.
        if (delta) {
            std::unordered_set<std::string_view> used;
            for (const auto& d : delta->deduct_offcuts) used.insert(d.offcut_id);
            for (const auto& d : delta->remove_offcuts) used.insert(d.offcut_id);
            // Limited to offcuts this commit used; other rows at zero stay as they are.
            std::erase_if(applied->document.offcuts_table,
                          [&](const kavdb::OffcutRow& row) { return row.quantity == 0 && used.contains(row.id); });
        }
        const KeptAsideApplied part = answer_of(changes, *applied, true);
        answer.customers += part.customers;
        answer.jobs += part.jobs;
        // The rows from commit_changes include no ledger rows, so the stock change counted is the
        // delta itself, once for each commit.
        answer.stock_changes += part.stock_changes + (delta && moves_stock(*delta) ? 1 : 0);
        answer.other_records += part.other_records;
        answer.conflicts.insert(answer.conflicts.end(), part.conflicts.begin(), part.conflicts.end());
        // Nothing is posted for a commit whose records the host already has.
        if (!changed_records(applied->document, *held)) continue;
        auto committed = shop_server::post_transaction({.address = *config.remote_host, .pin = *config.remote_pin,
                                                        .label = config.machine_label,
                                                        .base_revision = held->meta.revision,
                                                        .document = applied->document, .delta = delta,
                                                        .station = setup.station()});
        if (!committed) return std::unexpected(std::move(committed.error().text));
        // The local cache takes the document the host answered with, not the one sent.
        seal_and_write_vault(setup.paths.remote_cache, setup.paths.backups_dir, *committed);
        // After several commits the answer carries the last document posted; it stays unset if
        // none was.
        answer.document = std::move(*committed);
    }
    // Reached only when no commit failed. A failure returns earlier and leaves the entry unmarked,
    // even if some of its commits are already on the host.
    mark_applied(entry, kVaultFileMode);
    station.log(diagnostics::LogLevel::INFO, "Kenara alınan işlem ana sunucuya uygulandı",
                fmt::format("file={}, customers={}, jobs={}, stock_changes={}, conflicts={}", entry.path, answer.customers,
                            answer.jobs, answer.stock_changes, answer.conflicts.size()));
    return answer;
}

void plate_amount(Changeset& changes, const KavDbDocument& current, const std::string& id, std::int64_t by) {
    auto row = std::ranges::find(current.plates_table, id, &kavdb::PlateRow::id);
    // A plate without a counted quantity is not counted down.
    if (row == current.plates_table.end() || !row->max_quantity || by == 0) return;
    // The change is written as a before and an after value whose difference is the amount, with
    // one of them zero: -3 becomes 3 to 0, +2 becomes 0 to 2. Both values stay unsigned, and the
    // vault's present quantity does not enter into it.
    changes.rows.push_back({std::string(kPlates), id, std::nullopt,
                            {{"max_quantity", json::Value(std::uint64_t(by < 0 ? -by : 0)), json::Value(std::uint64_t(by > 0 ? by : 0))}},
                            false, std::nullopt, 0});
}

void offcut_amount(Changeset& changes, const std::string& id, std::int64_t by) {
    // Unlike a plate, the offcut is not looked up first; a zero amount adds no row.
    if (by == 0) return;
    changes.rows.push_back({std::string(kOffcuts), id, std::nullopt,
                            {{"quantity", json::Value(std::uint64_t(by < 0 ? -by : 0)), json::Value(std::uint64_t(by > 0 ? by : 0))}},
                            false, std::nullopt, 0});
}

// An offcut row back in stock: more pieces of one the vault holds, else the row.
void offcut_back(Changeset& changes, const KavDbDocument& current, const kavdb::OffcutRow& row) {
    const bool held = std::ranges::any_of(current.offcuts_table, [&](const kavdb::OffcutRow& o) { return o.id == row.id; });
    if (held) {
        // Putting the whole row would replace the vault's quantity; adding the pieces keeps those
        // it has.
        offcut_amount(changes, row.id, row.quantity);
    } else {
        changes.rows.push_back({std::string(kOffcuts), row.id, row_value(row), {}, false, std::nullopt, 0});
    }
}

// The job as the commit left it: added, or its fields where the vault's row differs.
void job_of(Changeset& changes, const KavDbDocument& current, const kavdb::JobRow& job) {
    auto row = std::ranges::find(current.jobs_table, job.id, &kavdb::JobRow::id);
    // The job may already be among the changes, added as a missing record or by the commit's new
    // job. The later version replaces it, so there is one change for each job.
    std::erase_if(changes.rows, [&](const RowChange& r) { return r.table == kJobs && r.id == job.id; });
    if (row == current.jobs_table.end()) {
        changes.rows.push_back({std::string(kJobs), job.id, row_value(job), {}, false, std::nullopt, 0});
        return;
    }
    const json::Value held = row_value(*row);
    const json::Value sent = row_value(job);
    RowChange change{std::string(kJobs), job.id, std::nullopt, {}, false, std::nullopt, 0};
    if (sent.is_object() && held.is_object()) {
        for (const auto& [field, value] : sent.as_object()) {
            // Compared with the vault's present row, not with what the job was when the commit was
            // queued. A field that only the vault's row has is left alone.
            const json::Value* before = held.find(field);
            if (!before || !(*before == value)) change.fields.push_back({field, before ? *before : json::Value(), value});
        }
    }
    // A job equal to the vault's adds no change.
    if (!change.fields.empty()) changes.rows.push_back(std::move(change));
}

}  // namespace

std::optional<std::string> last_shared_write(const kavdb::KavDbMeta& kept, const kavdb::KavDbMeta& current,
                                             const std::vector<kavdb::KavDbMeta>& brought_back) {
    const auto holds = [&](const std::string& id) {
        return kavdb::history_holds(current, id) ||
               std::ranges::any_of(brought_back, [&](const kavdb::KavDbMeta& meta) { return kavdb::history_holds(meta, id); });
    };
    if (holds(kept.write_id)) return kept.write_id;
    // Goes from the newest prior write to older ones, so the first hit is the latest shared one. A
    // copy at W9 with prior writes W8 and W7 gives W7 if only that is known, and W9 itself if the
    // vault already has all of it.
    for (const std::string& id : kept.prior_write_ids) {
        if (holds(id)) return id;
    }
    // No write the copy still lists is known to the vault or to a copy brought back.
    return std::nullopt;
}

KeptCopyChanges kept_copy_changes(const KavDbDocument& kept, const KavDbDocument& current, const KavDbDocument* common) {
    KeptCopyChanges out;
    if (common != nullptr) {
        // The stamp lies one above the highest in the shared document, so the copy's changes rank
        // after the edits it already held.
        out.changes = kavdb::changes_between(*common, kept, kavdb::highest_edit_stamp(*common) + 1);
        out.changes.meta.clear();
        std::erase_if(out.changes.rows, [](const RowChange& row) { return row.table == kDraftAreas; });
        out.from_common_copy = true;
        return out;
    }
    // Without a shared document a changed field cannot be told from an outdated one, so rows
    // present on both sides are left alone.
    out.changes.base = {current.meta.db_id, current.meta.revision, current.meta.write_id};
    out.changes.stamp = kavdb::highest_edit_stamp(kept) + 1;
    add_missing_records(kept, current, 0, out.changes.rows);
    std::unordered_set<std::string_view> moves;
    for (const auto& row : current.stock_ledger_table) moves.insert(row.tx_id);
    // If the copy's ledger has T1, T2 and T3 and the vault has only T1, 2 are reported as not
    // applied.
    for (const auto& row : kept.stock_ledger_table) out.stock_not_applied += moves.contains(row.tx_id) ? 0 : 1;
    return out;
}

Changeset commit_changes(const kavdb::OfflineQueuedCommit& commit, const KavDbDocument& current) {
    Changeset changes;
    changes.base = {current.meta.db_id, current.meta.revision, current.meta.write_id};
    // The changes carry the time the commit was queued, not the time it is brought back.
    changes.stamp = commit.queued_at_ms;
    // Done even without a delta, so a commit that only saved records still brings them.
    add_missing_records(commit.document, current, 0, changes.rows);
    if (!commit.delta) return changes;
    const kavdb::StockTransactionDelta& delta = *commit.delta;
    // Summed for each plate first, so that one row carries the net amount: 3 deducted and 1
    // restored give -2, and equal amounts give no row.
    std::unordered_map<std::string, std::int64_t> plates;
    for (const auto& d : delta.deduct_plates) plates[d.plate_id] -= d.count;
    for (const auto& d : delta.restore_plates) plates[d.plate_id] += d.count;
    for (const auto& [id, by] : plates) plate_amount(changes, current, id, by);
    std::unordered_map<std::string, std::int64_t> offcuts;
    for (const auto& d : delta.deduct_offcuts) offcuts[d.offcut_id] -= d.count;
    // Pieces deducted and pieces removed both lower the same offcut, so they share one sum.
    for (const auto& d : delta.remove_offcuts) offcuts[d.offcut_id] -= d.count;
    for (const auto& [id, by] : offcuts) offcut_amount(changes, id, by);
    for (const auto& row : delta.restore_offcuts) offcut_back(changes, current, row);
    for (const auto& row : delta.added_offcuts) offcut_back(changes, current, row);
    if (delta.new_job) job_of(changes, current, *delta.new_job);
    // Comes after the new job, so that where both name the same job the updated version is the one
    // that stays.
    if (delta.updated_job) job_of(changes, current, *delta.updated_job);
    return changes;
}

Result<KeptAsideApplied> apply_kept_aside(const main::AppHandle& app, ShopServerManagedState& station,
                                          std::string_view path) {
    Setup setup;
    setup.data_dir = station.data_dir();
    setup.config = load_storage_config(setup.data_dir);
    setup.paths = resolve_vault_paths(setup.data_dir, setup.config);
    setup.identity = station_identity(setup.data_dir);
    // The path is looked up in a fresh listing, so only a file listed as set aside can be applied.
    // `entry` points into this vector, which must live until the apply is done.
    const auto kept = list_kept_aside(setup.data_dir, setup.paths.active_vault);
    const KeptAside* entry = listed_entry(kept, path);
    if (entry == nullptr) return std::unexpected(fmt::format("Nothing set aside is kept at {}.", path));
    auto applied = entry->kind == kKeptCommit ? apply_commit(station, setup, *entry)
                                              : apply_kept_copy(app, station, setup, *entry);
    if (!applied) return applied;
    // Built after the apply, so that the status is made from the state it left behind.
    applied->status = build_storage_status(setup.data_dir, setup.config, station);
    return applied;
}

Result<KeptAsideApplied> page_apply_kept_aside(const main::AppHandle& app, ShopServerManagedState& station,
                                               const std::string& path) {
    auto applied = apply_kept_aside(app, station, path);
    // Done on the answer alone, after the write: the page gets the document without the hashes,
    // while the stored one is not touched.
    if (applied && applied->document) hide_pin_hashes(station.data_dir(), *applied->document);
    return applied;
}

}  // namespace korva::storage
