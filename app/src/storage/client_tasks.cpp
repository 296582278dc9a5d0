/*
 * Runs the client's exchanges with the host around two local files: the outbox of queued commits
 * and the sealed copy of the host's document. Connecting, loading and syncing ask the host first,
 * then take outbox_lock, deal with the outbox and fall back on a fetched document if no flush
 * brought one. Saving takes the lock first, then posts directly if the outbox is empty, or queues
 * and flushes if not. Each task holds the lock to its end, so tasks sharing it do not interleave
 * their flushes and cache writes.
 */
#include "storage/client_tasks.hpp"

#include "json/result.hpp"
#include "shop_server/lan_client.hpp"
#include "shop_server/lan_host.hpp"
#include "storage/outbox.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {
namespace {

namespace fs = std::filesystem;
using Kind = FlushOutcome::Kind;

// Callers that have just heard the host's revision pass it with skip_head set; client_save_task
// has asked nothing yet and passes false and 0.
OutboxFlush flush_of(const ClientSide& client, bool skip_head, std::uint64_t known_revision) {
    return {.host = client.host, .pin = client.pin, .label = client.label, .outbox = client.outbox,
            .remote_cache = client.remote_cache, .backups_dir = client.backups_dir, .skip_head = skip_head,
            .known_revision = known_revision, .when_emptied = client.when_outbox_emptied,
            .station = client.station};
}

// A commit the host answered: taken, or refused for its stock.
ClientSave answered(kavdb::ShopTxAnswer answer, std::uint64_t migrated) {
    ClientSave saved;
    // Also true for a stock refusal, which refused then tells apart.
    saved.sent = true;
    saved.document = std::move(answer.document);
    saved.migrated = migrated;
    saved.merged = answer.merged;
    saved.conflicts = std::move(answer.conflicts);
    saved.refused = std::move(answer.refused);
    return saved;
}

// Both callers hold outbox_lock here, so no save sharing it can write the cache in between.
Result<ClientDocument> fetch_and_cache(const ClientSide& client) {
    auto document = shop_server::fetch_document(client.host, client.pin, client.label);
    if (!document) return std::unexpected(document.error());
    seal_and_write_vault(client.remote_cache, client.backups_dir, *document);
    return ClientDocument{std::move(*document), 0};
}

}  // namespace

Result<ClientDocument> client_connect_task(const ClientSide& client, bool flush) {
    auto fetched = shop_server::fetch_document(client.host, client.pin, client.label);
    if (!fetched) return std::unexpected(fetched.error());
    std::lock_guard guard(*client.outbox_lock);
    std::error_code error;
    if (flush && fs::exists(client.outbox, error)) {
        FlushOutcome flushed = flush_outbox(flush_of(client, true, fetched->meta.revision));
        if (flushed.kind == Kind::failed) return std::unexpected(flushed.error);
        if (flushed.kind == Kind::flushed) return ClientDocument{std::move(flushed.document), flushed.sent};
    } else {
        // With flush false the queued commits are not sent to this host; the outbox is set aside
        // instead.
        set_outbox_aside(client.outbox, kDiscardedOutboxSuffix, "connected to a host from another role");
    }
    seal_and_write_vault(client.remote_cache, client.backups_dir, *fetched);
    return ClientDocument{std::move(*fetched), 0};
}

Result<ClientDocument> client_load_task(const ClientSide& client) {
    auto head = shop_server::fetch_head(client.host, client.pin, client.label);
    if (!head) return std::unexpected(head.error());
    std::lock_guard guard(*client.outbox_lock);
    FlushOutcome flushed = flush_outbox(flush_of(client, true, head->revision));
    if (flushed.kind == Kind::failed) return std::unexpected(flushed.error);
    if (flushed.kind == Kind::flushed) return ClientDocument{std::move(flushed.document), flushed.sent};
    return fetch_and_cache(client);
}

Result<ClientSync> client_sync_task(const ClientSide& client, std::uint64_t known_revision,
                                                       bool had_reason) {
    auto head = shop_server::fetch_head(client.host, client.pin, client.label);
    if (!head) return std::unexpected(head.error());
    std::lock_guard guard(*client.outbox_lock);
    FlushOutcome flushed = flush_outbox(flush_of(client, true, head->revision));
    if (flushed.kind == Kind::failed) return std::unexpected(flushed.error);
    if (flushed.kind == Kind::flushed) {
        // Taken from the flushed document, since head was read before the flush.
        const std::uint64_t revision = flushed.document.meta.revision;
        return ClientSync{ClientDocument{std::move(flushed.document), flushed.sent}, revision};
    }
    // With known_revision 7 and a head of 7 the answer carries no document. A known_revision of 0
    // or had_reason forces the fetch even when the numbers agree.
    if (head->revision == known_revision && known_revision != 0 && !had_reason) return ClientSync{std::nullopt, head->revision};
    auto fetched = fetch_and_cache(client);
    if (!fetched) return std::unexpected(fetched.error());
    // The host may have moved on since the head was read: if that said 8 and the document is 9, 9
    // is reported.
    const std::uint64_t revision = fetched->document.meta.revision;
    return ClientSync{std::move(*fetched), revision};
}

Result<ClientSave> client_save_task(const ClientSide& client, std::uint64_t base_revision,
                                                       std::uint64_t anchor_revision,
                                                       const kavdb::KavDbDocument& document,
                                                       const std::optional<kavdb::StockTransactionDelta>& delta,
                                                       const kavdb::Changeset* changes) {
    std::lock_guard guard(*client.outbox_lock);
    const OutboxAppend append{.outbox = client.outbox, .remote_cache = client.remote_cache,
                              .backups_dir = client.backups_dir, .anchor_revision = anchor_revision,
                              .document = document, .delta = delta, .changes = changes};
    // A direct post is for an empty outbox; with commits waiting, this save is queued with them
    // instead of overtaking them.
    if (queued_commit_count(client.outbox) == 0) {
        auto committed = shop_server::post_commit({.address = client.host, .pin = client.pin,
                                                   .label = client.label, .base_revision = base_revision,
                                                   .document = document, .delta = delta, .changes = changes,
                                                   .station = client.station ? &*client.station : nullptr});
        if (committed) {
            // A stock refusal leaves the cache as it was. The write comes before the move below
            // empties committed.
            if (!committed->refused) seal_and_write_vault(client.remote_cache, client.backups_dir, committed->document);
            return answered(std::move(*committed), 0);
        }
        // The host read the commit and refused it, or it is more than the host takes: queuing it
        // would only have it refused again, in front of every later save.
        if (committed.error().status == 400 || committed.error().status == 413 ||
            committed.error().status == shop_server::kStatusBeyondKeptIds) {
            return std::unexpected(committed.error().text);
        }
        auto queued = append_outbox_entry(append);
        if (!queued) return std::unexpected(queued.error());
        // Queuing counts as success: the caller gets sent false and the host's error beside it.
        return ClientSave{.sent = false, .host_error = committed.error().text, .queued = *queued};
    }
    auto queued = append_outbox_entry(append);
    if (!queued) return std::unexpected(queued.error());
    FlushOutcome flushed = flush_outbox(flush_of(client, false, 0));
    // The save is answered by its own commit; earlier ones the host would not take are set aside
    // and told by the status.
    if (flushed.last_stock_refusal) {
        // This save was not taken, so sent goes through whole; the taken case below subtracts one
        // for the save itself. With two earlier commits sent, sent is 2 here and 3 there, and both
        // report 2 migrated.
        return answered({.document = std::move(flushed.document), .refused = std::move(flushed.last_stock_refusal)},
                        flushed.sent);
    }
    // Both refusals are tested ahead of kind, so the verdict on this save wins over how the flush
    // as a whole ended.
    if (flushed.last_refused) return std::unexpected(*flushed.last_refused);
    if (flushed.kind == Kind::failed) return ClientSave{.sent = false, .host_error = flushed.error, .queued = *queued};
    if (flushed.kind == Kind::flushed) {
        return answered({.document = std::move(flushed.document), .merged = flushed.last_merged,
                         .conflicts = std::move(flushed.last_conflicts)},
                        flushed.sent == 0 ? 0 : flushed.sent - 1);
    }
    // The flush neither failed nor brought a document, so the station's own is returned as the
    // saved one.
    ClientSave kept;
    kept.sent = true;
    kept.document = document;
    return kept;
}

}  // namespace korva::storage
