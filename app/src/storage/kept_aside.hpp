#pragma once

// What a station set aside rather than lose: commits its LAN host would not take, and copies of
// the shared vault kept when the share was found restored or forked. Each lies in a file of its
// own; a small "about" file beside it says what it holds, so that every status can tell it
// without unsealing anything.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/record.hpp"
#include "kavdb/document.hpp"
#include "kavdb/outbox.hpp"

namespace korva::storage {

inline constexpr std::string_view kKeptCommit = "commit";
// The file as it was found when the share turned out restored or forked.
inline constexpr std::string_view kKeptOlderCopy = "older_copy";
// What this station had seen of the other history: records saved only there are offered back.
inline constexpr std::string_view kKeptNewerCopy = "newer_copy";
inline constexpr std::string_view kAboutSuffix = ".about";
// Beside the shared file: the found file as "{name}.older-{revision}-{ms}", the newer history's
// copy as "{name}.kept-{revision}-{ms}".
inline constexpr std::string_view kOlderVaultSuffix = "older";
inline constexpr std::string_view kKeptVaultSuffix = "kept";

// Anyone who may write beside a shared vault can plant files there: what a listing reads and
// what a status sends stay bounded whatever lies there.
// A summary names a few jobs, each clipped; the count says how many there are. The station
// label a summary names is clipped as a job name.
inline constexpr std::size_t kJobNamesShown = 5;
inline constexpr std::size_t kKeptTextBytes = 80;
// A summary is a few hundred bytes; anything much larger was not written by this program.
inline constexpr std::uint64_t kMaxAboutBytes = 8u << 10;
// What one listing reads of summaries in all, the newest files first; the files past it are
// listed by their names alone.
inline constexpr std::uint64_t kAboutBytesPerListing = 128u << 10;
// A status names the newest few of the station's own entries; the storage dialog lists all.
inline constexpr std::size_t kKeptAsideInStatus = 5;

struct KeptAside {
    std::string kind;
    // Commits: the outbox suffix ("uncheckable", "too-large", "discarded").
    std::string reason;
    std::string path;
    // The machine label of the station that set it aside.
    std::string station;
    std::uint64_t made_at_ms = 0;
    std::uint64_t revision = 0;
    // A newer copy: the revision of the restored file found in its place.
    std::uint64_t found_revision = 0;
    std::uint64_t commits = 0;
    // Commits: what they carry; a newer copy: what it holds that the file it was found beside lacks.
    std::uint64_t customers = 0;
    std::uint64_t jobs = 0;
    std::uint64_t stock_changes = 0;
    std::vector<std::string> job_names;
    // A newer copy: the save that found the restore went onto the restored file.
    bool own_changes_applied = false;
    // Brought back onto the vault by an administrator; listed until deleted.
    std::uint64_t applied_at_ms = 0;

    friend bool operator==(const KeptAside&, const KeptAside&) = default;

    static constexpr std::string_view json_name = "KeptAside";
    static constexpr auto json_fields() {
        using S = KeptAside;
        return std::tuple{
            json::field("kind", &S::kind),
            json::field("reason", &S::reason, json::defaulted),
            json::field("path", &S::path),
            json::field("station", &S::station, json::defaulted),
            json::field("made_at_ms", &S::made_at_ms, json::defaulted),
            json::field("revision", &S::revision, json::defaulted),
            json::field("found_revision", &S::found_revision, json::defaulted),
            json::field("commits", &S::commits, json::defaulted),
            json::field("customers", &S::customers, json::defaulted),
            json::field("jobs", &S::jobs, json::defaulted),
            json::field("stock_changes", &S::stock_changes, json::defaulted),
            json::field("job_names", &S::job_names, json::defaulted),
            json::field("own_changes_applied", &S::own_changes_applied, json::defaulted),
            json::field("applied_at_ms", &S::applied_at_ms, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(KeptAside)
};

// What the commits of a set-aside outbox carry.
KeptAside about_commits(const kavdb::OfflineOutboxEnvelope& envelope);
// What `newer` holds that `found` lacks: customers and jobs by id (or a newer job), stock changes
// by their transaction.
KeptAside about_newer_copy(const kavdb::KavDbDocument& newer, const kavdb::KavDbDocument& found);

// Writes `about` beside `file`; a failure only costs the summary.
void write_about(const std::filesystem::path& file, KeptAside about, mode_t mode = 0600);

// Everything set aside for this station: outbox files of the data folder, copies beside the
// vault. Regular files only: a link or anything else at such a name is left out. Oldest first.
std::vector<KeptAside> list_kept_aside(const std::filesystem::path& data_dir, const std::filesystem::path& vault);

// What a status tells of `kept` (a listing, oldest first): the newest set-aside commits and
// copies that `machine_label` kept, at most kKeptAsideInStatus of them, oldest first. A copy
// another station kept, or one that names no station, is the storage dialog's alone.
std::vector<KeptAside> kept_aside_for_status(const std::vector<KeptAside>& kept, std::string_view machine_label);

// Removes one listed file and its summary; anything not in the list is refused.
Result<void> delete_kept_aside(const std::filesystem::path& data_dir, const std::filesystem::path& vault,
                               std::string_view path);

}  // namespace korva::storage
