#pragma once

// An advisory lock held on a small file, between the processes of one station or the stations
// that share a folder. The lock ends with its holder: a process that dies releases it.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace korva::platform {

enum class LockFailure {
    cannot_open,  // the lock file cannot be made or opened (a read-only share, say)
    timed_out,    // another holder kept it for the whole wait
};

struct LockError {
    LockFailure failure = LockFailure::cannot_open;
    std::string text;  // the system's error text
};

class FileLock {
public:
    // Takes the exclusive lock on `path` (created 0600 when missing, never through a link),
    // waiting at most `wait`.
    static std::expected<FileLock, LockError> acquire(const std::filesystem::path& path,
                                                      std::chrono::milliseconds wait);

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
