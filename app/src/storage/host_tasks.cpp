/*
 * Loads, saves and syncs through this station's own host over loopback. The first request goes out
 * without checking the host, which keeps the usual case to few requests; only its failure leads to
 * ensure_host_daemon, which can take seconds. There is one retry after that, and its error is the
 * one the caller gets.
 */
#include "storage/host_tasks.hpp"

#include "shop_server/lan_client.hpp"
#include "storage/daemon_control.hpp"
#include "storage/own_host.hpp"

namespace korva::storage {

Result<kavdb::KavDbDocument> host_load_task(const main::AppHandle* app, ShopServerManagedState& station,
                                                                const StorageConfig& config) {
    if (auto document = shop_server::fetch_document_local(station, config.host_port, config.host_pin)) return document;
    if (auto ensured = ensure_host_daemon(app, station, config); !ensured) return std::unexpected(ensured.error());
    return shop_server::fetch_document_local(station, config.host_port, config.host_pin);
}

Result<kavdb::ShopTxAnswer> host_save_task(const main::AppHandle* app, ShopServerManagedState& station,
                                           const StorageConfig& config, const shop_server::Transaction& transaction) {
    // Shared by both attempts, so the retry sends the same transaction under the same label.
    const auto post = [&] {
        return shop_server::post_commit_local(station, config.host_port, config.host_pin, config.machine_label,
                                              transaction);
    };
    if (auto committed = post()) return committed;
    if (auto ensured = ensure_host_daemon(app, station, config); !ensured) return std::unexpected(ensured.error());
    return post();
}

Result<std::optional<kavdb::KavDbDocument>> client_host_sync_task(
    const main::AppHandle* app, ShopServerManagedState& station, const StorageConfig& config, std::uint64_t known_revision) {
    auto head = shop_server::fetch_head_local(station, config.host_port, config.host_pin);
    if (!head) {
        // The ensured host's head takes the place of the failed one, so the revision check below
        // works for either.
        head = ensure_host_daemon(app, station, config);
        if (!head) return std::unexpected(head.error());
    }
    // With 7 known and 7 at the host no document is fetched. Any other host revision fetches it, a
    // lower one included, and 0 always does.
    if (known_revision != 0 && head->revision == known_revision) return std::optional<kavdb::KavDbDocument>();
    auto document = shop_server::fetch_document_local(station, config.host_port, config.host_pin);
    if (!document) return std::unexpected(document.error());
    return std::optional<kavdb::KavDbDocument>(std::move(*document));
}

}  // namespace korva::storage
