/*
 * Carries out the commands that move a station between its own vault, a shared file, hosting on
 * the LAN and being a client of a host. A role change loads the config from the data folder, lets
 * go of what the old role held, readies the vault or the connection of the new one, saves the
 * config and builds the returned status from it. A failing step returns its error text at once, so
 * a new mode reaches the disk only after the checks before the save have passed. The offline state
 * is different: it lives in the station object and is never saved here.
 */
#include "storage/station_commands.hpp"

#include <fmt/format.h>

#include "json/result.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"
#include "shop_server/endpoints.hpp"
#include "shop_server/lan_client.hpp"
#include "shop_server/lan_host.hpp"
#include "storage/client_tasks.hpp"
#include "storage/data_folder.hpp"
#include "storage/merge_bases.hpp"
#include "storage/daemon_autostart.hpp"
#include "storage/daemon_control.hpp"
#include "storage/role_change.hpp"
#include "storage/outbox.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {
namespace {

namespace fs = std::filesystem;

// The error-code form never throws for a bad path: one that cannot be examined counts as no
// folder.
bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

// Links are followed, so a link to a vault counts as a file; a missing path or a folder does not.
bool is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

// The extension includes its dot, hence six bytes, and upper case passes: "Shop.KAVDB" is a vault
// name. A path that is just ".kavdb" has no extension by the library's rules and so counts as a
// folder name.
bool has_vault_extension(const fs::path& path) {
    const std::string extension = path.extension().native();
    return extension.size() == 6 && platform::lowercase_utf8(extension) == ".kavdb";
}

// A folder, existing or not, holds the shared file; a name ending in ".kavdb" is the file.
fs::path shared_target(const fs::path& chosen) {
    // The folder test comes first, so an existing folder called "old.kavdb" gets the shared file
    // inside it instead of being taken for the file.
    if (is_folder(chosen)) return chosen / kSharedVaultFileName;
    if (has_vault_extension(chosen)) return chosen;
    return chosen / kSharedVaultFileName;
}

// Sealing comes before any write: a document that cannot be sealed leaves the target and its
// backups as they were. `mode` differs from the default only for a vault on a share.
Result<void> write_seed(const fs::path& target, const fs::path& backups_dir, const kavdb::KavDbDocument& seed,
                            mode_t mode = kVaultFileMode) {
    auto sealed = seal_document(seed);
    if (!sealed) return std::unexpected(std::move(sealed.error()));
    return write_vault_with_backups(target, *sealed, backups_dir, {.mode = mode});
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

// For files whose absence is the goal: one already missing is no error, and a failed removal does
// not stop the caller.
void remove_file(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

Result<StorageStatus> set_machine_label(const main::AppHandle& app, ShopServerManagedState& station,
                                            const std::string& machine_label) {
    // `trimmed` is a view into `machine_label`, copied only when it goes into the config. A name
    // of nothing but whitespace is refused before anything is loaded.
    const std::string_view trimmed = platform::trim_unicode_whitespace(machine_label);
    if (trimmed.empty()) return std::unexpected(std::string(kEmptyStationName));
    const fs::path data_dir = station.data_dir();
    StorageConfig config = load_storage_config(data_dir);
    config.machine_label = std::string(trimmed);
    if (auto saved = save_storage_config(data_dir, config); !saved) return std::unexpected(saved.error());
    // The changed config is what carries the new name to the host daemon. The result is dropped
    // because the name is already saved: a daemon that does not come up must not turn the renaming
    // into an error.
    if (config.mode == StorageMode::LAN_HOST) (void)ensure_host_daemon(&app, station, config);
    return build_storage_status(data_dir, config, station);
}

Result<StorageStatus> delete_kept_aside_file(const main::AppHandle&, ShopServerManagedState& station,
                                             const std::string& path) {
    // The config is only read, to find the active vault that the deletion is checked with; there
    // is nothing to save afterwards, and the log entry is written only once the file is gone.
    const fs::path data_dir = station.data_dir();
    const StorageConfig config = load_storage_config(data_dir);
    const VaultPaths paths = resolve_vault_paths(data_dir, config);
    if (auto deleted = delete_kept_aside(data_dir, paths.active_vault, path); !deleted) {
        return std::unexpected(deleted.error());
    }
    station.log(diagnostics::LogLevel::INFO, "Kenara alınan dosya silindi", path);
    return build_storage_status(data_dir, config, station);
}

// No path and a path of only whitespace mean the same: back to the station's own vault. Whatever
// LAN role the station had is left first in both directions.
Result<StorageStatus> set_custom_vault_path(const main::AppHandle&, ShopServerManagedState& station,
                                                const std::optional<std::string>& custom_path,
                                                const std::optional<kavdb::KavDbDocument>& seed_document) {
    const fs::path data_dir = station.data_dir();
    StorageConfig config = load_storage_config(data_dir);
    leave_lan_roles(data_dir, config, station);
    // Only the default vault and the backups folder are used from these paths, as the mode has not
    // been changed yet and the shared target is worked out further down.
    const VaultPaths paths = resolve_vault_paths(data_dir, config);
    const std::string_view trimmed =
        custom_path ? platform::trim_unicode_whitespace(*custom_path) : std::string_view();

    // Cleared for both outcomes, so that a config that is no longer a client's keeps neither a
    // host nor its PIN.
    config.remote_host.reset();
    config.remote_pin.reset();
    if (trimmed.empty()) {
        config.mode = StorageMode::APP_DATA_DEFAULT;
        config.custom_vault_path.reset();
        if (auto saved = save_storage_config(data_dir, config); !saved) return std::unexpected(saved.error());
        // The seed fills a gap only: an own vault that is already there wins over the document the
        // page sent.
        if (seed_document && !is_file(paths.default_vault)) {
            if (auto written = write_seed(paths.default_vault, paths.backups_dir, *seed_document); !written) {
                return std::unexpected(written.error());
            }
        }
        return build_storage_status(data_dir, config, station);
    }

    // A relative path would name a different file for every working folder.
    if (!fs::path(trimmed).is_absolute()) return std::unexpected(std::string(kInvalidPath));
    const fs::path target = shared_target(fs::path(trimmed));
    // Linked anew: a file missing there now is one to create, not a share that went away.
    forget_shared_vault(data_dir);
    // An existing file is linked as it stands and the seed is ignored, so joining a share never
    // overwrites what other stations put there.
    if (!is_file(target)) {
        if (seed_document) {
            // The share's first write, one of its own like every later one.
            kavdb::KavDbDocument seed = *seed_document;
            // The empty meta stands for the missing predecessor. The stamp must come before the
            // sealing, because the revision and ids it leaves in `seed.meta` are both written to
            // the share and remembered below.
            kavdb::stamp_write(seed.meta, kavdb::KavDbMeta{});
            // The mode follows the folder the share lies in, not the station's own default, since
            // other users' stations may have to open this file.
            if (auto written = write_seed(target, paths.backups_dir, seed, platform::shared_file_mode(target.parent_path()));
                !written) {
                return std::unexpected(written.error());
            }
            // This station wrote it: the page's next save is made on it, and found by it.
            remember_shared_vault(data_dir, target,
                                  SharedVaultSeen{.revision = seed.meta.revision, .db_id = seed.meta.db_id,
                                                  .write_id = seed.meta.write_id});
            // The stamped copy is kept, not `*seed_document`, so that the base matches the file on
            // the share.
            keep_merge_base(data_dir, seed);
        } else {
            if (!target.has_parent_path() || target.parent_path().empty()) {
                return std::unexpected(std::string(kInvalidPath));
            }
            // Without a seed no vault is written: the folder is made and the link saved, and the
            // file itself may come later.
            if (auto created = platform::create_folders(target.parent_path(), 0777); !created) {
                return std::unexpected(fmt::format("Cannot create folder ({}): {}",
                                                   platform::path_text(target.parent_path()), created.error()));
            }
        }
    }
    config.mode = StorageMode::CUSTOM_FILE_PATH;
    // The worked-out file is saved, not the text typed in. A missing folder "/mnt/atelier" is
    // stored with the shared file's name added, so later starts need not decide again whether a
    // folder or a file was meant.
    config.custom_vault_path = platform::path_text(target);
    if (auto saved = save_storage_config(data_dir, config); !saved) return std::unexpected(saved.error());
    return build_storage_status(data_dir, config, station);
}

// The order matters: a vault must exist before there is anything to host, the port must be free
// before the settings are saved, and the settings are saved before the daemon is started.
Result<StorageStatus> start_lan_host_server(const main::AppHandle& app, ShopServerManagedState& station,
                                                std::optional<std::uint16_t> port, std::optional<bool> regenerate_pin,
                                                const std::optional<kavdb::KavDbDocument>& seed_document) {
    const fs::path data_dir = station.data_dir();
    StorageConfig config = load_storage_config(data_dir);
    // The station is about to host, so the host's autostart and a running host daemon are left for
    // `ensure_host_daemon` to deal with, while a client role is given up.
    leave_lan_roles(data_dir, config, station,
                    {.keeps_client = false, .keeps_host_autostart = true, .stops_any_host_daemon = false});
    // A port below the limit is passed over without an error: 80 leaves the configured port as it
    // was, 8123 replaces it.
    if (port && *port >= kLowestHostPort) config.host_port = *port;
    // A new PIN is made only on an explicit true. An absent flag keeps the old one, which the
    // clients already have in their configs.
    if (regenerate_pin.value_or(false)) config.host_pin = generate_host_pin();
    config.mode = StorageMode::LAN_HOST;
    config.remote_host.reset();
    config.remote_pin.reset();

    const fs::path vault = data_dir / kVaultFileName;
    auto read = read_vault_file(vault);
    // Two different failures: an error here is a vault that could not be read, and it must not be
    // replaced by the seed. An empty result below means no vault, the one case where the seed is
    // written.
    if (!read) return std::unexpected(read.error());
    if (!*read) {
        if (!seed_document) return std::unexpected(std::string(kNoHostVault));
        if (auto written = write_seed(vault, data_dir / kBackupsFolderName, *seed_document); !written) {
            return std::unexpected(written.error());
        }
    }
    if (auto free = shop_server::test_port(config.host_port); !free) return std::unexpected(free.error());
    // Saved before the daemon is ensured: if it fails to start now, `restore_lan_on_startup` finds
    // LAN_HOST in the config at the next start and tries again.
    if (auto saved = save_storage_config(data_dir, config); !saved) return std::unexpected(saved.error());
    if (auto ensured = ensure_host_daemon(&app, station, config); !ensured) return std::unexpected(ensured.error());
    station.log(diagnostics::LogLevel::INFO, fmt::format("LAN Atölye Sunucusu arka plan servisi başlatıldı (port {})", config.host_port),
                fmt::format("endpoints={}", joined(shop_server::probe_local_endpoints(config.host_port))));
    // The payload is JSON null: the event says that something changed, and the window has to ask
    // for the rest.
    app.emit("vault-server-updated", "null");
    return build_storage_status(data_dir, config, station);
}

Result<StorageStatus> stop_lan_host_server(const main::AppHandle&, ShopServerManagedState& station) {
    const fs::path data_dir = station.data_dir();
    StorageConfig config = load_storage_config(data_dir);
    // Autostart has to go together with the daemon, or the host would come back at the next login.
    // The port and PIN are not reset here.
    leave_lan_roles(data_dir, config, station,
                    {.keeps_client = false, .keeps_host_autostart = false, .stops_any_host_daemon = true});
    config.mode = StorageMode::APP_DATA_DEFAULT;
    if (auto saved = save_storage_config(data_dir, config); !saved) return std::unexpected(saved.error());
    station.log(diagnostics::LogLevel::INFO, "LAN Atölye Sunucusu arka plan servisi durduruldu");
    return build_storage_status(data_dir, config, station);
}

Result<VaultLoadResult> connect_lan_client(const main::AppHandle&, ShopServerManagedState& station,
                                               const std::string& host_addr, const std::string& pin) {
    const fs::path data_dir = station.data_dir();
    StorageConfig config = load_storage_config(data_dir);
    // Taken before the role is left and the mode overwritten, because the flush decision below
    // depends on what the station was.
    const StorageMode previous = config.mode;
    leave_lan_roles(data_dir, config, station,
                    {.keeps_client = true, .keeps_host_autostart = false, .stops_any_host_daemon = false});
    const auto trimmed_pin = normalized_pin(pin);
    if (!trimmed_pin) return std::unexpected(std::string(kInvalidShopPin));
    auto host = shop_server::normalize_host_address(host_addr);
    if (!host) return std::unexpected(host.error());
    const VaultPaths paths = resolve_vault_paths(data_dir, config);
    // Connecting to another host than the one the queue was made for sets the queue aside.
    const bool flush = previous == StorageMode::LAN_CLIENT && config.remote_host == *host;
    // A placeholder error, since a Result needs some value; the call below replaces it or the
    // handler returns.
    Result<ClientDocument> connected = std::unexpected(std::string());
    try {
        // The lock is the station's shared one, so this flush takes turns with the other outbox
        // users of the process. Once the queue is empty the sync daemon has nothing to send, hence
        // the autostart is removed.
        connected = client_connect_task({.host = *host, .pin = *trimmed_pin, .label = config.machine_label,
                                         .outbox = data_dir / kOutboxFileName, .remote_cache = paths.remote_cache,
                                         .backups_dir = paths.backups_dir, .outbox_lock = station.outbox_lock,
                                         .when_outbox_emptied = [&station] { unregister_client_sync_autostart(station); }},
                                        flush);
    } catch (const std::exception& error) {
        return std::unexpected(fmt::format("LAN connect join error: {}", error.what()));
    }
    if (!connected) {
        station.log(diagnostics::LogLevel::ERROR, fmt::format("LAN Atölye Sunucusuna bağlanılamadı ({})", *host), connected.error());
        return std::unexpected(connected.error());
    }
    // Set only after the host has answered, so a failed connection does not save this host or PIN.
    config.mode = StorageMode::LAN_CLIENT;
    config.remote_host = *host;
    config.remote_pin = *trimmed_pin;
    if (auto saved = save_storage_config(data_dir, config); !saved) return std::unexpected(saved.error());
    // The host's revision becomes the anchor that a later offline spell starts from.
    end_offline_mode(station, connected->document.meta.revision);
    station.log(diagnostics::LogLevel::INFO, fmt::format("LAN Atölye Sunucusuna bağlanıldı ({})", *host),
                fmt::format("revision={}, migrated_offline={}", connected->document.meta.revision,
                            connected->migrated));
    // Braces are evaluated in order, but only `document` is moved away; `migrated` is still intact
    // when read after it.
    return VaultLoadResult{std::move(connected->document), build_storage_status(data_dir, config, station),
                           connected->migrated};
}

Result<StorageStatus> disconnect_lan_client(const main::AppHandle&, ShopServerManagedState& station) {
    const fs::path data_dir = station.data_dir();
    StorageConfig config = load_storage_config(data_dir);
    // The daemon goes first: while running, it could still send from the outbox or renew files
    // that the next lines take away.
    stop_client_sync_daemon(station, data_dir);
    remove_file(data_dir / kRemoteCacheFileName);
    // Unsent commits are renamed, not deleted, so work the host never received can still be found.
    set_outbox_aside(data_dir / kOutboxFileName, kDiscardedOutboxSuffix, "disconnected from the LAN host");
    remove_file(data_dir / kHeartbeatFileName);
    clear_offline_state(station);
    config.mode = StorageMode::APP_DATA_DEFAULT;
    config.remote_host.reset();
    config.remote_pin.reset();
    if (auto saved = save_storage_config(data_dir, config); !saved) return std::unexpected(saved.error());
    return build_storage_status(data_dir, config, station);
}

// Works from the cached copy alone, without contacting the host. Nothing is saved to the config,
// so the station remains a LAN client and offline mode ends with the process at the latest.
Result<VaultLoadResult> enable_lan_offline_mode(const main::AppHandle&, ShopServerManagedState& station) {
    const fs::path data_dir = station.data_dir();
    const StorageConfig config = load_storage_config(data_dir);
    if (config.mode != StorageMode::LAN_CLIENT) return std::unexpected(std::string(kOfflineOnlyForClients));
    const VaultPaths paths = resolve_vault_paths(data_dir, config);
    auto cached = read_vault_file(paths.remote_cache);
    if (!cached) return std::unexpected(cached.error());
    if (!*cached) return std::unexpected(std::string(kNoOfflineCache));
    const auto envelope = read_outbox(data_dir / kOutboxFileName);
    // An outbox that is missing or unreadable counts as anchor 0 with nothing queued; it does not
    // keep the user from working offline.
    const std::uint64_t anchor = envelope && *envelope ? (*envelope)->anchor_server_revision : 0;
    const std::uint64_t queued = envelope && *envelope ? (*envelope)->items.size() : 0;
    // 0 means no anchor yet, so a second call keeps the first one. The queue's anchor is
    // preferred: 12 there gives 12. Without it the cache's revision is used, raised to at least 1
    // so that a cache at revision 0 still sets an anchor.
    if (station.offline_anchor_revision.load() == 0) {
        station.offline_anchor_revision.store(anchor != 0 ? anchor : std::max<std::uint64_t>((*cached)->meta.revision, 1));
    }
    // A reason noted earlier is kept, as it may say more than this general one.
    if (!offline_reason(station)) set_offline_reason(station, std::string(kOfflineReason));
    // Raised last, so a thread that sees the mode active also finds its anchor and reason.
    station.offline_mode_active.store(true);
    station.log(diagnostics::LogLevel::INFO, "Acil durum çevrimdışı (standalone) çalışma modu etkinleştirildi",
                fmt::format("cached_rev={}, pending_outbox={}", (*cached)->meta.revision, queued));
    return VaultLoadResult{std::move(**cached), build_storage_status(data_dir, config, station), 0};
}

}  // namespace korva::storage
