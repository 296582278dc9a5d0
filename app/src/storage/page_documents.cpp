/*
 * Stands between a page and the vault commands, so that PIN hashes stay on the station's side.
 * Incoming documents pass through `received`, which refuses repeated records and puts the held
 * hashes back into a copy; only then does the underlying command run. Documents in the answer are
 * stripped in place just before they are returned. Errors from either step go back to the page
 * unchanged.
 */
#include "storage/page_documents.hpp"

#include "storage/user_pins.hpp"

namespace korva::storage {
namespace {

// Serves commands whose successful answer holds a document outright. The command has already run
// when this is entered, so the data folder is the one in force after it.
template <class Answer>
Result<Answer> hidden(ShopServerManagedState& station, Result<Answer> answer) {
    if (answer) hide_pin_hashes(station.data_dir(), answer->document);
    return answer;
}

// A page's document to save or seed: refused when it holds a record twice, else with the held
// PIN hashes back in.
Result<std::optional<kavdb::KavDbDocument>> received(ShopServerManagedState& station,
                                                     const std::optional<kavdb::KavDbDocument>& document) {
    // No document is a success holding an empty optional, so callers can tell "nothing sent" from
    // a refusal.
    if (!document) return std::optional<kavdb::KavDbDocument>{};
    // Checked before the hashes are merged, so a refused document goes no further than this.
    if (auto repeated = kavdb::repeated_record_id(*document)) return std::unexpected(std::move(*repeated));
    kavdb::KavDbDocument kept = *document;
    keep_held_pin_hashes(station, kept);
    return std::optional(std::move(kept));
}

}  // namespace

Result<std::optional<VaultLoadResult>> page_load_workspace_vault(const main::AppHandle& app,
                                                                 ShopServerManagedState& station) {
    auto loaded = load_workspace_vault(app, station);
    // Two tests are needed: the first for an error, the second for a successful call that yields
    // no load result.
    if (loaded && *loaded) hide_pin_hashes(station.data_dir(), (*loaded)->document);
    return loaded;
}

Result<std::optional<VaultLoadResult>> page_open_newest_backup(const main::AppHandle& app,
                                                               ShopServerManagedState& station) {
    auto loaded = open_newest_backup(app, station);
    if (loaded && *loaded) hide_pin_hashes(station.data_dir(), (*loaded)->document);
    return loaded;
}

Result<VaultSaveResult> page_save_workspace_vault(const main::AppHandle& app, ShopServerManagedState& station,
                                                  const std::optional<kavdb::KavDbDocument>& document,
                                                  const std::optional<kavdb::StockTransactionDelta>& delta,
                                                  const std::optional<kavdb::Changeset>& changes) {
    auto sent = received(station, document);
    if (!sent) return std::unexpected(std::move(sent.error()));
    // The caller's changes are const, so the hashes go into a copy.
    std::optional<kavdb::Changeset> own = changes;
    if (own) keep_held_pin_hashes(station, *own);
    // The command gets plain pointers into `sent` and `own`, null where the page left that part
    // out; both locals must outlive the call. In `&**sent`, the first star opens the result and
    // the second the optional.
    auto saved = save_workspace_vault(app, station,
                                      {.document = *sent ? &**sent : nullptr, .delta = delta,
                                       .changes = own ? &*own : nullptr});
    if (saved && saved->document) hide_pin_hashes(station.data_dir(), *saved->document);
    return saved;
}

Result<VaultSyncResult> page_check_vault_sync(const main::AppHandle& app, ShopServerManagedState& station,
                                              std::uint64_t known_revision) {
    auto synced = check_vault_sync(app, station, known_revision);
    // A successful sync may carry no document, and then there is nothing to strip.
    if (synced && synced->document) hide_pin_hashes(station.data_dir(), *synced->document);
    return synced;
}

Result<StorageStatus> page_set_custom_vault_path(const main::AppHandle& app, ShopServerManagedState& station,
                                                 const std::optional<std::string>& custom_path,
                                                 const std::optional<kavdb::KavDbDocument>& seed_document) {
    // A refused seed returns here, before the command that changes the vault path is called.
    auto seed = received(station, seed_document);
    if (!seed) return std::unexpected(std::move(seed.error()));
    return set_custom_vault_path(app, station, custom_path, *seed);
}

Result<StorageStatus> page_start_lan_host_server(const main::AppHandle& app, ShopServerManagedState& station,
                                                 std::optional<std::uint16_t> port, std::optional<bool> regenerate_pin,
                                                 const std::optional<kavdb::KavDbDocument>& seed_document) {
    // As with the vault path, the seed is settled first, so a refused one starts no host.
    auto seed = received(station, seed_document);
    if (!seed) return std::unexpected(std::move(seed.error()));
    return start_lan_host_server(app, station, port, regenerate_pin, *seed);
}

Result<VaultLoadResult> page_connect_lan_client(const main::AppHandle& app, ShopServerManagedState& station,
                                                const std::string& host_addr, const std::string& pin) {
    return hidden(station, connect_lan_client(app, station, host_addr, pin));
}

Result<VaultLoadResult> page_enable_lan_offline_mode(const main::AppHandle& app, ShopServerManagedState& station) {
    return hidden(station, enable_lan_offline_mode(app, station));
}

}  // namespace korva::storage
