#pragma once

// The LAN host: one request per connection on 0.0.0.0 at the station's port, four routes, the
// document under one lock, and the registry of the stations that talked to it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"
#include "kavdb/wire.hpp"
#include "main/app_handle.hpp"
#include "shop_server/socket_io.hpp"

namespace korva::shop_server {

inline constexpr std::string_view kDaemonBuildId = "1796782760";
inline constexpr std::string_view kDefaultClientLabel = "Workshop-Client";
inline constexpr std::size_t kMaxRegistryEntries = 64;
inline constexpr std::uint64_t kRegistryStaleMs = 300'000;
// Live connections of one host; more are closed at once.
inline constexpr std::size_t kMaxLiveConnections = 256;
// Connections of one peer address still sending their request head: a slow sender from one
// address cannot take the host's connections from everyone else.
inline constexpr std::size_t kMaxPendingHeadsPerPeer = 32;
// Wrong PINs from one address within the window lock it out for the lock-out time.
inline constexpr int kMaxFailedPins = 10;
inline constexpr std::chrono::milliseconds kFailedPinWindow{60'000};
inline constexpr std::chrono::milliseconds kPinLockout{60'000};
inline constexpr std::size_t kMaxTrackedPeers = 4096;
inline constexpr std::string_view kUnauthorized = "Unauthorized: invalid 6-digit Shop PIN";
// A commit refused because no station could load the document it would make (answered 413).
inline constexpr std::string_view kDocumentTooLargeStart = "Payload too large: ";
bool refused_as_too_large(std::string_view text);
// The refusal's text when a document sealed as `sealed_bytes` is more than a station accepts.
std::optional<std::string> too_large_for_stations(std::uint64_t sealed_bytes);

// Failed PINs per peer address.
class PinGuard {
public:
    // True while the address is locked out.
    bool locked(const std::string& address, std::chrono::steady_clock::time_point now);
    void record_failure(const std::string& address, std::chrono::steady_clock::time_point now);

private:
    struct Peer {
        std::vector<std::chrono::steady_clock::time_point> failures;
        std::optional<std::chrono::steady_clock::time_point> locked_until;
    };
    std::mutex lock_;
    std::map<std::string, Peer> peers_;
};

// One transaction waiting for the host's next write.
struct PendingCommit {
    std::uint64_t base_revision = 0;
    const kavdb::KavDbDocument* document = nullptr;
    const std::optional<kavdb::StockTransactionDelta>* delta = nullptr;
    std::string label;
    std::optional<std::expected<kavdb::KavDbDocument, std::string>> result;
};

struct HostShared {
    std::string pin;
    std::string label;
    std::filesystem::path vault_path;
    std::filesystem::path backups_dir;
    std::vector<std::string> local_endpoints;
    std::atomic<bool> stop{false};
    std::mutex db_lock;
    kavdb::KavDbDocument document;
    std::mutex clients_lock;
    std::vector<kavdb::ConnectedClientInfo> clients;
    std::uint16_t port = 0;
    bool daemon_mode = false;

    // Transactions that arrive while the vault is being written are committed together by the
    // next write: one flush to disk for many stations instead of one each.
    std::mutex queue_lock;
    std::condition_variable queue_done;
    std::vector<PendingCommit*> queue;
    bool writing = false;

    std::atomic<std::size_t> live_connections{0};
    std::mutex pending_lock;
    std::map<std::string, std::size_t> pending_heads;
    PinGuard pin_guard;
};

// Serves one accepted connection (owned) to its end.
void handle_request(Socket connection, HostShared& host, const main::AppHandle* app);

kavdb::KavDbDocument host_document(HostShared& host);

std::expected<kavdb::KavDbDocument, std::string> apply_transaction(HostShared& host, std::uint64_t base_revision,
                                                                  const kavdb::KavDbDocument& document,
                                                                  const std::optional<kavdb::StockTransactionDelta>& delta,
                                                                  std::string_view client_label,
                                                                  const main::AppHandle* app);

std::vector<kavdb::ConnectedClientInfo> record_client(HostShared& host, std::string_view label,
                                                      std::string_view peer, std::uint64_t now,
                                                      std::uint64_t revision);
std::vector<kavdb::ConnectedClientInfo> list_connected_clients(HostShared& host, std::uint64_t now);
bool is_loopback_peer(std::string_view peer);

// Binds 0.0.0.0 at the port (0: any) and runs the accept loop on its own thread.
std::expected<std::shared_ptr<HostShared>, std::string> start_in_process_host(
    const main::AppHandle* app, std::uint16_t port, std::string pin, std::string label,
    std::filesystem::path vault_path, std::filesystem::path backups_dir, kavdb::KavDbDocument document);

// Binds 0.0.0.0 at the port and lets it go at once: "LAN sunucu portu ({}) açılamadı: {}".
std::expected<void, std::string> test_port(std::uint16_t port);

// Sets the stop flag and wakes the accept loop.
void stop_host(HostShared& host);
void wake_accept_loop(std::uint16_t port);

// The --shop-server-daemon process: serves while the configuration says LAN_HOST.
void run_daemon(const std::optional<std::filesystem::path>& data_dir);

}  // namespace korva::shop_server
