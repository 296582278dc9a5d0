#pragma once

// The LAN host: one request per connection on 0.0.0.0 at the station's port, four routes, the
// document under one lock, and the registry of the stations that talked to it.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <expected>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"
#include "json/result.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"
#include "kavdb/wire.hpp"
#include "shop_server/body_budget.hpp"
#include "shop_server/connection_table.hpp"
#include "shop_server/host_station.hpp"
#include "shop_server/pin_guard.hpp"
#include "shop_server/socket_io.hpp"
#include "shop_server/transaction.hpp"

namespace korva::shop_server {

inline constexpr std::string_view kDefaultClientLabel = "Workshop-Client";
inline constexpr std::size_t kMaxRegistryEntries = 64;
inline constexpr std::uint64_t kRegistryStaleMs = 300'000;
inline constexpr std::string_view kUnauthorized = "Unauthorized: invalid 6-digit Shop PIN";
// A save refused because no station could load the vault it would write (a host answers 413).
inline constexpr std::string_view kDocumentTooLargeStart = "Not saved: with this save the workspace would be ";
inline constexpr std::string_view kDocumentTooLarge =
    "Not saved: with this save the workspace would be {:.1f} MiB ({} bytes), more than the {:.1f} MiB ({} bytes) "
    "a station can open. Nothing was written, and the edits stay on this station. To make room, archive or delete "
    "finished jobs, or export old jobs to files and delete them here, then save again.";
bool refused_as_too_large(std::string_view text);
// The refusal's text when a vault sealed as `sealed_bytes` is more than `limit`, the most a
// station loads (storage::kMaxVaultFileBytes; the host asks its station, which holds it).
std::optional<std::string> too_large_for_stations(std::uint64_t sealed_bytes, std::uint64_t limit);
// A body the host does not take whatever it holds (answered 413 on its length alone).
inline constexpr std::string_view kBodyTooLarge = "Payload too large";

// A queued commit made before the oldest transaction the host still remembers (answered 409):
// the host cannot tell whether it was committed already, so it commits it no second time.
inline constexpr std::uint16_t kStatusBeyondKeptIds = 409;
inline constexpr std::string_view kBeyondKeptIdsStart = "Commit refused: ";
inline constexpr std::string_view kBeyondKeptIds =
    "Commit refused: transaction {} was made before the oldest transaction this host still remembers, so the "
    "host cannot tell whether it was committed already. It was not applied.";
bool refused_as_beyond_kept_ids(std::string_view text);

// A commit without changes made on a document the host no longer holds (answered 409 too): the
// host merges nothing on a guess. Its text is kavdb::kChangedSinceLoaded.
inline constexpr std::uint16_t kStatusChangedSinceLoaded = 409;
bool refused_as_changed(std::string_view text);

// What the peer still sends after a refusal is read for this long at most, so that it gets the
// answer instead of a reset, and then the connection closes.
inline constexpr std::chrono::milliseconds kRefusedDrain{500};
inline constexpr std::size_t kRefusedDrainBytes = 1u << 20;
// The whole body must arrive, and the whole answer be taken, within these times.
inline constexpr std::chrono::seconds kBodyTimeout{15};
inline constexpr std::chrono::seconds kAnswerTimeout{30};

// The host station's own window proves itself with a key that each host makes when it starts and
// leaves in the station's private data folder, where no other account can read it: its requests
// are judged apart from the lock-outs that others' wrong PINs cause on the loopback address.
inline constexpr std::string_view kHostKeyFileName = "host-local.key";
inline constexpr std::size_t kHostKeyHexLength = 64;

// One transaction waiting for the host's next write.
struct PendingCommit {
    std::uint64_t base_revision = 0;
    const kavdb::KavDbDocument* document = nullptr;
    const std::optional<kavdb::StockTransactionDelta>* delta = nullptr;
    const kavdb::Changeset* changes = nullptr;
    std::string label;
    std::optional<kavdb::StationIdentity> station;
    std::optional<Result<kavdb::ChangeApplied>> result;
};

struct HostShared {
    std::string pin;
    std::string label;
    std::shared_ptr<HostStation> station;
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

    ConnectionTable connections;
    // Every connection the accept loop has taken from the kernel since the host started.
    std::atomic<std::uint64_t> accepted{0};
    BodyBudget bodies;
    PinGuard pin_guard;
    std::string host_key;  // hex; empty when it could not be made
};

// Serves one accepted connection (owned) to its end.
void handle_request(Socket connection, HostShared& host, const main::AppHandle* app);

kavdb::KavDbDocument host_document(HostShared& host);

// The commit onto what the host holds now: the station's changes field by field; a document
// without changes written as sent onto the revision it was made on, and refused with
// kavdb::kChangedSinceLoaded onto any other (the host keeps no older documents to merge against).
Result<kavdb::ChangeApplied> commit_transaction(HostShared& host, const Transaction& transaction,
                                                std::string_view client_label, const main::AppHandle* app);
// The same, a stock refusal as its error.
Result<kavdb::KavDbDocument> apply_transaction(HostShared& host, const Transaction& transaction,
                                               std::string_view client_label, const main::AppHandle* app);

std::vector<kavdb::ConnectedClientInfo> record_client(HostShared& host, std::string_view label,
                                                      std::string_view peer, std::uint64_t now,
                                                      std::uint64_t revision);
std::vector<kavdb::ConnectedClientInfo> list_connected_clients(HostShared& host, std::uint64_t now);
bool is_loopback_peer(std::string_view peer);
// The key of the host whose data folder this is, when it reads as one; empty otherwise.
std::string read_host_key(const std::filesystem::path& data_dir);

// What a host serves: its port (0 for the in-process host: any), PIN and label, the station it
// writes the vault through, and the document it starts from.
struct HostStart {
    std::uint16_t port = 0;
    std::string pin;
    std::string label;
    std::shared_ptr<HostStation> station;
    kavdb::KavDbDocument document;
};

// Binds 0.0.0.0 at the port (0: any) and runs the accept loop on its own thread.
Result<std::shared_ptr<HostShared>> start_in_process_host(const main::AppHandle* app, HostStart start);

// Binds 0.0.0.0 at the port and lets it go at once: "LAN sunucu portu ({}) açılamadı: {}".
Result<void> test_port(std::uint16_t port);

// Sets the stop flag and wakes the accept loop.
void stop_host(HostShared& host);
void wake_accept_loop(std::uint16_t port);

// The --shop-server-daemon process's host: binds the port (trying again for a while, and giving up
// when a host of this station already answers there), then serves until it is stopped.
void serve_as_daemon(HostStart start);

}  // namespace korva::shop_server
