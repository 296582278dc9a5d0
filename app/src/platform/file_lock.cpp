#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/text.hpp"

namespace korva::platform {
namespace {

// Short enough that a waiter follows a quick holder closely, long enough not to spin.
constexpr std::chrono::milliseconds kRetryPause{5};

}  // namespace

std::expected<FileLock, LockError> FileLock::acquire(const std::filesystem::path& path,
                                                     std::chrono::milliseconds wait) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(LockError{LockFailure::cannot_open, system_error_text(errno)});
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            close(fd);
            return std::unexpected(LockError{LockFailure::cannot_open, system_error_text(error)});
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            return std::unexpected(LockError{LockFailure::timed_out, system_error_text(EWOULDBLOCK)});
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing the last descriptor releases the lock
}

}  // namespace korva::platform
