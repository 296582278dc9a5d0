/*
 * Queues a LAN client's saves in a sealed file and later replays them to the host in order.
 * append_outbox_entry writes the document to the remote cache and then adds or folds a queue
 * entry; flush_outbox posts the entries one by one and updates the file after each one sent or
 * refused for good. Both take the lock between processes before they read the queue and hold it
 * until they return, because a change is a read, an edit and a rewrite of the whole file.
 */
#include "storage/outbox.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "json/result.hpp"
#include "kavdb/codecs.hpp"
#include "kavdb/commit.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "shop_server/lan_client.hpp"
#include "shop_server/lan_host.hpp"
#include "storage/data_folder.hpp"
#include "storage/kept_aside.hpp"
#include "storage/storage_log.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {

namespace fs = std::filesystem;

// A missing file is a success holding nothing, while a file that is there but cannot be read or
// decoded is an error. read_or_set_aside needs the difference to move only the latter away.
Result<std::optional<kavdb::OfflineOutboxEnvelope>> read_outbox(const fs::path& path) {
    std::error_code error;
    if (!fs::exists(path, error)) return std::optional<kavdb::OfflineOutboxEnvelope>{};
    auto content = platform::read_whole_file(path);
    if (!content) {
        return std::unexpected(
            fmt::format("Cannot read offline outbox ({}): {}", platform::path_text(path), content.error()));
    }
    auto envelope = kavdb::decode_outbox(kavdb::bytes_of(*content));
    if (!envelope) return std::unexpected(std::move(envelope.error()));
    return std::optional<kavdb::OfflineOutboxEnvelope>(std::move(*envelope));
}

std::uint64_t queued_commit_count(const fs::path& path) {
    auto envelope = read_outbox(path);
    if (!envelope || !*envelope) return 0;
    return (*envelope)->items.size();
}

}  // namespace korva::storage

namespace korva::storage {
namespace {

// The workspace id and the anchor are left for append_outbox_entry, which fills them in when it
// finds no items.
kavdb::OfflineOutboxEnvelope empty_envelope() {
    kavdb::OfflineOutboxEnvelope envelope;
    envelope.schema_version = 1;
    return envelope;
}

// A damaged outbox is kept aside for whoever can still read it, never overwritten.
kavdb::OfflineOutboxEnvelope read_or_set_aside(const fs::path& outbox) {
    auto read = read_outbox(outbox);
    if (read && *read) return std::move(**read);
    if (!read) set_outbox_aside(outbox, kDamagedOutboxSuffix, read.error());
    return empty_envelope();
}

Result<void> write_envelope(const fs::path& outbox, const kavdb::OfflineOutboxEnvelope& envelope) {
    // A nonce is generated for each rewrite, not carried over from the envelope that was read.
    auto sealed = kavdb::encode_outbox(envelope, kavdb::generate_nonce());
    if (!sealed) return std::unexpected(sealed.error());
    return write_file_atomic(outbox, *sealed);
}

void remove_outbox(const fs::path& outbox) {
    std::error_code ignored;
    fs::remove(outbox, ignored);
}

// A commit the host will never take leaves the queue, so that the saves after it go through;
// it is kept in an outbox file of its own beside the queue, never dropped.
void set_commit_aside(const fs::path& outbox, const kavdb::OfflineOutboxEnvelope& envelope,
                      const kavdb::OfflineQueuedCommit& item, std::uint16_t status, std::string_view why) {
    const bool too_large = status == 413;
    // Answered with a stock refusal rather than a status.
    const bool stock = status == 200;
    const std::string_view suffix = too_large ? kTooLargeOutboxSuffix
                                    : stock   ? kStockRefusedOutboxSuffix
                                              : kUncheckableOutboxSuffix;
    // The copy keeps the queue's workspace id and anchor, so the file set aside is a complete
    // outbox with one item and the same decoder reads it.
    kavdb::OfflineOutboxEnvelope alone = envelope;
    alone.items = {item};
    fs::path aside = outbox;
    aside += fmt::format(".{}-{}", suffix, platform::now_unix_ms());
    auto written = write_envelope(aside, alone);
    // The description is written only beside a file that was written; the log line goes out either
    // way, with kept telling which case it was.
    if (written) {
        KeptAside about = about_commits(alone);
        about.reason = std::string(suffix);
        write_about(aside, std::move(about));
    }
    log_storage_event(diagnostics::LogLevel::WARN,
                      too_large ? "Çevrimdışı kuyruktaki bir işlem ana sunucu tarafından çok büyük bulundu ve kenara alındı"
                      : stock   ? "Çevrimdışı kuyruktaki bir işlem, ana sunucuda artık bulunmayan stoğu kullandığı için kenara alındı"
                                : "Çevrimdışı kuyruktaki bir işlem ana sunucunun hatırladığı en eski işlemden eski; kenara alındı",
                      fmt::format("file={}, id={}, kept={}, reason={}", platform::path_text(aside), item.id,
                                  written.has_value(), why));
}

// The host read the commit and will refuse it whenever it is sent again.
bool refused_for_good(std::uint16_t status) { return status == 413 || status == shop_server::kStatusBeyondKeptIds; }

}  // namespace

// The lock sits on a file of its own because the outbox itself is rewritten and removed while the
// lock is held.
Result<platform::FileLock> acquire_outbox_lock(const fs::path& outbox) {
    // A bare file name has an empty parent path, so the current folder stands in for it.
    const fs::path folder = outbox.has_parent_path() ? outbox.parent_path() : fs::path(".");
    (void)platform::create_folders(folder, kDataFolderMode);
    auto lock = platform::FileLock::acquire(folder / kOutboxLockFileName, kOutboxLockWait);
    if (!lock) {
        if (lock.error().failure == platform::LockFailure::timed_out) return std::unexpected(std::string(kOutboxBusy));
        return std::unexpected(fmt::format("Cannot lock offline outbox ({}): {}", platform::path_text(folder),
                                           lock.error().text));
    }
    return std::move(*lock);
}

void set_outbox_aside(const fs::path& outbox, std::string_view suffix, std::string_view why) {
    std::error_code error;
    if (!fs::exists(outbox, error)) return;
    // Counted before the rename, while the file still has its old name. A damaged outbox counts as
    // 0.
    const std::uint64_t queued = queued_commit_count(outbox);
    fs::path aside = outbox;
    aside += fmt::format(".{}-{}", suffix, platform::now_unix_ms());
    // A rename needs no decoding, so a file nobody here can read is kept byte for byte.
    fs::rename(outbox, aside, error);
    if (error) return;
    log_storage_event(diagnostics::LogLevel::WARN, "Çevrimdışı işlem kuyruğu kenara alındı",
                      fmt::format("file={}, queued={}, reason={}", platform::path_text(aside), queued, why));
}

Result<std::uint64_t> append_outbox_entry(const OutboxAppend& append) {
    auto lock = acquire_outbox_lock(append.outbox);
    if (!lock) return std::unexpected(lock.error());
    // flush_outbox writes this cache under the same lock, so the two do not interleave between
    // processes.
    seal_and_write_vault(append.remote_cache, append.backups_dir, append.document);
    kavdb::OfflineOutboxEnvelope envelope = read_or_set_aside(append.outbox);
    // The first save of a queue sets the anchor and later saves leave it, so it names the revision
    // the queue started from. flush_outbox takes 0 as no anchor, hence the minimum of 1.
    if (envelope.items.empty() || envelope.anchor_server_revision == 0) {
        envelope.schema_version = 1;
        envelope.db_id = append.document.meta.db_id;
        envelope.anchor_server_revision = std::max<std::uint64_t>(append.anchor_revision, 1);
    }
    const std::uint64_t now = platform::now_unix_ms();
    // A save sent again is queued once.
    const std::string_view save_id = append.changes ? kavdb::trim(append.changes->save_id) : std::string_view();
    // Blank ids are left out of the search; otherwise two unrelated saves without ids would pass
    // for one.
    const bool queued = !save_id.empty() && std::ranges::any_of(envelope.items, [&](const kavdb::OfflineQueuedCommit& item) {
        return item.changes && kavdb::trim(item.changes->save_id) == save_id;
    });
    // A save without stock folds into the one before it; their changes one after the other. A save
    // with its own id stays an entry of its own, so that the holder knows it when it comes again.
    kavdb::OfflineQueuedCommit* last = envelope.items.empty() ? nullptr : &envelope.items.back();
    // An entry has room for one stock delta, so a save with a delta is not folded. Both sides must
    // also agree on having changes: a plain document folded into an entry with changes would leave
    // its edits out of what the host applies.
    const bool fold = !append.delta && last != nullptr && !last->delta &&
                      last->changes.has_value() == (append.changes != nullptr) && save_id.empty() &&
                      (!last->changes || last->changes->save_id.empty());
    if (queued) {
        // Already in the queue, under the same id: nothing to add.
    } else if (fold) {
        // The newer document replaces the older one whole, while rows and fields are appended so
        // that earlier edits still come first.
        last->document = append.document;
        last->queued_at_ms = now;
        if (append.changes) {
            // The folded set takes the larger stamp, so new rows without a stamp get that of their
            // own save first. Folding a save stamped 50 into one stamped 70 leaves 70 on the set
            // and 50 on those rows.
            last->changes->stamp = std::max(last->changes->stamp, append.changes->stamp);
            for (kavdb::RowChange row : append.changes->rows) {
                if (row.stamp == 0) row.stamp = append.changes->stamp;
                last->changes->rows.push_back(std::move(row));
            }
            for (const kavdb::FieldChange& field : append.changes->meta) last->changes->meta.push_back(field);
        }
    } else {
        // With two entries queued at time 5000, the id becomes "obx-5000-3". flush_outbox finds
        // the entry to remove by this id.
        envelope.items.push_back({
            .id = fmt::format("obx-{}-{}", now, envelope.items.size() + 1),
            .queued_at_ms = now,
            .document = append.document,
            .delta = append.delta,
            .changes = append.changes ? std::optional(*append.changes) : std::nullopt,
        });
    }
    envelope.updated_at_ms = now;
    if (auto written = write_envelope(append.outbox, envelope); !written) return std::unexpected(written.error());
    // A repeated or folded save leaves the count as it was: with 3 queued it returns 3, and 4
    // after a new entry.
    return envelope.items.size();
}

// Stops at the first failure that is not a final refusal, so later commits do not overtake the one
// that failed. What went before it has already been handled, which means a failed outcome can
// still carry a sent count above 0.
FlushOutcome flush_outbox(const OutboxFlush& flush) {
    using Kind = FlushOutcome::Kind;
    FlushOutcome outcome;
    auto lock = acquire_outbox_lock(flush.outbox);
    if (!lock) return {Kind::failed, lock.error(), {}, 0};
    const kavdb::OfflineOutboxEnvelope envelope = read_or_set_aside(flush.outbox);
    if (envelope.items.empty()) {
        remove_outbox(flush.outbox);
        return outcome;
    }
    // With skip_head no request is made and known_revision is taken as the host's revision; a
    // stale value would make the sequence test below compare against the wrong number.
    std::uint64_t host_revision = flush.known_revision;
    if (!flush.skip_head) {
        auto head = shop_server::fetch_head(flush.host, flush.pin, flush.label);
        if (!head) return {Kind::failed, head.error(), {}, 0};
        host_revision = head->revision;
    }
    // Tells whether the host is still where the queue started. With anchor 12 and host 12, the
    // first commit is posted on base 12; if it comes back as 13, the second goes on base 13. If it
    // comes back as 15, another write came between, and the rest go with base 0.
    bool in_sequence = envelope.anchor_server_revision != 0 && envelope.anchor_server_revision == host_revision;
    for (const kavdb::OfflineQueuedCommit& item : envelope.items) {
        // Changes are applied onto whatever the host holds now; the base matters only to a
        // commit without them.
        auto answered = shop_server::post_commit({
            .address = flush.host,
            .pin = flush.pin,
            .label = flush.label,
            .base_revision = in_sequence ? host_revision : 0,
            .document = item.document,
            .delta = item.delta,
            .changes = item.changes ? &*item.changes : nullptr,
            .station = flush.station ? &*flush.station : nullptr,
        });
        std::optional<kavdb::SaveRefusal> short_of;
        // Starts as an empty failure only to have a value; each branch below replaces it.
        std::expected<kavdb::KavDbDocument, shop_server::LanFailure> committed =
            std::unexpected(shop_server::LanFailure{});
        // A stock refusal arrives as a successful answer. It is turned into a failure with status
        // 200, which set_commit_aside maps to the stock suffix.
        if (answered && answered->refused) {
            short_of = std::move(answered->refused);
            committed = std::unexpected(shop_server::LanFailure{short_of->message, 200});
        } else if (answered) {
            committed = std::move(answered->document);
        } else {
            committed = std::unexpected(std::move(answered.error()));
        }
        const bool refused = short_of || (!committed && refused_for_good(committed.error().status));
        if (!committed && !refused) {
            outcome.kind = Kind::failed;
            outcome.error = std::move(committed.error().text);
            return outcome;
        }
        // The copy is made before the entry leaves the queue, so a stop in between leaves the
        // commit in both places, not in neither.
        if (refused) set_commit_aside(flush.outbox, envelope, item, committed.error().status, committed.error().text);
        // Only what was sent (or set aside) leaves the file; anything else in it stays.
        kavdb::OfflineOutboxEnvelope current = read_or_set_aside(flush.outbox);
        std::erase_if(current.items, [&](const kavdb::OfflineQueuedCommit& queued) { return queued.id == item.id; });
        if (committed) seal_and_write_vault(flush.remote_cache, flush.backups_dir, *committed);
        if (current.items.empty()) {
            remove_outbox(flush.outbox);
            // The outbox lock is still held here, so the callback should not take it itself.
            if (flush.when_emptied) flush.when_emptied();
        } else {
            current.updated_at_ms = platform::now_unix_ms();
            (void)write_envelope(flush.outbox, current);
        }
        // Comparing addresses works because the loop refers to the items of the envelope and does
        // not copy them.
        const bool last = &item == &envelope.items.back();
        if (refused) {
            ++outcome.set_aside;
            // The text stays set even when later commits succeed: of three commits with one
            // refused, the outcome is flushed with sent 2, set_aside 1 and this error.
            outcome.error = std::move(committed.error().text);
            if (last && short_of) {
                outcome.last_stock_refusal = std::move(short_of);
                // Nothing was committed: the host's document as it stands.
                outcome.document = std::move(answered->document);
            } else if (last) {
                outcome.last_refused = outcome.error;
            }
            // Nothing was committed, so the host revision and the sequence flag stay valid for the
            // next commit.
            continue;
        }
        outcome.last_sent = last;
        outcome.last_merged = answered->merged;
        outcome.last_conflicts = std::move(answered->conflicts);
        // At the largest value, adding 1 would wrap to 0, so it stays there.
        const std::uint64_t next = host_revision == UINT64_MAX ? host_revision : host_revision + 1;
        in_sequence = in_sequence && committed->meta.revision == next;
        host_revision = committed->meta.revision;
        outcome.document = std::move(*committed);
        ++outcome.sent;
    }
    // Nothing reached the host: the caller goes on as if the queue had been empty.
    outcome.kind = outcome.sent > 0 ? Kind::flushed : Kind::nothing_queued;
    return outcome;
}

}  // namespace korva::storage
