/*
 * Keeps a small folder of sealed documents, one file per revision and write id, and finds them
 * again as merge bases. Keeping writes the file first and then prunes the folder by file time.
 * Finding rebuilds the same file name, reads the file and compares the metadata inside with what
 * was asked for. Names are thus the only index, and base_path must build them alike for both
 * sides.
 */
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

// "{revision}-{write id}.kavdb"; "{revision}.kavdb" for a document written before writes had ids.
fs::path base_path(const fs::path& data_dir, std::uint64_t revision, std::string_view write_id) {
    // Revision 12 with id "ab3f" gives "12-ab3f.kavdb"; without an id it gives "12.kavdb".
    std::string name = std::to_string(revision);
    if (!write_id.empty()) name += "-" + std::string(write_id);
    return data_dir / kMergeBasesFolderName / (name + ".kavdb");
}

// An empty id passes, which lets documents without one through. Limiting the rest to digits and a
// to f keeps separators and dots out of the file name.
bool plain_write_id(std::string_view id) {
    return id.size() <= kavdb::kMaxWriteIdBytes &&
           std::ranges::all_of(id, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The whole part before the first dash must be a number: "12-ab3f.kavdb" gives 12, while
// "12x.kavdb", "-ab.kavdb" and a number too large for 64 bits give nothing. This keeps foreign
// files out of the pruning.
std::optional<std::uint64_t> revision_of(const fs::path& file) {
    if (file.extension() != ".kavdb") return std::nullopt;
    const std::string stem = file.stem().string();
    const std::string_view digits = std::string_view(stem).substr(0, stem.find('-'));
    std::uint64_t revision = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), revision);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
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
    // Sorted oldest first, with the path deciding between equal times. Of 10 files, indexes 0 and
    // 1 go and 8 stay.
    for (std::size_t i = 0; i + kMergeBasesKept < kept.size(); ++i) fs::remove(kept[i].second, error);
}

}  // namespace

void keep_merge_base(const fs::path& data_dir, const kavdb::KavDbDocument& document, kavdb::ByteView sealed) {
    // An id no station makes never becomes part of a path.
    if (!plain_write_id(document.meta.write_id)) return;
    const fs::path target = base_path(data_dir, document.meta.revision, document.meta.write_id);
    if (!platform::create_folders(target.parent_path(), kDataFolderMode)) return;
    if (!write_file_atomic(target, sealed)) return;
    // Pruning comes after a successful write, so a failed one costs no older base.
    drop_oldest(target.parent_path());
}

void keep_merge_base(const fs::path& data_dir, const kavdb::KavDbDocument& document) {
    auto sealed = seal_document(document);
    if (sealed) keep_merge_base(data_dir, document, *sealed);
}

std::optional<kavdb::KavDbDocument> find_merge_base(const fs::path& data_dir, std::string_view db_id,
                                                    std::uint64_t revision, std::string_view write_id) {
    if (!plain_write_id(write_id)) return std::nullopt;
    auto read = read_vault_file(base_path(data_dir, revision, write_id));
    if (!read || !*read) return std::nullopt;
    const kavdb::KavDbMeta& meta = (*read)->meta;
    // The file name does not carry the workspace id, so a file of the right name can still belong
    // to another workspace.
    if (meta.db_id != db_id || meta.revision != revision || meta.write_id != write_id) return std::nullopt;
    return std::move(**read);
}

std::optional<kavdb::KavDbDocument> find_merge_base_in(const fs::path& data_dir, const kavdb::KavDbMeta& latest,
                                                       std::uint64_t revision) {
    if (latest.write_id.empty()) return find_merge_base(data_dir, latest.db_id, revision, {});
    if (revision == latest.revision) return find_merge_base(data_dir, latest.db_id, revision, latest.write_id);
    // The name needs both revision and id to match, so trying each earlier id is enough: revision
    // 12 with ids "a1" and "b2" tries "12-a1" and then "12-b2".
    for (const std::string& id : latest.prior_write_ids) {
        if (auto found = find_merge_base(data_dir, latest.db_id, revision, id)) return found;
    }
    return std::nullopt;
}

}  // namespace korva::storage
