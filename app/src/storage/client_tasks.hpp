#pragma once

// The blocking tasks of a LAN client: connect, load, sync and save, with the offline outbox
// behind them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "json/result.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/document.hpp"

namespace korva::storage {

struct ClientSide {
    std::string host;
    std::string pin;
    std::string label;
    std::filesystem::path outbox;
    std::filesystem::path remote_cache;
    std::filesystem::path backups_dir;
    std::shared_ptr<std::mutex> outbox_lock;
    std::function<void()> when_outbox_emptied;
    // The station's own name towards the host (none: known by its label).
    std::optional<kavdb::StationIdentity> station;
};

struct ClientDocument {
    kavdb::KavDbDocument document;
    std::uint64_t migrated = 0;
};

// With `flush` (the station was a client before) queued commits go first; otherwise they
// belonged to another host and are set aside.
Result<ClientDocument> client_connect_task(const ClientSide& client, bool flush);
Result<ClientDocument> client_load_task(const ClientSide& client);
// Nothing when the host is still at the known revision.
struct ClientSync {
    std::optional<ClientDocument> updated;
    std::uint64_t host_revision = 0;
};
Result<ClientSync> client_sync_task(const ClientSide& client, std::uint64_t known_revision,
                                                       bool had_reason);

struct ClientSave {
    bool sent = false;
    kavdb::KavDbDocument document;  // sent: the host's committed document
    std::uint64_t migrated = 0;
    std::string host_error;         // queued: why
    std::uint64_t queued = 0;
    // sent: what became of the save's changes (refused: nothing of it was committed).
    bool merged = false;
    std::vector<kavdb::ChangeConflict> conflicts;
    std::optional<kavdb::SaveRefusal> refused;
};
Result<ClientSave> client_save_task(const ClientSide& client, std::uint64_t base_revision,
                                                       std::uint64_t anchor_revision,
                                                       const kavdb::KavDbDocument& document,
                                                       const std::optional<kavdb::StockTransactionDelta>& delta,
                                                       const kavdb::Changeset* changes = nullptr);

}  // namespace korva::storage
