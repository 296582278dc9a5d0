/*
 * Finds set-aside files by the shape of their names, describes each from its summary file and
 * deletes one on request. A listing gathers the names first, puts the vault copies newest first,
 * spends one shared byte budget on summaries and returns the entries oldest first. The status
 * filter works on such a listing; deletion makes a fresh one and accepts only a path found in it.
 * Kind, reason and path come from the file's own name and place, whatever its summary says.
 */
#include "storage/kept_aside.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"
#include "storage/data_folder.hpp"
#include "storage/outbox.hpp"

namespace korva::storage {

KORVA_JSON_RECORD_DEFINE(KeptAside)

namespace {

namespace fs = std::filesystem;

// The count goes on after the names stop: seven jobs give jobs = 7 with the first five names.
void name_job(KeptAside& about, const std::string& name) {
    ++about.jobs;
    if (about.job_names.size() < kJobNamesShown) about.job_names.push_back(platform::clipped_utf8(name, kKeptTextBytes));
}

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one number: "12a", "-3", an empty text and a value past 64 bits all
    // give nothing.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "{base}.{tag}-{ms}" or "{base}.{tag}-{revision}-{ms}": the numbers after the tag.
std::optional<std::vector<std::uint64_t>> numbers_after(std::string_view name, std::string_view base,
                                                        std::string_view tag) {
    // For example "shop.kav.older-12-1700000000000" with base "shop.kav" and tag "older" gives
    // {12, 1700000000000}.
    const std::string head = fmt::format("{}.{}-", base, tag);
    if (!name.starts_with(head) || name.ends_with(kAboutSuffix)) return std::nullopt;
    std::vector<std::uint64_t> numbers;
    std::string_view rest = name.substr(head.size());
    while (!rest.empty()) {
        const auto dash = rest.find('-');
        auto value = number(rest.substr(0, dash));
        if (!value) return std::nullopt;
        numbers.push_back(*value);
        rest = dash == std::string_view::npos ? std::string_view() : rest.substr(dash + 1);
    }
    // Callers take the last number without checking, so an empty list must not get out.
    if (numbers.empty()) return std::nullopt;
    return numbers;
}

fs::path about_path(const fs::path& file) {
    fs::path about = file;
    // Appended to the full name, not put in place of an extension: "x.older-3-9" gets
    // "x.older-3-9.about", so two set-aside files cannot share a summary.
    about += kAboutSuffix;
    return about;
}

// What one listing may still read of summaries.
struct AboutBudget {
    std::uint64_t left = kAboutBytesPerListing;
};

// A file's summary, or none: missing, not ours, or left unread because the listing's budget is
// spent (then nothing is opened any more).
struct AboutRead {
    std::optional<KeptAside> about;
    bool unread = false;
};

AboutRead read_about(const fs::path& file, AboutBudget& budget) {
    if (budget.left == 0) return {.unread = true};
    // The limit is the smaller of two, so "too large" has two meanings. With 3 KiB left, a 5 KiB
    // summary ends the budget and counts as unread; a 9 KiB one is over the cap for a single
    // summary, so it counts as none and costs nothing.
    auto text = platform::read_file_within(about_path(file), std::min(kMaxAboutBytes, budget.left));
    if (!text) {
        const auto& too_large = text.error().too_large;
        if (!too_large || too_large->size > kMaxAboutBytes) return {};
        budget.left = 0;
        return {.unread = true};
    }
    // Charged before parsing, so text that turns out not to be a summary uses up budget too.
    budget.left -= text->size();
    auto about = json::read_whole_text<KeptAside>(*text);
    if (!about) return {};
    return {.about = std::move(*about)};
}

// A summary another program may have written: its texts as bounded as this program writes them.
void clip_about(KeptAside& about) {
    if (about.job_names.size() > kJobNamesShown) about.job_names.resize(kJobNamesShown);
    for (std::string& name : about.job_names) name = platform::clipped_utf8(name, kKeptTextBytes);
    about.station = platform::clipped_utf8(about.station, kKeptTextBytes);
}

constexpr std::string_view kCommitReasons[] = {kUncheckableOutboxSuffix, kTooLargeOutboxSuffix, kStockRefusedOutboxSuffix,
                                                kDiscardedOutboxSuffix};
constexpr std::string_view kCopyTags[] = {kOlderVaultSuffix, kKeptVaultSuffix};

// A file whose name says it was set aside: what its name tells.
struct KeptFile {
    fs::path file;
    std::string_view kind;
    std::string_view reason;
    std::vector<std::uint64_t> numbers;
};

// One listed file: its summary, made from the file itself where none was written (files set
// aside before summaries were kept).
KeptAside listed(const KeptFile& kept_file, AboutBudget& budget) {
    const auto& [file, kind, reason, numbers] = kept_file;
    KeptAside about;
    AboutRead read = read_about(file, budget);
    // A summary that names another kind than the file's name does is ignored.
    if (read.about && read.about->kind == kind) {
        about = std::move(*read.about);
        clip_about(about);
    } else if (kind == kKeptCommit && !read.unread) {
        auto envelope = read_outbox(file);
        if (envelope && *envelope) about = about_commits(**envelope);
        about.reason = std::string(reason);
        // Kept for the next listing. If the outbox could not be read, the summary is written
        // without a kind, so it fails the kind check next time and the file is tried again.
        write_about(file, about);
    }
    about.kind = std::string(kind);
    about.reason = std::string(reason);
    about.path = platform::path_text(file);
    // The last number is the time in both name forms; the first is a revision only where there are
    // two.
    if (about.made_at_ms == 0) about.made_at_ms = numbers.back();
    if (about.revision == 0 && numbers.size() > 1) about.revision = numbers.front();
    return about;
}

// The files of `folder` named as set aside. Their own status, not a link's target: a link can
// be neither read nor brought back, and a FIFO would hold the reader.
void find_kept_files(std::vector<KeptFile>& out, const fs::path& folder, std::string_view base, bool commits) {
    std::error_code error;
    // A folder that cannot be opened gives an empty range, so it adds no files.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        std::error_code ignored;
        if (!fs::is_regular_file(entry.symlink_status(ignored))) continue;
        const std::string name = entry.path().filename().string();
        if (commits) {
            for (std::string_view reason : kCommitReasons) {
                if (auto numbers = numbers_after(name, base, reason)) {
                    out.push_back({entry.path(), kKeptCommit, reason, std::move(*numbers)});
                }
            }
        } else {
            for (std::string_view tag : kCopyTags) {
                if (auto numbers = numbers_after(name, base, tag)) {
                    const std::string_view kind = tag == kKeptVaultSuffix ? kKeptNewerCopy : kKeptOlderCopy;
                    out.push_back({entry.path(), kind, {}, std::move(*numbers)});
                }
            }
        }
    }
}

}  // namespace

KeptAside about_commits(const kavdb::OfflineOutboxEnvelope& envelope) {
    KeptAside about;
    about.kind = std::string(kKeptCommit);
    about.revision = envelope.anchor_server_revision;
    about.commits = envelope.items.size();
    for (const kavdb::OfflineQueuedCommit& item : envelope.items) {
        // The time of the whole file is that of its latest queued commit.
        about.made_at_ms = std::max(about.made_at_ms, item.queued_at_ms);
        if (!item.delta) continue;
        const kavdb::StockTransactionDelta& delta = *item.delta;
        if (delta.new_job) name_job(about, delta.new_job->name);
        // A job created and updated by the same commit is named once.
        if (delta.updated_job && !(delta.new_job && delta.new_job->id == delta.updated_job->id)) {
            name_job(about, delta.updated_job->name);
        }
        const bool moves = !delta.deduct_plates.empty() || !delta.deduct_offcuts.empty() || !delta.added_offcuts.empty() ||
                           !delta.restore_plates.empty() || !delta.restore_offcuts.empty() || !delta.remove_offcuts.empty();
        // Counts commits that move stock, not pieces: one that deducts three plates and adds an
        // offcut adds 1.
        if (moves) ++about.stock_changes;
    }
    return about;
}

KeptAside about_newer_copy(const kavdb::KavDbDocument& newer, const kavdb::KavDbDocument& found) {
    KeptAside about;
    about.kind = std::string(kKeptNewerCopy);
    about.revision = newer.meta.revision;
    about.found_revision = found.meta.revision;
    // These sets hold views into the rows of `found`, which must not change while they are in use.
    std::unordered_set<std::string_view> customers;
    for (const auto& row : found.customers_table) customers.insert(row.id);
    for (const auto& row : newer.customers_table) about.customers += customers.contains(row.id) ? 0 : 1;
    std::unordered_map<std::string_view, std::string_view> jobs;
    for (const auto& row : found.jobs_table) jobs.emplace(row.id, row.version_stamp());
    for (const auto& row : newer.jobs_table) {
        auto it = jobs.find(row.id);
        // A job counts when `found` lacks it or holds a lower version stamp; equal stamps do not
        // count.
        if (it == jobs.end() || row.version_stamp() > it->second) name_job(about, row.name);
    }
    std::unordered_set<std::string_view> moves;
    for (const auto& row : found.stock_ledger_table) moves.insert(row.tx_id);
    for (const auto& row : newer.stock_ledger_table) about.stock_changes += moves.contains(row.tx_id) ? 0 : 1;
    return about;
}

void write_about(const fs::path& file, KeptAside about, mode_t mode) {
    // The path is set again from the file's place on each listing, so none is stored that could go
    // stale.
    about.path.clear();
    (void)platform::write_file_atomically(about_path(file), about.to_json(), mode);
}

std::vector<KeptAside> list_kept_aside(const fs::path& data_dir, const fs::path& vault) {
    std::vector<KeptFile> files;
    find_kept_files(files, data_dir, kOutboxFileName, true);
    // Marks where the copies begin, so that the sort below leaves the data folder's files in
    // front.
    const std::size_t own = files.size();
    if (!vault.empty()) find_kept_files(files, vault.parent_path(), vault.filename().string(), false);
    // The data folder's own files are read first, then the copies beside the vault newest first
    // by their names, so what is read within the budget is what a status is likeliest to tell.
    std::ranges::stable_sort(files.begin() + static_cast<std::ptrdiff_t>(own), files.end(), std::greater{},
                             [](const KeptFile& kept) { return kept.numbers.back(); });
    AboutBudget budget;
    std::vector<KeptAside> out;
    out.reserve(files.size());
    for (const KeptFile& file : files) out.push_back(listed(file, budget));
    // The reading order served the budget; callers get the entries by time.
    std::ranges::stable_sort(out, {}, &KeptAside::made_at_ms);
    return out;
}

std::vector<KeptAside> kept_aside_for_status(const std::vector<KeptAside>& kept, std::string_view machine_label) {
    std::vector<KeptAside> told;
    // Walks back from the newest and stops at the limit, then restores the order: own commits made
    // at 1 to 7 give 3 to 7.
    for (auto it = kept.rbegin(); it != kept.rend() && told.size() < kKeptAsideInStatus; ++it) {
        const bool own_copy = it->kind == kKeptNewerCopy && !it->station.empty() && it->station == machine_label;
        if (it->kind == kKeptCommit || own_copy) told.push_back(*it);
    }
    std::ranges::reverse(told);
    return told;
}

Result<void> delete_kept_aside(const fs::path& data_dir, const fs::path& vault, std::string_view path) {
    const auto kept = list_kept_aside(data_dir, vault);
    // The path must equal a listed one exactly, so a path elsewhere on the disk is refused before
    // anything is removed.
    const bool listed = std::ranges::any_of(kept, [&](const KeptAside& about) { return about.path == path; });
    if (!listed) return std::unexpected(fmt::format("Nothing set aside is kept at {}.", path));
    const fs::path file(path);
    std::error_code error;
    fs::remove(file, error);
    if (error) return std::unexpected(fmt::format("Cannot delete {}: {}", path, error.message()));
    // A failure here is ignored: a summary left alone is not listed, as its name ends in the
    // suffix that listings skip.
    fs::remove(about_path(file), error);
    return {};
}

}  // namespace korva::storage
