#include "storage/merge_bases.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "storage/data_folder.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {

namespace {

namespace fs = std::filesystem;

fs::path base_path(const fs::path& data_dir, std::uint64_t revision) {
    return data_dir / kMergeBasesFolderName / (std::to_string(revision) + ".kavdb");
}

std::optional<std::uint64_t> revision_of(const fs::path& file) {
    if (file.extension() != ".kavdb") return std::nullopt;
    const std::string stem = file.stem().string();
    std::uint64_t revision = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), revision);
    if (error != std::errc() || end != stem.data() + stem.size() || stem.empty()) return std::nullopt;
    return revision;
}

// The newest writes stay: a share restored from an older copy starts lower revisions anew.
void drop_oldest(const fs::path& folder) {
    std::vector<std::pair<fs::file_time_type, fs::path>> kept;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        if (!revision_of(entry.path()) || !entry.is_regular_file(error)) continue;
        kept.emplace_back(entry.last_write_time(error), entry.path());
    }
    if (kept.size() <= kMergeBasesKept) return;
    std::sort(kept.begin(), kept.end());
    for (std::size_t i = 0; i + kMergeBasesKept < kept.size(); ++i) fs::remove(kept[i].second, error);
}

}  // namespace

void keep_merge_base(const fs::path& data_dir, const kavdb::KavDbDocument& document, kavdb::ByteView sealed) {
    const fs::path target = base_path(data_dir, document.meta.revision);
    if (!platform::create_folders(target.parent_path(), kDataFolderMode)) return;
    if (!write_file_atomic(target, sealed)) return;
    drop_oldest(target.parent_path());
}

void keep_merge_base(const fs::path& data_dir, const kavdb::KavDbDocument& document) {
    auto sealed = seal_document(document);
    if (sealed) keep_merge_base(data_dir, document, *sealed);
}

std::optional<kavdb::KavDbDocument> find_merge_base(const fs::path& data_dir, std::string_view db_id,
                                                    std::uint64_t revision) {
    auto read = read_vault_file(base_path(data_dir, revision));
    if (!read || !*read || (*read)->meta.db_id != db_id || (*read)->meta.revision != revision) return std::nullopt;
    return std::move(**read);
}

}  // namespace korva::storage
