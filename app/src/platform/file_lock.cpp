/*
 * Takes an exclusive flock on a file, creating the file if needed, and ties the lock to a
 * descriptor that FileLock owns. Acquiring first settles which file is open and then polls for the
 * lock until a deadline. Failures come back as a LockError, with the descriptor closed; on success
 * it passes to the FileLock, whose destructor releases it.
 */
#include "platform/file_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/files.hpp"
#include "platform/text.hpp"

namespace korva::platform {
namespace {

// Short enough that a waiter follows a quick holder closely, long enough not to spin.
constexpr std::chrono::milliseconds kRetryPause{5};

}  // namespace

std::expected<FileLock, LockError> FileLock::acquire(const std::filesystem::path& path,
                                                     std::chrono::milliseconds wait, mode_t mode) {
    // O_EXCL shows whether this call made the file, so the access mode is set only on a new file
    // and an existing one keeps its own.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) {
        // Whatever the umask: the other accounts of a group folder must open it too.
        set_file_access(fd, path.parent_path(), mode);
    } else if (errno == EEXIST) {
        fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            const int error = errno;
            return std::unexpected(LockError{LockFailure::cannot_open,
                                             error == ELOOP ? std::string(kSymbolicLinkText) : system_error_text(error), error});
        }
        struct stat info{};
        // The check is made on the open descriptor and not the path, so it concerns the very file
        // that will be locked. The error number is 0 because no system call need have failed.
        if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            close(fd);
            return std::unexpected(LockError{LockFailure::cannot_open, std::string(kNotRegularFileText), 0});
        }
    } else {
        const int error = errno;
        return std::unexpected(LockError{LockFailure::cannot_create, system_error_text(error), error});
    }
    // The steady clock keeps the wait right when the wall clock is changed.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
        const int error = errno;
        // A lock held elsewhere and an interrupted call are both worth another try; other errors
        // would not pass with waiting.
        if (error != EWOULDBLOCK && error != EINTR) {
            close(fd);
            return std::unexpected(LockError{LockFailure::cannot_open, system_error_text(error), error});
        }
        // Tested after an attempt, so even a wait of zero tries the lock once.
        if (std::chrono::steady_clock::now() >= deadline) {
            close(fd);
            return std::unexpected(LockError{LockFailure::timed_out, system_error_text(EWOULDBLOCK), EWOULDBLOCK});
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // Assigning over a held lock releases that lock first; the source is then set to -1 so
        // that its destructor does not close the descriptor taken over.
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
