/*
 * Keeps a station's LAN host answering on the local port and its client sync daemon running, and
 * takes both down when the station leaves those roles. Loading, saving and syncing ask the local
 * port first and fall back on ensure_host_daemon, which reuses a daemon, spawns one, or runs the
 * host inside this process. The in-process host sits in the station state under host_lock; the
 * daemons are separate processes, reached by HTTP-like local calls or through the lease file. The
 * daemons' executable must be set before a host can be ensured or the sync daemon registered.
 */
#include "storage/lan_roles.hpp"

#include <charconv>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "platform/autostart.hpp"
#include "platform/detached_process.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "shop_server/endpoints.hpp"
#include "shop_server/lan_client.hpp"
#include "shop_server/lan_host.hpp"
#include "storage/host_vault.hpp"
#include "storage/data_folder.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kAfterAutostartPause{180};
constexpr int kStartPolls = 25;
constexpr std::chrono::milliseconds kStartPollPause{100};
constexpr int kStopPolls = 10;
constexpr std::chrono::milliseconds kStopPollPause{80};

// Written atomically so that a process reading the lease or heartbeat meanwhile does not find half
// a text. The result is dropped: callers go on whether or not the file was written.
void write_small_file(const fs::path& file, std::string_view text) {
    (void)platform::write_file_atomically(file, text, kVaultFileMode);
}

// The view points into `text`, so the string must outlive it.
std::string_view trimmed(const std::string& text) { return platform::trim_unicode_whitespace(text); }

// Guards executable_path, which stays empty until set_daemon_executable is called.
std::mutex executable_lock;
std::optional<fs::path> executable_path;

}  // namespace

// Passing none makes daemon_executable fail: ensure_host_daemon then returns an error and
// register_client_sync_autostart does nothing.
void set_daemon_executable(std::optional<fs::path> executable) {
    std::lock_guard guard(executable_lock);
    executable_path = std::move(executable);
}

std::expected<fs::path, std::string> daemon_executable() {
    std::lock_guard guard(executable_lock);
    if (!executable_path) return std::unexpected(std::string("this program does not run the daemons"));
    return *executable_path;
}

// A host station asks its port first; when that fails, or in another mode, the in-process host is
// read directly. With neither, `running` stays false and `revision` empty, but the probed
// endpoints are still filled in.
HostView view_station_host(const StorageConfig& config, ShopServerManagedState& state) {
    HostView view;
    if (config.mode == StorageMode::LAN_HOST) {
        if (auto head = shop_server::fetch_head_local(config.host_port, config.host_pin)) {
            view.running = true;
            view.connected_clients = std::move(head->connected_clients);
            view.revision = head->revision;
            view.endpoints = shop_server::probe_local_endpoints(config.host_port);
            return view;
        }
    }
    if (auto host = in_process_host(state)) {
        view.running = true;
        view.connected_clients = shop_server::list_connected_clients(*host, now_unix_ms());
        view.revision = shop_server::host_document(*host).meta.revision;
        view.endpoints = host->local_endpoints;
        return view;
    }
    view.endpoints = shop_server::probe_local_endpoints(config.host_port);
    return view;
}

// Hands out a shared copy, so the host object stays alive for the caller even if
// stop_in_process_host drops the station's own pointer meanwhile.
std::shared_ptr<shop_server::HostShared> in_process_host(ShopServerManagedState& state) {
    std::lock_guard guard(state.host_lock);
    return state.in_process_host;
}

void stop_in_process_host(ShopServerManagedState& state) {
    std::shared_ptr<shop_server::HostShared> host;
    {
        // The pointer is taken out under the lock and the host stopped after it is released, so
        // others needing host_lock do not wait for the stop. A second caller finds nothing and
        // does nothing.
        std::lock_guard guard(state.host_lock);
        host = std::move(state.in_process_host);
        state.in_process_host.reset();
    }
    if (host) shop_server::stop_host(*host);
}

void stop_host_daemon(const StorageConfig& config) {
    (void)shop_server::request_shutdown_local(config.host_port, config.host_pin);
    // Returns at the first failed fetch, or after 10 answered polls, about 800 ms plus the
    // requests themselves. The caller is not told which, so returning does not prove the port is
    // free.
    for (int i = 0; i < kStopPolls; ++i) {
        if (!shop_server::fetch_head_local(config.host_port, config.host_pin)) return;
        std::this_thread::sleep_for(kStopPollPause);
    }
}

// Success means only that the process was started, not that it answers yet; ensure_host_daemon
// polls the port for that.
std::expected<void, std::string> spawn_background_daemon(const fs::path& executable, std::string_view daemon_switch,
                                                         const fs::path& data_dir) {
    auto started = platform::spawn_detached(
        executable, {std::string(daemon_switch), std::string(kDataDirSwitch), data_dir.native()});
    if (!started) {
        return std::unexpected(fmt::format("Arka plan servisi başlatılamadı ({}): {}", daemon_switch, started.error()));
    }
    return {};
}

void register_client_sync_autostart(const fs::path& data_dir) {
    auto executable = daemon_executable();
    if (!executable) return;
    (void)platform::write_autostart_entry({
        .name = std::string(kClientSyncAutostartName),
        .title = "Korva offline outbox sync",
        .executable = *executable,
        .arguments = {std::string(kClientSyncDaemonSwitch), std::string(kDataDirSwitch), data_dir.native()},
    });
    // A fresh lease means a sync daemon is already at work, so no second one is started; the
    // autostart entry above is written either way.
    if (!client_sync_lease_is_fresh(data_dir)) (void)spawn_background_daemon(*executable, kClientSyncDaemonSwitch, data_dir);
}

std::expected<kavdb::ShopHeadResponse, std::string> ensure_host_daemon(const main::AppHandle* app,
                                                                        ShopServerManagedState& state,
                                                                        const StorageConfig& config) {
    // The in-process host uses the same port, so it goes first: a head fetched below then comes
    // from another process, and a spawned daemon finds the port released.
    stop_in_process_host(state);
    const fs::path data_dir = resolve_data_dir();
    auto executable = daemon_executable();
    if (!executable) return std::unexpected(fmt::format("Uygulama ikili yolu alınamadı: {}", executable.error()));
    if (auto head = shop_server::fetch_head_local(config.host_port, config.host_pin)) {
        // Reuse needs all three to match. A daemon started under the label "A" is stopped and
        // replaced once the station's label is "B", as is one of another build or a host that is
        // not in daemon mode.
        if (head->daemon_mode && head->daemon_build_id == shop_server::kDaemonBuildId &&
            head->host_label == config.machine_label) {
            register_host_autostart(*executable, data_dir);
            return head;
        }
        stop_host_daemon(config);
    }
    register_host_autostart(*executable, data_dir);
    // A host that answers after this pause is taken as it is, which spares spawning another on the
    // same port.
    std::this_thread::sleep_for(kAfterAutostartPause);
    if (auto head = shop_server::fetch_head_local(config.host_port, config.host_pin)) return head;
    if (spawn_background_daemon(*executable, kShopServerDaemonSwitch, data_dir)) {
        for (int i = 0; i < kStartPolls; ++i) {
            std::this_thread::sleep_for(kStartPollPause);
            if (auto head = shop_server::fetch_head_local(config.host_port, config.host_pin)) return head;
        }
    }
    // Reached when the spawn failed or the daemon stayed silent through every poll. The vault is
    // prepared before the host starts, since the host is started with that document.
    const fs::path vault = data_dir / kVaultFileName;
    const fs::path backups = data_dir / kBackupsFolderName;
    auto document = prepare_host_vault(vault, backups, config.machine_label);
    if (!document) return std::unexpected(document.error());
    auto host = shop_server::start_in_process_host(app, config.host_port, config.host_pin, config.machine_label, vault,
                                                   backups, *document);
    if (!host) return std::unexpected(host.error());
    // Built by hand from the host just started, while `host` still holds it: the pointer is moved
    // into the station state below. `daemon_mode` is false because no separate process serves the
    // port.
    kavdb::ShopHeadResponse head{
        .ok = true,
        .revision = shop_server::host_document(**host).meta.revision,
        .updated_at_ms = now_unix_ms(),
        .host_label = config.machine_label,
        .connected_clients = {},
        .daemon_build_id = std::string(shop_server::kDaemonBuildId),
        .daemon_mode = false,
    };
    {
        std::lock_guard guard(state.host_lock);
        state.in_process_host = std::move(*host);
    }
    return head;
}

std::expected<kavdb::KavDbDocument, std::string> host_load_task(const main::AppHandle* app, ShopServerManagedState& state,
                                                                const StorageConfig& config) {
    // A host that answers costs one request; only a failure leads to ensuring one, and the second
    // fetch's error is the one returned.
    if (auto document = shop_server::fetch_document_local(config.host_port, config.host_pin)) return document;
    if (auto ensured = ensure_host_daemon(app, state, config); !ensured) return std::unexpected(ensured.error());
    return shop_server::fetch_document_local(config.host_port, config.host_pin);
}

std::expected<kavdb::KavDbDocument, std::string> host_save_task(const main::AppHandle* app, ShopServerManagedState& state,
                                                                const StorageConfig& config, std::uint64_t base_revision,
                                                                const kavdb::KavDbDocument& document,
                                                                const std::optional<kavdb::StockTransactionDelta>& delta) {
    const auto post = [&] {
        return shop_server::post_transaction_local(config.host_port, config.host_pin, config.machine_label,
                                                   base_revision, document, delta);
    };
    // Any failure leads to a second post, not only an unreachable host. Both send the same base
    // revision, document and delta.
    if (auto committed = post()) return committed;
    if (auto ensured = ensure_host_daemon(app, state, config); !ensured) return std::unexpected(ensured.error());
    return post();
}

std::expected<std::optional<kavdb::KavDbDocument>, std::string> client_host_sync_task(
    const main::AppHandle* app, ShopServerManagedState& state, const StorageConfig& config, std::uint64_t known_revision) {
    auto head = shop_server::fetch_head_local(config.host_port, config.host_pin);
    if (!head) {
        head = ensure_host_daemon(app, state, config);
        if (!head) return std::unexpected(head.error());
    }
    // Compared for equality, not order: with 9 known and the host at 7, the document is still
    // fetched. A known revision of 0 fetches it whatever the host holds.
    if (known_revision != 0 && head->revision == known_revision) return std::optional<kavdb::KavDbDocument>();
    auto document = shop_server::fetch_document_local(config.host_port, config.host_pin);
    if (!document) return std::unexpected(document.error());
    return std::optional<kavdb::KavDbDocument>(std::move(*document));
}

// from_chars takes no leading '+', so one is removed first. The whole text must be digits that fit
// 64 bits: "+1500" gives 1500, while "", "+", "++5", "15x" and an overflowing number give none.
std::optional<std::uint64_t> read_decimal_ms(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void write_ui_heartbeat(const fs::path& data_dir) {
    write_small_file(data_dir / kHeartbeatFileName, fmt::format("{}", now_unix_ms()));
}

// A lease that is missing, holds the stop word or cannot be parsed counts as not fresh, which lets
// register_client_sync_autostart start a daemon.
bool client_sync_lease_is_fresh(const fs::path& data_dir) {
    auto lease = platform::read_whole_file(data_dir / kLeaseFileName);
    if (!lease) return false;
    std::string_view text = trimmed(*lease);
    if (!text.starts_with(kLeaseRunningPrefix)) return false;
    text.remove_prefix(kLeaseRunningPrefix.size());
    // Digits only after the optional sign: from_chars would take a leading '-' too.
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const auto written = read_decimal_ms(text);
    if (!written) return false;
    const std::uint64_t now = now_unix_ms();
    // Without a clock reading no age can be worked out, so a well-formed running lease counts as
    // fresh.
    if (now == 0) return true;
    // A lease stamped later than now gets age 0 instead of wrapping around. Written at 1000, it is
    // fresh at 10999 (age 9999) and no longer at 11000 (age 10000).
    const std::uint64_t age = now > *written ? now - *written : 0;
    return age < kLeaseFreshMs;
}

void stop_client_sync_daemon(const fs::path& data_dir) {
    unregister_client_sync_autostart();
    const fs::path lease = data_dir / kLeaseFileName;
    std::error_code error;
    // Written only over an existing lease, so a station without one gets no stray file. It
    // replaces the running text, so the lease stops counting as fresh at once; nothing here waits
    // for the daemon to end.
    if (fs::exists(lease, error)) write_small_file(lease, kLeaseStop);
}

void unregister_host_autostart() { (void)platform::remove_autostart_entry(kHostAutostartName); }

void unregister_client_sync_autostart() { (void)platform::remove_autostart_entry(kClientSyncAutostartName); }

// Uses the same switch and data folder arguments as spawn_background_daemon, so a daemon started
// by the entry works on the same vault as a spawned one.
void register_host_autostart(const fs::path& executable, const fs::path& data_dir) {
    (void)platform::write_autostart_entry({
        .name = std::string(kHostAutostartName),
        .title = "Korva LAN host",
        .executable = executable,
        .arguments = {std::string(kShopServerDaemonSwitch), std::string(kDataDirSwitch), data_dir.native()},
    });
}

// `loaded` must be the configuration the station had as a host, since its port and PIN are what
// reach the daemon. The autostart entries are removed before the hosts are stopped.
void leave_lan_roles(const fs::path& data_dir, const StorageConfig& loaded, ShopServerManagedState& state) {
    clear_offline_state(state);
    stop_client_sync_daemon(data_dir);
    unregister_host_autostart();
    stop_in_process_host(state);
    // Only a host's own configuration leads to a shutdown request; in other modes whatever answers
    // on that port is left running.
    if (loaded.mode == StorageMode::LAN_HOST) stop_host_daemon(loaded);
}

}  // namespace korva::storage
