/*
 * Remembers, for each noted path, the file's state and the meta last read from it, so that looking
 * at an unchanged file costs one stat call; a mutex guards the map.
 */
#include "storage/vault_glance.hpp"

#include <sys/stat.h>

namespace korva::storage {

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
    struct stat info{};
    // stat follows links; a folder or device gives no stamp, just like a missing file.
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    constexpr std::int64_t kNs = 1'000'000'000;
    return FileStamp{.device = info.st_dev,
                     .inode = info.st_ino,
                     .size = static_cast<std::uint64_t>(info.st_size),
                     .modified_ns = info.st_mtim.tv_sec * kNs + info.st_mtim.tv_nsec,
                     .changed_ns = info.st_ctim.tv_sec * kNs + info.st_ctim.tv_nsec};
}

std::optional<kavdb::KavDbMeta> VaultGlances::unchanged(const std::filesystem::path& path) const {
    auto now = stamp_of(path);
    if (!now) return std::nullopt;
    std::lock_guard guard(lock_);
    // `note` normalizes the same way, so "a/./b" and "a/b" share one entry.
    auto found = seen_.find(path.lexically_normal());
    if (found == seen_.end() || found->second.first != *now) return std::nullopt;
    return found->second.second;
}

void VaultGlances::note(const std::filesystem::path& path, const FileStamp& stamp, const kavdb::KavDbMeta& meta) {
    std::lock_guard guard(lock_);
    seen_.insert_or_assign(path.lexically_normal(), std::pair{stamp, meta});
}

}  // namespace korva::storage
