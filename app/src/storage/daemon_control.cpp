/*
 * Finds out what answers on the station's loopback port and makes sure that a host does. The port
 * is first probed with a raw request, and only a holder that sends something back is asked for its
 * head through the LAN client. Ensuring goes from the cheapest way to the last resort: keep a
 * matching daemon, start a new one, then run a host in this process and keep it in the station
 * under host_lock. A new daemon can only take the port once the old holder has left it, which is
 * why stopping comes before starting.
 */
#include "storage/daemon_control.hpp"

#include <poll.h>

#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "base/app_config.hpp"
#include "json/result.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "shop_server/endpoints.hpp"
#include "shop_server/lan_client.hpp"
#include "shop_server/lan_host.hpp"
#include "shop_server/socket_io.hpp"
#include "storage/daemon_autostart.hpp"
#include "storage/data_folder.hpp"
#include "storage/heartbeat_lease.hpp"
#include "storage/host_vault.hpp"
#include "storage/in_process_host.hpp"
#include "storage/own_host.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {
namespace {

namespace fs = std::filesystem;

// Pause between writing the autostart entry and asking the port again, before a daemon is started
// directly.
constexpr std::chrono::milliseconds kAfterAutostartPause{180};
// At most 25 pauses of 100 ms, so 2.5 seconds of waiting plus the time of the probes in between;
// kEnsureBudget can end it earlier.
constexpr int kStartPolls = 25;
constexpr std::chrono::milliseconds kStartPollPause{100};
// At most 10 pauses of 80 ms, so 0.8 seconds of waiting plus the probes.
constexpr int kStopPolls = 10;
constexpr std::chrono::milliseconds kStopPollPause{80};
// The station's own host answers on loopback within milliseconds; a program that holds the port
// and says nothing in this time is no host of ours.
constexpr std::chrono::milliseconds kLocalAnswerWait{1500};
// Ensuring the host, whatever answers on the port: past this the host counts as unreachable.
constexpr std::chrono::milliseconds kEnsureBudget{6000};

using Clock = std::chrono::steady_clock;

// A failed connect, write or poll counts as nobody. Silent means that the connection was made and
// the request sent, but nothing came back in time.
enum class PortAnswer { nobody, answers, silent };

// Whether whatever listens on 127.0.0.1:port starts answering a head request within `limit`.
PortAnswer local_port_answers(const StorageConfig& config, std::chrono::milliseconds limit) {
    // The limit is given afresh to the connect, the write and the wait, so with 1500 ms the three
    // steps can add up to about 4.5 seconds.
    auto connected = shop_server::connect_to_loopback(config.host_port, limit);
    if (!connected.socket) return PortAnswer::nobody;
    // A connection alone proves little, since the system accepts it for a listening program that
    // hangs. A complete request gives a working host something to answer.
    const std::string request = fmt::format(
        "GET /api/v1/head HTTP/1.1\r\nHost: {}:{}\r\nX-Kav-Pin: {}\r\nX-Kav-Host-Local: 1\r\n"
        "X-Kav-Client-Label: {}\r\nConnection: close\r\n\r\n",
        main::kLoopbackHost, config.host_port, config.host_pin, shop_server::kHostGuiLabel);
    if (shop_server::write_all(connected.socket.fd(), request, Clock::now() + limit)) return PortAnswer::nobody;
    pollfd watch{.fd = connected.socket.fd(), .events = POLLIN, .revents = 0};
    // The reply is not read here. A peer that closes the connection also makes the socket ready,
    // so "answers" only means that the real head request is worth sending.
    const int ready = ::poll(&watch, 1, static_cast<int>(limit.count()));
    if (ready == 0) return PortAnswer::silent;
    return ready > 0 ? PortAnswer::answers : PortAnswer::nobody;
}

std::string silent_port_text(const StorageConfig& config) {
    return fmt::format("Port {} başka bir program tarafından tutuluyor ve yanıt vermiyor.", config.host_port);
}

// The head of this station's own host, asked only of a port whose holder answers at all: a
// silent one would keep every request for its full time-out.
Result<kavdb::ShopHeadResponse> answering_local_head(const ShopServerManagedState& station,
                                                                     const StorageConfig& config,
                                                                     bool& silent) {
    // Cleared on each call because ensure_host_daemon passes the same flag twice, and a silent
    // port seen earlier must not colour the later result.
    silent = false;
    switch (local_port_answers(config, kLocalAnswerWait)) {
        case PortAnswer::nobody:
            return std::unexpected(fmt::format("Port {} üzerinde sunucu yok.", config.host_port));
        case PortAnswer::silent:
            silent = true;
            return std::unexpected(silent_port_text(config));
        case PortAnswer::answers:
            break;
    }
    return shop_server::fetch_head_local(station, config.host_port, config.host_pin);
}

Result<kavdb::ShopHeadResponse> answering_local_head(const ShopServerManagedState& station,
                                                                     const StorageConfig& config) {
    bool silent = false;
    return answering_local_head(station, config, silent);
}

}  // namespace

HostView view_station_host(const StorageConfig& config, ShopServerManagedState& station) {
    HostView view;
    // The port is asked only in LAN_HOST mode. When it gives no head, or in another mode, a host
    // inside this process is shown instead; with neither, running stays false and only the
    // endpoints are filled.
    if (config.mode == StorageMode::LAN_HOST) {
        if (auto head = answering_local_head(station, config)) {
            view.running = true;
            view.connected_clients = std::move(head->connected_clients);
            view.revision = head->revision;
            view.endpoints = shop_server::probe_local_endpoints(config.host_port);
            return view;
        }
    }
    if (auto host = in_process_host(station)) {
        view.running = true;
        view.connected_clients = shop_server::list_connected_clients(*host, platform::now_unix_ms());
        view.revision = shop_server::host_document(*host).meta.revision;
        view.endpoints = host->local_endpoints;
        return view;
    }
    view.endpoints = shop_server::probe_local_endpoints(config.host_port);
    return view;
}

void stop_host_daemon(const ShopServerManagedState& station, const StorageConfig& config) {
    // A silent holder is left alone, as the shutdown request would wait for its full time-out.
    if (local_port_answers(config, kLocalAnswerWait) != PortAnswer::answers) return;
    (void)shop_server::request_shutdown_local(station, config.host_port, config.host_pin);
    for (int i = 0; i < kStopPolls; ++i) {
        // The host counts as gone once it gives no head. After the last poll the call returns just
        // the same, so a caller that needs the port must look at it again, as ensure_host_daemon
        // does.
        if (!answering_local_head(station, config)) return;
        std::this_thread::sleep_for(kStopPollPause);
    }
}

Result<void> spawn_background_daemon(ShopServerManagedState& station, const fs::path& executable,
                                                         std::string_view daemon_switch, const fs::path& data_dir) {
    auto started = station.system.spawn_detached(
        executable, {std::string(daemon_switch), std::string(main::kDataDirSwitch), data_dir.native()});
    // Success means only that the process was spawned, not that it serves yet; ensure_host_daemon
    // polls the port for that.
    if (!started) {
        return std::unexpected(fmt::format("Arka plan servisi başlatılamadı ({}): {}", daemon_switch, started.error()));
    }
    return {};
}

Result<kavdb::ShopHeadResponse> ensure_host_daemon(const main::AppHandle* app,
                                                                        ShopServerManagedState& station,
                                                                        const StorageConfig& config) {
    // Held for the whole call: two callers that both found the port empty would otherwise each
    // start a host for it. The second one waits and then finds the host of the first.
    std::lock_guard ensuring(station.ensure_lock);
    // A host in this process would hold the port and answer the probe below, so it has to go
    // before a daemon can take over.
    stop_in_process_host(station);
    const fs::path data_dir = station.data_dir();
    auto executable = station.daemon_executable();
    if (!executable) return std::unexpected(fmt::format("Uygulama ikili yolu alınamadı: {}", executable.error()));
    // Set before the first probe, so time spent probing and stopping an old host leaves less for
    // the start polls. It is checked between polls and does not cut a running probe short.
    const auto deadline = Clock::now() + kEnsureBudget;
    // A port held by a program that does not answer is reported now: no host can start there.
    bool silent = false;
    if (auto head = answering_local_head(station, config, silent)) {
        // All three must match to keep the daemon. After an update or a changed machine label the
        // old one still answers, but with the wrong build or name, and is asked to stop.
        if (head->daemon_mode && head->daemon_build_id == main::kBuildId &&
            head->host_label == config.machine_label) {
            // Written again even for a reused daemon, so that the entry names the current
            // executable and data folder.
            register_host_autostart(station, *executable, data_dir);
            return head;
        }
        stop_host_daemon(station, config);
    } else if (silent) {
        return std::unexpected(head.error());
    }
    register_host_autostart(station, *executable, data_dir);
    std::this_thread::sleep_for(kAfterAutostartPause);
    if (auto head = answering_local_head(station, config, silent)) return head;
    if (silent) return std::unexpected(silent_port_text(config));
    if (spawn_background_daemon(station, *executable, main::kShopServerDaemonSwitch, data_dir)) {
        // If the first probes took 4 seconds, about 2 of the 6 remain, and the clock rather than
        // the poll count may end the loop.
        for (int i = 0; i < kStartPolls && Clock::now() < deadline; ++i) {
            std::this_thread::sleep_for(kStartPollPause);
            // A daemon of ours still starting may be slow to answer: only the budget ends this.
            if (auto head = answering_local_head(station, config)) return head;
        }
    }
    // Reached when the daemon could not be spawned or gave no head in time. The in-process host
    // works on the same vault and backups folder under the data folder.
    const fs::path vault = data_dir / kVaultFileName;
    const fs::path backups = data_dir / kBackupsFolderName;
    auto document = prepare_host_vault(vault, backups, config.machine_label);
    if (!document) return std::unexpected(document.error());
    auto host = shop_server::start_in_process_host(
        app, {.port = config.host_port, .pin = config.host_pin, .label = config.machine_label, .vault_path = vault,
              .backups_dir = backups, .document = std::move(*document), .limit = station.vault_file_limit});
    if (!host) return std::unexpected(host.error());
    // Filled by hand in place of a request to the host. It must be built before the host is moved
    // into the station below, because the revision is read through it.
    kavdb::ShopHeadResponse head{
        .ok = true,
        .revision = shop_server::host_document(**host).meta.revision,
        .updated_at_ms = platform::now_unix_ms(),
        .host_label = config.machine_label,
        .connected_clients = {},
        .daemon_build_id = std::string(main::kBuildId),
        .daemon_mode = false,
    };
    {
        // Taken only for the hand-over, so users of host_lock do not wait through the slow start
        // above.
        std::lock_guard guard(station.host_lock);
        station.in_process_host = std::move(*host);
    }
    return head;
}

void stop_client_sync_daemon(ShopServerManagedState& station, const fs::path& data_dir) {
    // The entry goes first, so that a login cannot bring the daemon back after it was told to
    // stop.
    unregister_client_sync_autostart(station);
    const fs::path lease = data_dir / kLeaseFileName;
    std::error_code error;
    // Only an existing lease is overwritten; where none was written, no file is created. The stop
    // text lacks the running prefix, so client_sync_lease_is_fresh reports false from then on.
    if (fs::exists(lease, error)) (void)platform::write_file_atomically(lease, kLeaseStop, kVaultFileMode);
}

}  // namespace korva::storage
