#pragma once

// Bringing back what was set aside: a kept copy of the vault or a set-aside commit is applied
// onto the vault as it is now, as changes, as a save would bring them; nothing of the vault is
// written over. A kept copy brings what it holds beyond the last write both histories share,
// found by its id; where no station kept that document, only records the vault lacks are added
// and nothing is removed. A commit brings its stock movement and the records the vault lacks.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/app_handle.hpp"
#include "json/record.hpp"
#include "json/result.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/document.hpp"
#include "kavdb/outbox.hpp"
#include "storage/station.hpp"
#include "storage/storage_status.hpp"

namespace korva::storage {

// What an applied entry brought and what of it no longer fitted.
struct KeptAsideApplied {
    std::uint64_t customers = 0;
    std::uint64_t jobs = 0;
    std::uint64_t stock_changes = 0;
    // Materials, plates, offcuts, users and roles.
    std::uint64_t other_records = 0;
    // Measured against the document both histories share; false: only added what the vault lacked.
    bool from_common_copy = false;
    // Stock movements the kept copy holds that could not be applied without that document.
    std::uint64_t stock_not_applied = 0;
    std::vector<kavdb::ChangeConflict> conflicts;
    // The vault as it is after the apply, for the page (none when nothing changed).
    std::optional<kavdb::KavDbDocument> document;
    StorageStatus status;

    static constexpr std::string_view json_name = "KeptAsideApplied";
    static constexpr auto json_fields() {
        using S = KeptAsideApplied;
        return std::tuple{
            json::field("customers", &S::customers),
            json::field("jobs", &S::jobs),
            json::field("stock_changes", &S::stock_changes),
            json::field("other_records", &S::other_records),
            json::field("from_common_copy", &S::from_common_copy),
            json::field("stock_not_applied", &S::stock_not_applied),
            json::field("conflicts", &S::conflicts),
            json::field("document", &S::document, json::defaulted, json::omit_when_none),
            json::field("status", &S::status),
        };
    }
    KORVA_JSON_RECORD(KeptAsideApplied)
};

// The changes a kept copy brings onto `current`: measured against `common` (the last write both
// share) where known, else only the workshop's records `current` lacks and has not removed.
struct KeptCopyChanges {
    kavdb::Changeset changes;
    bool from_common_copy = false;
    std::uint64_t stock_not_applied = 0;
};
KeptCopyChanges kept_copy_changes(const kavdb::KavDbDocument& kept, const kavdb::KavDbDocument& current,
                                  const kavdb::KavDbDocument* common);

// The changes one set-aside commit brings onto `current`: its stock movement as amounts, its job,
// and the workshop's records its document holds that `current` lacks and has not removed.
kavdb::Changeset commit_changes(const kavdb::OfflineQueuedCommit& commit, const kavdb::KavDbDocument& current);

// The newest write of `kept`'s history that `current` holds, in its own history or through a copy
// brought back onto it (`brought_back`); none when they share none. `kept` itself when its every
// write is in `current` already.
std::optional<std::string> last_shared_write(const kavdb::KavDbMeta& kept, const kavdb::KavDbMeta& current,
                                             const std::vector<kavdb::KavDbMeta>& brought_back = {});

// Applies the listed entry at `path` (a set-aside commit or a kept copy); refused, with nothing
// written, where its stock is no longer held or the vault cannot be read or written.
Result<KeptAsideApplied> apply_kept_aside(const main::AppHandle& app, ShopServerManagedState& station,
                                          std::string_view path);
// The same with the page's document hidden of PIN hashes.
Result<KeptAsideApplied> page_apply_kept_aside(const main::AppHandle& app, ShopServerManagedState& station,
                                               const std::string& path);

inline constexpr std::string_view kKeptCopyNotOfThisVault = "The kept copy {} is of another workspace than the vault.";
inline constexpr std::string_view kCommitNotForThisMode =
    "A set-aside commit is sent to the LAN host this station is a client of; this station is not one now.";
inline constexpr std::string_view kKeptCopyNotForThisMode =
    "A kept copy of the shared vault is applied onto the shared vault; this station does not use it now.";

}  // namespace korva::storage
