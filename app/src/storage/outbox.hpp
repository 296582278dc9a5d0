#pragma once

// The offline outbox of a LAN client: saves queued while its host could not be reached.

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/result.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/document.hpp"
#include "kavdb/outbox.hpp"
#include "platform/file_lock.hpp"

namespace korva::storage {

// Nothing when no outbox file is there; else its envelope or the decoder's text.
Result<std::optional<kavdb::OfflineOutboxEnvelope>> read_outbox(
    const std::filesystem::path& path);

// The number of queued commits; 0 for a missing or unreadable outbox.
std::uint64_t queued_commit_count(const std::filesystem::path& path);

inline constexpr std::string_view kDamagedOutboxSuffix = "damaged";
inline constexpr std::string_view kDiscardedOutboxSuffix = "discarded";
inline constexpr std::string_view kTooLargeOutboxSuffix = "too-large";
inline constexpr std::string_view kUncheckableOutboxSuffix = "uncheckable";
// A queued commit that takes stock the host no longer holds.
inline constexpr std::string_view kStockRefusedOutboxSuffix = "stock-refused";
inline constexpr std::chrono::milliseconds kOutboxLockWait{10'000};
inline constexpr std::string_view kOutboxBusy = "Offline outbox is locked by another process; try again.";

// The lock between the processes of one station, on "offline-outbox.lock" beside the outbox.
Result<platform::FileLock> acquire_outbox_lock(const std::filesystem::path& outbox);

// Moves the outbox aside as "{name}.{suffix}-{ms}" and logs how many commits it held.
void set_outbox_aside(const std::filesystem::path& outbox, std::string_view suffix, std::string_view why);

struct OutboxAppend {
    std::filesystem::path outbox;
    std::filesystem::path remote_cache;
    std::filesystem::path backups_dir;
    std::uint64_t anchor_revision = 0;
    const kavdb::KavDbDocument& document;
    const std::optional<kavdb::StockTransactionDelta>& delta;
    const kavdb::Changeset* changes = nullptr;
};
// The number of queued commits after the append.
Result<std::uint64_t> append_outbox_entry(const OutboxAppend& append);

struct OutboxFlush {
    std::string_view host;
    std::string_view pin;
    std::string_view label;
    std::filesystem::path outbox;
    std::filesystem::path remote_cache;
    std::filesystem::path backups_dir;
    bool skip_head = false;
    std::uint64_t known_revision = 0;
    // The station's step once the queue is empty: its client sync daemon's entry goes.
    std::function<void()> when_emptied;
    std::optional<kavdb::StationIdentity> station;
};
struct FlushOutcome {
    enum class Kind { nothing_queued, failed, flushed } kind = Kind::nothing_queued;
    std::string error;
    kavdb::KavDbDocument document;
    std::uint64_t sent = 0;
    // Commits the host refused for good (too large, or too old for it to check), each kept aside
    // in a file of its own and listed in the storage status; `error` is the host's text of the last.
    std::uint64_t set_aside = 0;
    // The outcome of the queue's last commit (a save's own, when the save queued it): sent, or
    // refused for good with the host's text.
    bool last_sent = false;
    std::optional<std::string> last_refused;
    // The last commit's changes: merged with other stations', the fields that kept another
    // station's edit, or the stock the host refused it for (set aside, nothing committed).
    bool last_merged = false;
    std::vector<kavdb::ChangeConflict> last_conflicts;
    std::optional<kavdb::SaveRefusal> last_stock_refusal;
};
FlushOutcome flush_outbox(const OutboxFlush& flush);

}  // namespace korva::storage
