#include "storage/kept_aside.hpp"

#include <algorithm>
#include <charconv>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "storage/data_folder.hpp"
#include "storage/outbox.hpp"

namespace korva::storage {

KORVA_JSON_RECORD_DEFINE(KeptAside)

namespace {

namespace fs = std::filesystem;

// A summary names a few jobs; the count says how many there are.
constexpr std::size_t kJobNamesShown = 5;
// A summary is a few hundred bytes; anything much larger was not written by this program.
constexpr std::uint64_t kMaxAboutBytes = 64u << 10;

void name_job(KeptAside& about, const std::string& name) {
    ++about.jobs;
    if (about.job_names.size() < kJobNamesShown) about.job_names.push_back(name);
}

std::optional<std::uint64_t> number(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// "{base}.{tag}-{ms}" or "{base}.{tag}-{revision}-{ms}": the numbers after the tag.
std::optional<std::vector<std::uint64_t>> numbers_after(std::string_view name, std::string_view base,
                                                        std::string_view tag) {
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
    if (numbers.empty()) return std::nullopt;
    return numbers;
}

fs::path about_path(const fs::path& file) {
    fs::path about = file;
    about += kAboutSuffix;
    return about;
}

std::optional<KeptAside> read_about(const fs::path& file) {
    std::error_code error;
    const auto size = fs::file_size(about_path(file), error);
    if (error || size > kMaxAboutBytes) return std::nullopt;
    auto text = platform::read_whole_file(about_path(file));
    if (!text) return std::nullopt;
    auto about = json::read_whole_text<KeptAside>(*text);
    if (!about) return std::nullopt;
    return std::move(*about);
}

constexpr std::string_view kCommitReasons[] = {kUncheckableOutboxSuffix, kTooLargeOutboxSuffix, kStockRefusedOutboxSuffix,
                                                kDiscardedOutboxSuffix};
constexpr std::string_view kCopyTags[] = {kOlderVaultSuffix, kKeptVaultSuffix};

// One listed file: its summary, made from the file itself where none was written (files set
// aside before summaries were kept).
std::optional<KeptAside> listed(const fs::path& file, std::string_view kind, std::string_view reason,
                                const std::vector<std::uint64_t>& numbers) {
    KeptAside about;
    if (auto kept = read_about(file); kept && kept->kind == kind) {
        about = std::move(*kept);
    } else if (kind == kKeptCommit) {
        auto envelope = read_outbox(file);
        if (envelope && *envelope) about = about_commits(**envelope);
        about.reason = std::string(reason);
        write_about(file, about);
    } else {
        about.kind = std::string(kind);
    }
    about.kind = std::string(kind);
    about.path = platform::path_text(file);
    if (about.made_at_ms == 0) about.made_at_ms = numbers.back();
    if (about.revision == 0 && numbers.size() > 1) about.revision = numbers.front();
    return about;
}

void list_folder(std::vector<KeptAside>& out, const fs::path& folder, std::string_view base, bool commits) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file(error)) continue;
        if (commits) {
            for (std::string_view reason : kCommitReasons) {
                if (auto numbers = numbers_after(name, base, reason)) {
                    if (auto about = listed(entry.path(), kKeptCommit, reason, *numbers)) out.push_back(std::move(*about));
                }
            }
        } else {
            for (std::string_view tag : kCopyTags) {
                if (auto numbers = numbers_after(name, base, tag)) {
                    const std::string_view kind = tag == kKeptVaultSuffix ? kKeptNewerCopy : kKeptOlderCopy;
                    if (auto about = listed(entry.path(), kind, {}, *numbers)) out.push_back(std::move(*about));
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
        about.made_at_ms = std::max(about.made_at_ms, item.queued_at_ms);
        if (!item.delta) continue;
        const kavdb::StockTransactionDelta& delta = *item.delta;
        if (delta.new_job) name_job(about, delta.new_job->name);
        if (delta.updated_job && !(delta.new_job && delta.new_job->id == delta.updated_job->id)) {
            name_job(about, delta.updated_job->name);
        }
        const bool moves = !delta.deduct_plates.empty() || !delta.deduct_offcuts.empty() || !delta.added_offcuts.empty() ||
                           !delta.restore_plates.empty() || !delta.restore_offcuts.empty() || !delta.remove_offcuts.empty();
        if (moves) ++about.stock_changes;
    }
    return about;
}

KeptAside about_newer_copy(const kavdb::KavDbDocument& newer, const kavdb::KavDbDocument& found) {
    KeptAside about;
    about.kind = std::string(kKeptNewerCopy);
    about.revision = newer.meta.revision;
    about.found_revision = found.meta.revision;
    std::unordered_set<std::string_view> customers;
    for (const auto& row : found.customers_table) customers.insert(row.id);
    for (const auto& row : newer.customers_table) about.customers += customers.contains(row.id) ? 0 : 1;
    std::unordered_map<std::string_view, std::string_view> jobs;
    for (const auto& row : found.jobs_table) jobs.emplace(row.id, row.version_stamp());
    for (const auto& row : newer.jobs_table) {
        auto it = jobs.find(row.id);
        if (it == jobs.end() || row.version_stamp() > it->second) name_job(about, row.name);
    }
    std::unordered_set<std::string_view> moves;
    for (const auto& row : found.stock_ledger_table) moves.insert(row.tx_id);
    for (const auto& row : newer.stock_ledger_table) about.stock_changes += moves.contains(row.tx_id) ? 0 : 1;
    return about;
}

void write_about(const fs::path& file, KeptAside about, mode_t mode) {
    about.path.clear();
    (void)platform::write_file_atomically(about_path(file), about.to_json(), mode);
}

std::vector<KeptAside> list_kept_aside(const fs::path& data_dir, const fs::path& vault) {
    std::vector<KeptAside> out;
    list_folder(out, data_dir, kOutboxFileName, true);
    if (!vault.empty()) list_folder(out, vault.parent_path(), vault.filename().string(), false);
    std::ranges::stable_sort(out, {}, &KeptAside::made_at_ms);
    return out;
}

Result<void> delete_kept_aside(const fs::path& data_dir, const fs::path& vault, std::string_view path) {
    const auto kept = list_kept_aside(data_dir, vault);
    const bool listed = std::ranges::any_of(kept, [&](const KeptAside& about) { return about.path == path; });
    if (!listed) return std::unexpected(fmt::format("Nothing set aside is kept at {}.", path));
    const fs::path file(path);
    std::error_code error;
    fs::remove(file, error);
    if (error) return std::unexpected(fmt::format("Cannot delete {}: {}", path, error.message()));
    fs::remove(about_path(file), error);
    return {};
}

}  // namespace korva::storage
