#pragma once

// An advisory lock held on a small file, between the processes of one station or the stations
// that share a folder. The lock ends with its holder: a process that dies releases it.

#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace korva::platform {

enum class LockFailure {
    cannot_create,  // there is no lock file and none can be made (a read-only share, say)
    cannot_open,    // the lock file is there but cannot be opened (another account's, a link)
    timed_out,      // another holder kept it for the whole wait
};

struct LockError {
    LockFailure failure = LockFailure::cannot_open;
    std::string text;  // the system's error text
    int error = 0;     // its errno, when it has one
};

class FileLock {
public:
    // Takes the exclusive lock on `path` (created with `mode` exactly when missing, never through
    // a link, and only a regular file), waiting at most `wait`.
    static std::expected<FileLock, LockError> acquire(const std::filesystem::path& path,
                                                      std::chrono::milliseconds wait, mode_t mode = 0600);

    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace korva::platform
