#pragma once

// What a station last read of a vault file, by the file's state on disk (device, inode, size,
// modification and change times): a poll reads and unseals the file only once it changed. The
// change time moves with every write or rename and no one can set it back, so a restored copy
// put in place with its old modification time is read too.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>

#include "kavdb/document.hpp"

namespace korva::storage {

struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;

    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Nothing when the file cannot be looked at.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

class VaultGlances {
public:
    // The meta of the document last read from `path`, when the file is still as it was then.
    std::optional<kavdb::KavDbMeta> unchanged(const std::filesystem::path& path) const;
    // `stamp` taken before the read, so that a write during the read makes the next look read again.
    void note(const std::filesystem::path& path, const FileStamp& stamp, const kavdb::KavDbMeta& meta);

private:
    mutable std::mutex lock_;
    std::map<std::filesystem::path, std::pair<FileStamp, kavdb::KavDbMeta>> seen_;
};

}  // namespace korva::storage
