#include "storage/vault_commands.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "json/result.hpp"
#include "kavdb/codecs.hpp"
#include "kavdb/commit.hpp"
#include "platform/clock.hpp"
#include "platform/file_lock.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"

#include "shop_server/lan_host.hpp"
#include "storage/client_tasks.hpp"
#include "storage/data_folder.hpp"
#include "storage/daemon_autostart.hpp"
#include "storage/host_tasks.hpp"
#include "storage/in_process_host.hpp"
#include "storage/merge_bases.hpp"
#include "storage/outbox.hpp"
#include "storage/own_host.hpp"
#include "storage/station_identity.hpp"
#include "storage/user_pins.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {

KORVA_JSON_RECORD_DEFINE(VaultLoadResult)
KORVA_JSON_RECORD_DEFINE(VaultSyncResult)
KORVA_JSON_RECORD_DEFINE(VaultSaveResult)

namespace {

namespace fs = std::filesystem;

// What one command works on: the data folder, the configuration read afresh, its paths.
struct StationSetup {
    fs::path data_dir;
    StorageConfig config;
    VaultPaths paths;
    std::optional<kavdb::StationIdentity> identity;

    const kavdb::StationIdentity* station() const { return identity ? &*identity : nullptr; }
};

StationSetup read_setup(const ShopServerManagedState& station) {
    StationSetup setup;
    setup.data_dir = station.data_dir();
    setup.config = load_storage_config(setup.data_dir);
    setup.paths = resolve_vault_paths(setup.data_dir, setup.config);
    setup.identity = station_identity(setup.data_dir);
    return setup;
}

StorageStatus status_of(const StationSetup& setup, ShopServerManagedState& station,
                        std::optional<std::string> error = std::nullopt) {
    return build_storage_status(setup.data_dir, setup.config, station, std::move(error));
}

bool nothing_at(const fs::path& path) {
    struct stat info{};
    return lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool same_path(const fs::path& a, const fs::path& b) {
    return a.lexically_normal() == b.lexically_normal();
}

// A read of the vault that the station's later looks can be spared while the file stays as it was.
Result<std::optional<kavdb::KavDbDocument>> read_vault_noted(ShopServerManagedState& station, const fs::path& vault) {
    const auto stamp = stamp_of(vault);
    auto read = read_vault_file(vault);
    if (read && *read && stamp) station.vault_glances.note(vault, *stamp, (*read)->meta);
    return read;
}

SharedVaultSeen seen_of(const kavdb::KavDbDocument& document) {
    return {.revision = document.meta.revision, .db_id = document.meta.db_id, .write_id = document.meta.write_id};
}

// The shared file is not of the history this station last saw: put back from an older copy, or
// a copy that went on apart. Told by the writes the file names, whatever its revision says; a
// file written before writes had ids by its revision alone.
std::optional<SharedVaultSeen> restored_from(const StationSetup& setup, const kavdb::KavDbDocument& held) {
    if (setup.config.mode != StorageMode::CUSTOM_FILE_PATH) return std::nullopt;
    auto seen = last_seen_shared_vault(setup.data_dir, setup.paths.active_vault);
    if (!seen || seen->db_id != held.meta.db_id) return std::nullopt;
    if (!seen->write_id.empty() && !held.meta.write_id.empty()) {
        if (kavdb::history_holds(held.meta, seen->write_id)) return std::nullopt;
        // More writes since than the file names: it cannot be told from a newer share.
        const bool beyond = held.meta.prior_write_ids.size() >= kavdb::kPriorWriteIdsKept &&
                            held.meta.revision > seen->revision + kavdb::kPriorWriteIdsKept;
        return beyond ? std::nullopt : seen;
    }
    if (held.meta.revision >= seen->revision) return std::nullopt;
    return seen;
}

// The older file stays beside the shared one for whoever wants to look into it.
void keep_older_copy(const fs::path& vault, const kavdb::KavDbDocument& held) {
    fs::path aside = vault;
    aside += fmt::format(".{}-{}-{}", kOlderVaultSuffix, held.meta.revision, platform::now_unix_ms());
    std::error_code ignored;
    fs::copy_file(vault, aside, fs::copy_options::skip_existing, ignored);
}

// Found a share of another history: the file stays as found (a copy of it beside it), and what
// this station saw of the other history is kept beside it too, with what it holds that the found
// file lacks, to be brought back or let go.
void keep_both_histories(const StationSetup& setup, ShopServerManagedState& station, const kavdb::KavDbDocument& found,
                         const SharedVaultSeen& seen, bool own_changes_applied) {
    const fs::path& vault = setup.paths.active_vault;
    keep_older_copy(vault, found);
    const mode_t mode = platform::shared_file_mode(vault.parent_path());
    auto newer = find_merge_base(setup.data_dir, seen.db_id, seen.revision, seen.write_id);
    KeptAside about = newer ? about_newer_copy(*newer, found) : KeptAside{.kind = std::string(kKeptNewerCopy)};
    about.revision = seen.revision;
    about.found_revision = found.meta.revision;
    about.station = setup.config.machine_label;
    about.made_at_ms = platform::now_unix_ms();
    about.own_changes_applied = own_changes_applied;
    fs::path kept = vault;
    kept += fmt::format(".{}-{}-{}", kKeptVaultSuffix, seen.revision, about.made_at_ms);
    bool written = false;
    if (newer) {
        auto sealed = seal_document(*newer);
        written = sealed && write_vault_with_backups(kept, *sealed, setup.paths.backups_dir,
                                                     {.mode = mode, .rotate_backups = false});
    }
    if (written) write_about(kept, about, mode);
    station.log(diagnostics::LogLevel::WARN,
                fmt::format(fmt::runtime(kSharedVaultRestored), found.meta.revision, seen.revision),
                fmt::format("vault={}, kept={}, customers={}, jobs={}, stock_changes={}", platform::path_text(vault),
                            written ? platform::path_text(kept) : std::string("none"), about.customers, about.jobs,
                            about.stock_changes));
}

// What a load or a poll read from the shared file becomes what this station last saw and the
// base of the page's next save; a share of another history is told first.
void take_shared_document(const StationSetup& setup, ShopServerManagedState& station,
                          const kavdb::KavDbDocument& document) {
    if (auto restored = restored_from(setup, document)) {
        keep_both_histories(setup, station, document, *restored, false);
    }
    remember_shared_vault(setup.data_dir, setup.paths.active_vault, seen_of(document));
    const kavdb::KavDbMeta& meta = document.meta;
    if (!find_merge_base(setup.data_dir, meta.db_id, meta.revision, meta.write_id)) {
        keep_merge_base(setup.data_dir, document);
    }
}

Result<std::optional<VaultLoadResult>> load_local(const StationSetup& setup, ShopServerManagedState& station) {
    using Answer = std::optional<VaultLoadResult>;
    const bool shared = setup.config.mode == StorageMode::CUSTOM_FILE_PATH;
    if (!nothing_at(setup.paths.active_vault)) {
        auto read = read_vault_noted(station, setup.paths.active_vault);
        if (!read) return std::unexpected(std::move(read.error()));
        if (*read) {
            if (shared) take_shared_document(setup, station, **read);
            return Answer(VaultLoadResult{std::move(**read), status_of(setup, station), 0});
        }
    }
    if (shared && !nothing_at(setup.paths.default_vault)) {
        auto read = read_vault_file(setup.paths.default_vault);
        if (!read) return std::unexpected(std::move(read.error()));
        if (*read) {
            return Answer(VaultLoadResult{std::move(**read),
                                          status_of(setup, station, std::string(kLocalFallbackLoaded)), 0});
        }
    }
    // Not a first start: the shared file this station worked on is out of reach.
    if (shared && shared_vault_seen(setup.data_dir, setup.paths.active_vault)) {
        return std::unexpected(std::string(kSharedVaultNotReachable));
    }
    return Answer();
}

// Rows of a retained log older than everything the document kept may have been cut from it.
template <class Row>
std::uint64_t retention_floor(const std::vector<Row>& rows, std::size_t retention) {
    if (rows.size() < retention) return 0;
    std::uint64_t oldest = UINT64_MAX;
    for (const auto& row : rows) oldest = std::min(oldest, row.timestamp_ms);
    return oldest;
}

template <class Row, class Id>
bool holds_unseen_log_rows(const std::vector<Row>& held, const std::vector<Row>& sent, std::size_t retention, Id id) {
    std::unordered_set<std::string_view> known;
    for (const auto& row : sent) known.insert(id(row));
    const std::uint64_t floor = retention_floor(sent, retention);
    for (const auto& row : held) {
        if (row.timestamp_ms >= floor && !known.contains(id(row))) return true;
    }
    return false;
}

template <class Row, class Stamp>
bool holds_newer_rows(const std::vector<Row>& held, const std::vector<Row>& sent, Stamp stamp) {
    std::unordered_map<std::string_view, std::string_view> stamps;
    for (const auto& row : sent) stamps.emplace(row.id, stamp(row));
    for (const auto& row : held) {
        auto found = stamps.find(row.id);
        if (found != stamps.end() && stamp(row) > found->second) return true;
    }
    return false;
}

// Whether the file holds something that the sent document lacks although it claims a newer
// revision: another station's commit (its audit or ledger row) or a newer version of a record.
// Such a document was not built on the file and must be merged into it, not written over it.
bool holds_what_sent_lacks(const kavdb::KavDbDocument& held, const kavdb::KavDbDocument& sent) {
    const auto updated = [](const auto& row) -> std::string_view { return row.updated_at; };
    return holds_unseen_log_rows(held.audit_log_table, sent.audit_log_table, kavdb::kAuditRetention,
                                 [](const kavdb::AuditLogEntry& row) -> std::string_view { return row.id; }) ||
           holds_unseen_log_rows(held.stock_ledger_table, sent.stock_ledger_table, kavdb::kLedgerRetention,
                                 [](const kavdb::StockLedgerEntry& row) -> std::string_view { return row.tx_id; }) ||
           holds_newer_rows(held.jobs_table, sent.jobs_table,
                            [](const kavdb::JobRow& row) { return row.version_stamp(); }) ||
           holds_newer_rows(held.customers_table, sent.customers_table, updated) ||
           holds_newer_rows(held.roles_table, sent.roles_table, updated) ||
           holds_newer_rows(held.users_table, sent.users_table, updated);
}


// A station's own file (not shared) is written by its own pages alone: a save that is not newer
// than the file is committed onto it, so an older revision never replaces a newer one, and one
// that lacks what the file holds is merged into it.
Result<kavdb::ChangeApplied> commit_onto_own_file(const StationSetup& setup, const kavdb::KavDbDocument& held,
                                                  const kavdb::KavDbDocument& document,
                                                  const std::optional<kavdb::StockTransactionDelta>& delta) {
    const std::uint64_t revision = document.meta.revision;
    if (held.meta.revision < revision) return kavdb::ChangeApplied{document, false, {}, std::nullopt};
    const std::uint64_t base = holds_what_sent_lacks(held, document) ? (revision == 0 ? 0 : revision - 1)
                                                                      : held.meta.revision;
    kavdb::KavDbDocument next = kavdb::apply_transaction_delta({
        .held = held,
        .base_revision = base,
        .sent = document,
        .delta = delta ? &*delta : nullptr,
        .machine_label = setup.config.machine_label,
        .now_ms = platform::now_unix_ms(),
        .station = setup.station(),
    });
    const bool merged = base < held.meta.revision;
    return kavdb::ChangeApplied{std::move(next), merged, {}, std::nullopt};
}

// The page's document names the revision it was built on by its own plus one; the document of
// that revision is looked for by identity: the write the sent document names, else the write of
// that revision in the held file's own history. Never by the revision alone.
std::optional<kavdb::KavDbDocument> page_base(const StationSetup& setup, const kavdb::KavDbDocument& held,
                                              const kavdb::KavDbDocument& sent, std::uint64_t revision) {
    if (!sent.meta.write_id.empty()) {
        return find_merge_base(setup.data_dir, held.meta.db_id, revision, sent.meta.write_id);
    }
    if (held.meta.write_id.empty()) return std::nullopt;
    return find_merge_base_in(setup.data_dir, held.meta, revision);
}

// Whether the held file is the document this station last took or wrote there, by identity: a
// save built on that revision was built on it.
bool knows_held(const StationSetup& setup, const kavdb::KavDbDocument& held, const kavdb::KavDbDocument& sent) {
    if (setup.config.mode != StorageMode::CUSTOM_FILE_PATH) return true;
    if (!sent.meta.write_id.empty()) return sent.meta.write_id == held.meta.write_id;
    auto seen = last_seen_shared_vault(setup.data_dir, setup.paths.active_vault);
    return seen && seen->db_id == held.meta.db_id && seen->revision == held.meta.revision &&
           seen->write_id == held.meta.write_id;
}

kavdb::SaveCommit save_commit(const StationSetup& setup, const kavdb::KavDbDocument& held, const VaultSave& save) {
    return {.held = held,
            .base_revision = save.changes ? save.changes->base.revision : 0,
            .sent = save.document,
            .changes = save.changes,
            .delta = save.delta ? &*save.delta : nullptr,
            .machine_label = setup.config.machine_label,
            .now_ms = platform::now_unix_ms(),
            .station = setup.station()};
}

// What a save onto `held`, the vault's current document, writes: a save onto the document it
// was made on as sent; its changes onto what is held now; a save without changes onto a file
// that moved on merged against its exact base, and refused where this station does not hold it.
// Another workspace put in on purpose replaces the held one.
Result<kavdb::ChangeApplied> commit_onto(const StationSetup& setup, const kavdb::KavDbDocument& held,
                                         const VaultSave& save) {
    kavdb::SaveCommit commit = save_commit(setup, held, save);
    if (save.changes) return kavdb::commit_save(commit);
    const kavdb::KavDbDocument& sent = *save.document;
    if (setup.config.mode != StorageMode::CUSTOM_FILE_PATH) return commit_onto_own_file(setup, held, sent, save.delta);
    const std::uint64_t revision = sent.meta.revision;
    commit.base_revision = revision == 0 ? 0 : revision - 1;
    if (sent.meta.db_id != held.meta.db_id && !sent.meta.db_id.empty()) {
        commit.base_revision = held.meta.revision;
    } else if (commit.base_revision >= held.meta.revision && !knows_held(setup, held, sent)) {
        // Named newer than the file, yet not made on it: what the file holds would be lost.
        return std::unexpected(
            fmt::format(fmt::runtime(kavdb::kChangedSinceLoaded), held.meta.revision, commit.base_revision));
    }
    if (commit.base_revision >= held.meta.revision && sent.meta.db_id == held.meta.db_id) {
        // Made on the file: written as the page made it; the stamps of edits are the holder's.
        kavdb::KavDbDocument written = sent;
        written.edit_stamps = held.edit_stamps;
        written.station_keys = held.station_keys;
        return kavdb::ChangeApplied{std::move(written), false, {}, std::nullopt};
    }
    std::optional<kavdb::KavDbDocument> base;
    if (commit.base_revision < held.meta.revision) base = page_base(setup, held, sent, commit.base_revision);
    commit.base = base ? &*base : nullptr;
    return kavdb::commit_save(commit);
}

// A save onto a share of another history brings what the page changed since the document it
// was built on, found by identity in the history this station saw; nothing of the found file is
// measured against that history. Without that document the save is merged as a stale copy.
kavdb::KavDbDocument merge_into_restored(const StationSetup& setup, const kavdb::KavDbDocument& held,
                                         const SharedVaultSeen& seen, const kavdb::KavDbDocument& document,
                                         const std::optional<kavdb::StockTransactionDelta>& delta) {
    const std::uint64_t revision = document.meta.revision;
    const std::uint64_t page_base = revision == 0 ? 0 : revision - 1;
    std::optional<kavdb::KavDbDocument> started;
    auto newer = find_merge_base(setup.data_dir, seen.db_id, seen.revision, seen.write_id);
    if (newer) started = find_merge_base_in(setup.data_dir, newer->meta, page_base);
    // The page's ledger and audit rows of the other history are not this save's: a ledger row
    // brought over without its stock would mark that transaction done, and a deletion's audit
    // row would delete here what the other history deleted.
    kavdb::KavDbDocument own = document;
    if (const kavdb::KavDbDocument* before = started ? &*started : newer ? &*newer : nullptr) {
        std::unordered_set<std::string_view> moves;
        for (const auto& row : before->stock_ledger_table) moves.insert(row.tx_id);
        std::erase_if(own.stock_ledger_table, [&](const auto& row) { return moves.contains(row.tx_id); });
        std::unordered_set<std::string_view> audited;
        for (const auto& row : before->audit_log_table) audited.insert(row.id);
        std::erase_if(own.audit_log_table, [&](const auto& row) { return audited.contains(row.id); });
    }
    kavdb::KavDbDocument onto = held;
    // The stale path needs a revision below the file's.
    if (onto.meta.revision == 0) onto.meta.revision = 1;
    return kavdb::apply_transaction_delta({
        .held = onto,
        .base_revision = onto.meta.revision - 1,
        .sent = own,
        .delta = delta ? &*delta : nullptr,
        .machine_label = setup.config.machine_label,
        .now_ms = platform::now_unix_ms(),
        .started_from = started ? &*started : nullptr,
        .station = setup.station(),
    });
}

// Held from the re-read to the rename, so two stations cannot both commit onto the same
// revision. None where no lock file can be made (a read-only share): the write then fails on
// its own.
Result<std::optional<platform::FileLock>> lock_shared_vault(const fs::path& vault, mode_t mode) {
    const fs::path path = shared_vault_lock_path(vault);
    auto taken = platform::FileLock::acquire(path, kSharedLockWait, mode);
    if (taken) return std::optional<platform::FileLock>(std::move(*taken));
    switch (taken.error().failure) {
    case platform::LockFailure::timed_out: return std::unexpected(std::string(kSharedVaultBusy));
    case platform::LockFailure::cannot_open:
        return std::unexpected(fmt::format(fmt::runtime(taken.error().error == EACCES ? kSharedLockNotWritable : kSharedLockUnopenable),
                                           platform::path_text(path), taken.error().text));
    case platform::LockFailure::cannot_create: break;
    }
    return std::optional<platform::FileLock>();
}

// What a save did, as the holder knows it; the answer is made of it.
struct Saved {
    kavdb::KavDbDocument document;
    bool as_sent = false;
    bool merged = false;
    std::vector<kavdb::ChangeConflict> conflicts;
    std::optional<kavdb::SaveRefusal> refused;
    std::uint64_t migrated = 0;
    std::optional<std::string> status_error;
};

Saved saved_of(kavdb::KavDbDocument document, bool merged, std::vector<kavdb::ChangeConflict> conflicts,
               std::optional<kavdb::SaveRefusal> refused, std::uint64_t migrated = 0) {
    Saved saved;
    saved.document = std::move(document);
    saved.as_sent = !merged && conflicts.empty();
    saved.merged = merged;
    saved.conflicts = std::move(conflicts);
    saved.refused = std::move(refused);
    saved.migrated = migrated;
    return saved;
}

Saved saved_of(kavdb::ChangeApplied applied) {
    return saved_of(std::move(applied.document), applied.merged, std::move(applied.conflicts),
                    std::move(applied.refused));
}

Result<Saved> save_local(const StationSetup& setup, ShopServerManagedState& station, const VaultSave& save) {
    const bool shared = setup.config.mode == StorageMode::CUSTOM_FILE_PATH;
    const fs::path& vault = setup.paths.active_vault;
    // A shared file this station has seen is not made anew in an empty folder where the share
    // used to be mounted: the other stations' commits are in the real one.
    const bool seen = shared && shared_vault_seen(setup.data_dir, vault);
    if (seen && nothing_at(vault)) return std::unexpected(std::string(kSharedVaultNotReachable));
    VaultQueue::Turn turn(station.save_queue(vault));
    mode_t mode = kVaultFileMode;
    std::optional<platform::FileLock> lock;
    if (shared) {
        // The lock file needs the folder; a failure here comes back from the write below.
        if (!seen) (void)platform::create_folders(vault.parent_path(), kDataFolderMode);
        mode = platform::shared_file_mode(vault.parent_path());
        auto locked = lock_shared_vault(vault, mode);
        if (!locked) return std::unexpected(std::move(locked.error()));
        lock = std::move(*locked);
    }
    // A file that cannot be read is never taken for a missing one: nothing is written over it.
    auto read = read_vault_file(vault);
    if (!read) return std::unexpected(std::move(read.error()));
    if (!*read && seen) return std::unexpected(std::string(kSharedVaultNotReachable));
    std::optional<SharedVaultSeen> restored;
    Saved saved;
    if (*read) {
        restored = restored_from(setup, **read);
        if (restored && !save.changes) {
            saved.document = merge_into_restored(setup, **read, *restored, *save.document, save.delta);
            saved.merged = true;
        } else {
            auto committed = commit_onto(setup, **read, save);
            if (!committed) return std::unexpected(std::move(committed.error()));
            saved = saved_of(std::move(*committed));
        }
        // Refused: nothing of the save is written. Changes already applied are not written again.
        if (saved.refused) return saved;
        if (save.changes && saved.document.meta.revision == (*read)->meta.revision) return saved;
    } else if (save.document) {
        saved.document = *save.document;
        saved.as_sent = true;
    } else {
        return std::unexpected(std::string(kNoDocumentForChanges));
    }
    kavdb::KavDbDocument& written = saved.document;
    // Every write of a shared file is one of its own, so that each station can tell its history.
    if (shared) kavdb::stamp_write(written.meta, *read ? (*read)->meta : kavdb::KavDbMeta{});
    auto sealed = seal_document(written);
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    // Judged on the very bytes it would write, before anything of the save is: a file no station
    // could load again is never written, not even as the local copy below.
    if (auto refused = refuse_unloadable_vault(sealed->size(), station.vault_file_limit)) {
        return std::unexpected(std::move(*refused));
    }
    // Both histories are kept before the found file is written over.
    if (restored) keep_both_histories(setup, station, **read, *restored, true);
    auto stored = write_vault_with_backups(vault, *sealed, setup.paths.backups_dir,
                                           {.mode = mode, .limit = station.vault_file_limit});
    // Stamped while no other station can write: the file is the one just written.
    if (stored) {
        if (auto stamp = stamp_of(vault)) station.vault_glances.note(vault, *stamp, written.meta);
    }
    lock.reset();
    if (!stored) {
        if (!same_path(vault, setup.paths.default_vault)) {
            // The shared write has rotated the backups already.
            (void)write_vault_with_backups(setup.paths.default_vault, *sealed, setup.paths.backups_dir,
                                           {.limit = station.vault_file_limit, .rotate_backups = false});
        }
        return std::unexpected(std::move(stored.error()));
    }
    if (shared) {
        remember_shared_vault(setup.data_dir, vault, seen_of(written));
        keep_merge_base(setup.data_dir, written, *sealed);
    }
    return saved;
}

bool has_remote(const StorageConfig& config) { return config.remote_host && config.remote_pin; }

ClientSide client_of(const StationSetup& setup, ShopServerManagedState& station) {
    return {.host = *setup.config.remote_host, .pin = *setup.config.remote_pin,
            .label = setup.config.machine_label, .outbox = setup.data_dir / kOutboxFileName,
            .remote_cache = setup.paths.remote_cache, .backups_dir = setup.paths.backups_dir,
            .outbox_lock = station.outbox_lock,
            .when_outbox_emptied = [&station] { unregister_client_sync_autostart(station); },
            .station = setup.identity};
}

// A task that ended by an exception rather than by its result.
// The outer failure is the task's abnormal end; the inner result is the task's own.
template <class Task>
auto run_task(std::string_view what, Task&& task) -> Result<decltype(task())> {
    try {
        return task();
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("{} join error: {}", what, error.what()));
    }
}

kavdb::KavDbDocument awaiting_host_document() {
    kavdb::KavDbDocument document;
    document.meta.schema_version = kavdb::kDocumentSchemaVersion;
    document.meta.db_id = "db-awaiting-lan-host";
    document.meta.revision = 0;
    document.meta.updated_at_ms = platform::now_unix_ms();
    document.meta.updated_by = "LAN-Client";
    document.meta.auth_enabled = true;
    return document;
}

std::uint64_t anchor_for(ShopServerManagedState& station, std::uint64_t base) {
    const std::uint64_t anchor = station.offline_anchor_revision.load();
    return anchor != 0 ? anchor : std::max<std::uint64_t>(base, 1);
}

// The document a save that carries only its changes stands for: its changes applied onto what
// this station holds of the workspace, for the hosts and queues that take whole documents.
Result<kavdb::KavDbDocument> document_for(const StationSetup& setup, const kavdb::KavDbDocument& held,
                                          const VaultSave& save) {
    if (save.document) return *save.document;
    auto applied = kavdb::apply_changeset({.held = held, .changes = *save.changes,
                                           .machine_label = setup.config.machine_label,
                                           .now_ms = platform::now_unix_ms()});
    if (!applied) return std::unexpected(std::move(applied.error()));
    return std::move(applied->document);
}

Saved saved_of(kavdb::ShopTxAnswer answer) {
    return saved_of(std::move(answer.document), answer.merged, std::move(answer.conflicts), std::move(answer.refused));
}

Result<Saved> save_as_host(const main::AppHandle& app, ShopServerManagedState& station, const StationSetup& setup,
                           const VaultSave& save, std::uint64_t base) {
    std::optional<kavdb::KavDbDocument> built;
    if (!save.document) {
        auto host = in_process_host(station);
        auto held = host ? Result<kavdb::KavDbDocument>(shop_server::host_document(*host))
                         : shop_server::fetch_document_local(station, setup.config.host_port, setup.config.host_pin);
        if (!held) return std::unexpected(std::move(held.error()));
        auto document = document_for(setup, *held, save);
        if (!document) return std::unexpected(std::move(document.error()));
        built = std::move(*document);
    }
    const kavdb::KavDbDocument& document = save.document ? *save.document : *built;
    const shop_server::Transaction transaction{.base_revision = base, .document = document, .delta = save.delta,
                                               .changes = save.changes, .station = setup.station()};
    auto ran_saved = run_task("LAN host push", [&] { return host_save_task(&app, station, setup.config, transaction); });
    if (!ran_saved) return std::unexpected(ran_saved.error());
    auto& answered = *ran_saved;
    if (answered) return saved_of(std::move(*answered));
    auto host = in_process_host(station);
    if (!host) return std::unexpected(answered.error());
    auto committed = shop_server::commit_transaction(*host, transaction, setup.config.machine_label, nullptr);
    if (!committed) return std::unexpected(committed.error());
    return saved_of(std::move(*committed));
}

Result<Saved> save_as_client(ShopServerManagedState& station, const StationSetup& setup, const VaultSave& save,
                             std::uint64_t base) {
    const std::uint64_t anchor = anchor_for(station, base);
    const ClientSide client = client_of(setup, station);
    std::optional<kavdb::KavDbDocument> built;
    if (!save.document) {
        auto cached = read_vault_file(client.remote_cache);
        if (!cached) return std::unexpected(std::move(cached.error()));
        if (!*cached) return std::unexpected(std::string(kNoDocumentForChanges));
        auto document = document_for(setup, **cached, save);
        if (!document) return std::unexpected(std::move(document.error()));
        built = std::move(*document);
    }
    const kavdb::KavDbDocument& document = save.document ? *save.document : *built;
    // Queued or not sent: the page keeps what it sent, told by the status.
    const auto kept_on_station = [&](std::optional<std::string> why) {
        Saved saved = saved_of(document, false, {}, std::nullopt);
        saved.status_error = std::move(why);
        return saved;
    };
    if (station.offline_mode_active.load()) {
        {
            std::lock_guard guard(*station.outbox_lock);
            auto queued = append_outbox_entry({.outbox = client.outbox, .remote_cache = client.remote_cache,
                                               .backups_dir = client.backups_dir, .anchor_revision = anchor,
                                               .document = document, .delta = save.delta, .changes = save.changes});
            if (!queued) return std::unexpected(queued.error());
        }
        register_client_sync_autostart(station, setup.data_dir);
        return kept_on_station(std::nullopt);
    }
    auto ran_saved = run_task("LAN push", [&] {
        return client_save_task(client, base, anchor, document, save.delta, save.changes);
    });
    if (!ran_saved) return std::unexpected(ran_saved.error());
    auto& sent = *ran_saved;
    if (!sent) return std::unexpected(sent.error());
    if (sent->sent) {
        if (!sent->refused) end_offline_mode(station, sent->document.meta.revision);
        return saved_of(std::move(sent->document), sent->merged, std::move(sent->conflicts), std::move(sent->refused),
                        sent->migrated);
    }
    set_offline_reason(station, sent->host_error);
    register_client_sync_autostart(station, setup.data_dir);
    station.log(diagnostics::LogLevel::WARN,
                fmt::format("Ana sunucuya ulaşılamadı ({}); işlem şifreli çevrimdışı kuyruğa alındı",
                            *setup.config.remote_host),
                fmt::format("pending_outbox={}, err={}", sent->queued, sent->host_error));
    return kept_on_station(sent->host_error);
}

Result<Saved> save_in_mode(const main::AppHandle& app, ShopServerManagedState& station, const StationSetup& setup,
                           const VaultSave& save) {
    std::uint64_t base = 0;
    if (save.changes) {
        base = save.changes->base.revision;
    } else if (const std::uint64_t revision = save.document->meta.revision; revision != 0) {
        base = revision - 1;
    }
    if (setup.config.mode == StorageMode::LAN_HOST) return save_as_host(app, station, setup, save, base);
    if (setup.config.mode == StorageMode::LAN_CLIENT && has_remote(setup.config)) {
        return save_as_client(station, setup, save, base);
    }
    return save_local(setup, station, save);
}

// The answer: the document only where the page lacks it (a save without changes always gets it).
VaultSaveResult answer_of(const StationSetup& setup, ShopServerManagedState& station, Saved saved,
                          const VaultSave& save) {
    VaultSaveResult answer;
    answer.status = status_of(setup, station, std::move(saved.status_error));
    answer.migrated_offline_count = saved.migrated;
    answer.revision = saved.document.meta.revision;
    answer.updated_at_ms = saved.document.meta.updated_at_ms;
    answer.write_id = saved.document.meta.write_id;
    answer.merged = saved.merged;
    answer.conflicts = std::move(saved.conflicts);
    answer.refused = std::move(saved.refused);
    const bool page_holds_it = save.changes != nullptr && (saved.as_sent || answer.refused);
    if (!page_holds_it) answer.document = std::move(saved.document);
    return answer;
}

// The newest backup that opens: its bytes (a byte copy of the vault it was) and its number.
struct OpenableBackup {
    int number = 0;
    std::string bytes;
    std::uint64_t revision = 0;
};

std::optional<OpenableBackup> newest_openable_backup(const fs::path& backups_dir, std::uint64_t limit) {
    for (int n = 1; n <= kBackupCount; ++n) {
        auto bytes = platform::read_file_within(backup_path(backups_dir, n), std::min(limit, kMaxVaultFileBytes));
        if (!bytes) continue;
        auto document = kavdb::decode_workspace_document(kavdb::bytes_of(*bytes));
        if (!document) continue;
        return OpenableBackup{.number = n, .bytes = std::move(*bytes), .revision = document->meta.revision};
    }
    return std::nullopt;
}

// Under the vault's turn (and a shared file's lock): the unopened file goes aside, the backup's
// bytes take its place; a failed write puts the file back. Answers the backup and the aside path.
Result<std::pair<OpenableBackup, fs::path>> put_backup_in_place(const StationSetup& setup,
                                                                ShopServerManagedState& station) {
    const fs::path& vault = setup.paths.active_vault;
    VaultQueue::Turn turn(station.save_queue(vault));
    mode_t mode = kVaultFileMode;
    std::optional<platform::FileLock> lock;
    if (setup.config.mode == StorageMode::CUSTOM_FILE_PATH) {
        mode = platform::shared_file_mode(vault.parent_path());
        auto locked = lock_shared_vault(vault, mode);
        if (!locked) return std::unexpected(std::move(locked.error()));
        lock = std::move(*locked);
    }
    if (nothing_at(vault) || read_vault_file(vault)) return std::unexpected(std::string(kVaultOpensAlready));
    auto backup = newest_openable_backup(setup.paths.backups_dir, station.vault_file_limit);
    if (!backup) {
        return std::unexpected(fmt::format(fmt::runtime(kNoBackupOpens), platform::path_text(setup.paths.backups_dir)));
    }
    fs::path aside = vault;
    aside += fmt::format(".{}-{}", kUnopenedVaultSuffix, platform::now_unix_ms());
    std::error_code error;
    fs::rename(vault, aside, error);
    if (error) {
        return std::unexpected(fmt::format("Cannot put the workspace file aside ({}): {}", platform::path_text(vault),
                                           platform::system_error_text(error.value())));
    }
    // No file at the target: nothing rotates, every backup stays as it was.
    auto written = write_vault_with_backups(vault, kavdb::bytes_of(backup->bytes), setup.paths.backups_dir,
                                            {.mode = mode, .limit = station.vault_file_limit});
    if (!written) {
        std::error_code ignored;
        fs::rename(aside, vault, ignored);
        return std::unexpected(std::move(written.error()));
    }
    return std::pair{std::move(*backup), std::move(aside)};
}

}  // namespace

Result<std::optional<VaultLoadResult>> open_newest_backup(const main::AppHandle& app, ShopServerManagedState& station) {
    const StationSetup setup = read_setup(station);
    if (setup.config.mode == StorageMode::LAN_CLIENT) return std::unexpected(std::string(kBackupOnTheHost));
    auto placed = put_backup_in_place(setup, station);
    if (!placed) return std::unexpected(std::move(placed.error()));
    const auto& [backup, aside] = *placed;
    const std::string told =
        fmt::format(fmt::runtime(kBackupOpened), backup.number, backup.revision, platform::path_text(aside));
    station.log(diagnostics::LogLevel::WARN, told,
                fmt::format("vault={}, backup={}", platform::path_text(setup.paths.active_vault),
                            platform::path_text(backup_path(setup.paths.backups_dir, backup.number))));
    auto loaded = load_workspace_vault(app, station);
    if (loaded && *loaded && !(*loaded)->status.error) (*loaded)->status.error = told;
    return loaded;
}

fs::path shared_vault_lock_path(const fs::path& vault) {
    return vault.parent_path() / ("." + vault.filename().native() + ".lock");
}

Result<std::optional<VaultLoadResult>> load_workspace_vault(const main::AppHandle& app, ShopServerManagedState& station) {
    using Answer = std::optional<VaultLoadResult>;
    const StationSetup setup = read_setup(station);
    if (setup.config.mode == StorageMode::LAN_HOST) {
        auto ran_loaded = run_task("LAN host load", [&] { return host_load_task(&app, station, setup.config); });
        if (!ran_loaded) return std::unexpected(ran_loaded.error());
        auto& loaded = *ran_loaded;
        if (loaded) return Answer(VaultLoadResult{std::move(*loaded), status_of(setup, station), 0});
        if (auto host = in_process_host(station)) {
            return Answer(VaultLoadResult{shop_server::host_document(*host), status_of(setup, station), 0});
        }
    } else if (setup.config.mode == StorageMode::LAN_CLIENT && has_remote(setup.config)) {
        auto ran_loaded = run_task("LAN fetch", [&] { return client_load_task(client_of(setup, station)); });
        if (!ran_loaded) return std::unexpected(ran_loaded.error());
        auto& loaded = *ran_loaded;
        if (loaded) {
            end_offline_mode(station, loaded->document.meta.revision);
            if (loaded->migrated != 0) {
                station.log(diagnostics::LogLevel::INFO, "Çevrimdışı işlem kuyruğu başlangıçta ana sunucuya aktarıldı",
                            fmt::format("migrated_count={}, revision={}", loaded->migrated,
                                        loaded->document.meta.revision));
            }
            return Answer(VaultLoadResult{std::move(loaded->document), status_of(setup, station), loaded->migrated});
        }
        const std::string error = loaded.error();
        set_offline_reason(station, error);
        if (station.offline_mode_active.load()) {
            if (auto cached = read_vault_file(setup.paths.remote_cache); cached && *cached) {
                return Answer(VaultLoadResult{std::move(**cached), status_of(setup, station, error), 0});
            }
        }
        return Answer(VaultLoadResult{awaiting_host_document(), status_of(setup, station, error), 0});
    }
    return load_local(setup, station);
}

Result<VaultSaveResult> save_workspace_vault(const main::AppHandle& app, ShopServerManagedState& station,
                                             const VaultSave& save) {
    if (save.document == nullptr && save.changes == nullptr) {
        return std::unexpected(std::string("A save carries a document or its changes."));
    }
    const StationSetup setup = read_setup(station);
    // A PIN upgraded at a sign-in goes with these changes, whichever way they travel; a whole
    // document carries it in its users' rows (page_documents.hpp).
    const PinUpgrades upgrades =
        save.changes && !save.document ? with_pin_upgrades(station, *save.changes) : PinUpgrades{};
    const VaultSave sent{.document = save.document, .delta = save.delta,
                         .changes = upgrades.changes ? &*upgrades.changes : save.changes};
    auto saved = save_in_mode(app, station, setup, sent);
    if (!saved) return std::unexpected(std::move(saved.error()));
    settle_pin_upgrades(station, upgrades, !saved->refused, saved->conflicts);
    // The station's other pages (tabs on the loopback transport) take the new revision as they
    // take a host's commit; the page that saved knows it already.
    if (setup.config.mode != StorageMode::LAN_HOST && setup.config.mode != StorageMode::LAN_CLIENT && !saved->refused) {
        app.emit("vault-server-updated", fmt::format("{}", saved->document.meta.revision));
    }
    return answer_of(setup, station, std::move(*saved), sent);
}

Result<VaultLoadResult> save_workspace_vault(const main::AppHandle& app, ShopServerManagedState& station,
                                             const kavdb::KavDbDocument& document,
                                             const std::optional<kavdb::StockTransactionDelta>& delta) {
    auto saved = save_workspace_vault(app, station, {.document = &document, .delta = delta});
    if (!saved) return std::unexpected(std::move(saved.error()));
    if (saved->refused) return std::unexpected(std::move(saved->refused->message));
    return VaultLoadResult{std::move(*saved->document), std::move(saved->status), saved->migrated_offline_count};
}

Result<VaultSyncResult> check_vault_sync(const main::AppHandle& app, ShopServerManagedState& station,
                                             std::uint64_t known_revision) {
    const StationSetup setup = read_setup(station);
    VaultSyncResult result;
    if (setup.config.mode == StorageMode::LAN_HOST) {
        auto ran_synced = run_task("LAN host sync", [&] {
            return client_host_sync_task(&app, station, setup.config, known_revision);
        });
        if (!ran_synced) return std::unexpected(ran_synced.error());
        auto& synced = *ran_synced;
        std::optional<std::string> error;
        if (synced) {
            result.updated = synced->has_value();
            result.document = std::move(*synced);
        } else if (auto host = in_process_host(station)) {
            kavdb::KavDbDocument held = shop_server::host_document(*host);
            if (known_revision == 0 || held.meta.revision != known_revision) {
                result.updated = true;
                result.document = std::move(held);
            }
        } else {
            error = synced.error();
        }
        result.status = status_of(setup, station, std::move(error));
        return result;
    }
    if (setup.config.mode == StorageMode::LAN_CLIENT && has_remote(setup.config)) {
        const bool had_reason = offline_reason(station).has_value();
        auto ran_synced = run_task("LAN sync", [&] {
            return client_sync_task(client_of(setup, station), known_revision, had_reason);
        });
        if (!ran_synced) return std::unexpected(ran_synced.error());
        auto& synced = *ran_synced;
        if (!synced) {
            set_offline_reason(station, synced.error());
            result.status = status_of(setup, station, synced.error());
            return result;
        }
        const std::uint64_t revision = synced->updated ? synced->updated->document.meta.revision : synced->host_revision;
        end_offline_mode(station, revision);
        if (synced->updated) {
            result.updated = true;
            result.migrated_offline_count = synced->updated->migrated;
            result.document = std::move(synced->updated->document);
        }
        if (result.migrated_offline_count != 0) {
            station.log(diagnostics::LogLevel::INFO, "Çevrimdışı yapılan işlemler ana sunucuyla otomatik senkronize edildi",
                        fmt::format("migrated_count={}, revision={}", result.migrated_offline_count, revision));
        }
        result.status = status_of(setup, station);
        return result;
    }
    if (setup.config.mode == StorageMode::CUSTOM_FILE_PATH) {
        // A file as it was when this station last read it holds nothing the page lacks.
        const auto unchanged = station.vault_glances.unchanged(setup.paths.active_vault);
        if (unchanged && unchanged->revision <= known_revision) {
            result.status = status_of(setup, station);
            return result;
        }
        auto read = read_vault_noted(station, setup.paths.active_vault);
        if (read && *read) {
            // A share of another history is taken whatever its revision: it is the file now.
            const bool other_history = restored_from(setup, **read).has_value();
            if (other_history || (*read)->meta.revision > known_revision) {
                take_shared_document(setup, station, **read);
                result.updated = true;
                result.document = std::move(**read);
            } else {
                remember_shared_vault(setup.data_dir, setup.paths.active_vault);
            }
        }
    }
    result.status = status_of(setup, station);
    return result;
}

}  // namespace korva::storage
