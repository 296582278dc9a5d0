/*
 * Writes, replaces and reads whole files through POSIX descriptors. A replacement creates and
 * locks a temporary file beside the target, fills it, flushes it if it must be durable, renames it
 * over the target and then syncs the folder. The lock ties writers to the cleanup of leftovers,
 * which deletes a file only after taking its lock, so replace_file closes its descriptor after the
 * rename and not before. Reads share one bounded loop that accepts only regular files.
 */
#include "platform/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "json/result.hpp"
#include "platform/text.hpp"

namespace korva::platform {
namespace {

// Bounds the search for a free name: a chosen "a" is tried as "a", then "a-1" up to "a-15", before
// EEXIST is reported.
constexpr int kTemporaryNameAttempts = 16;

// Nothing closes the descriptor or removes the file by itself: whoever receives this must close
// `fd` and rename or unlink `path`.
struct OpenedTemporary {
    int fd = -1;
    std::filesystem::path path;
};

// True when `fd` is still the file named `path`: its writer may have renamed it away meanwhile.
bool still_named(int fd, const std::filesystem::path& path) {
    // Device and inode together identify a file. lstat makes a link at the name compare as itself,
    // not as its target, and a failed call counts as no match, so the caller leaves the name
    // alone.
    struct stat opened{};
    struct stat named{};
    return fstat(fd, &opened) == 0 && lstat(path.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// Opens a fresh temporary file beside the target: the chosen name (then with "-N" after it), or
// ".korva-<random>.tmp". Never through an existing name; locked for as long as it is open.
std::expected<OpenedTemporary, ReplaceError> open_temporary(const std::filesystem::path& folder,
                                                             const std::string& chosen, mode_t mode,
                                                             bool exact_mode) {
    std::random_device random;
    int error = EEXIST;
    std::filesystem::path temporary;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        if (chosen.empty()) {
            // Two 32-bit draws form the high and low half; halves of 1 and 2 give
            // "0000000100000002".
            const std::uint64_t tag = (std::uint64_t{random()} << 32) | random();
            temporary = folder / fmt::format(".korva-{:016x}.tmp", tag);
        } else {
            temporary = folder / (attempt == 0 ? chosen : fmt::format("{}-{}", chosen, attempt));
        }
        // O_EXCL fails on anything already at the name, even a dangling link. O_CLOEXEC keeps the
        // descriptor, and the lock that lives with it, out of programs started meanwhile.
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            mode);
        if (fd < 0) {
            error = errno;
            // Only a taken name is worth another try; a missing folder or a denied permission
            // would fail for the next name too.
            if (error != EEXIST) break;
            continue;
        }
        // This may wait for a cleaner that locked the new file first. Errors other than an
        // interruption are ignored, so a file system without locks still works.
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Only a vanished name counts: some network shares number a file differently per call.
        struct stat named{};
        // A cleaner may have deleted the file between the open and the lock. Content written to it
        // would then have no name to rename, so the next name is tried.
        if (lstat(temporary.c_str(), &named) != 0 && errno == ENOENT) {
            close(fd);
            error = EEXIST;
            continue;
        }
        // The open applied the umask: with 022, a mode of 0660 became 0640, and this makes it 0660
        // again.
        if (exact_mode) set_file_access(fd, folder, mode);
        return OpenedTemporary{fd, std::move(temporary)};
    }
    return std::unexpected(ReplaceError{ReplaceStage::temporary, temporary, system_error_text(error)});
}

// A write may take fewer bytes than asked: if 4 of 10 are taken, the next round offers the last 6.
// On false, errno still holds the cause.
bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t n = write(fd, content.data(), content.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A bare name such as "a.txt" has an empty parent, which no system call accepts as a folder.
std::filesystem::path folder_of(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The content written and flushed to a new temporary file beside `path`, still open and locked;
// removed on failure.
std::expected<OpenedTemporary, ReplaceError> write_temporary(const std::filesystem::path& path,
                                                             const std::string& chosen, std::string_view content,
                                                             mode_t mode, bool durable = true,
                                                             bool exact_mode = false) {
    auto opened = open_temporary(folder_of(path), chosen, mode, exact_mode);
    if (!opened) return std::unexpected(opened.error());
    // The error comes in as an argument because close and unlink may overwrite errno.
    const auto fail = [&](int error) -> std::expected<OpenedTemporary, ReplaceError> {
        close(opened->fd);
        unlink(opened->path.c_str());
        return std::unexpected(ReplaceError{ReplaceStage::temporary, opened->path, system_error_text(error)});
    };
    if (!write_all(opened->fd, content)) return fail(errno);
    // Must come before any rename, or a crash could leave the new name on content that never
    // reached the disk.
    if (durable && fsync(opened->fd) != 0) return fail(errno);
    return std::move(*opened);
}

}  // namespace

void set_file_access(int fd, const std::filesystem::path& folder, mode_t mode) {
    if ((mode & S_IRWXG) != 0) {
        struct stat info{};
        // The uid -1 leaves the owner as it is. A refusal, usual for a process outside that group,
        // is ignored.
        if (stat(folder.c_str(), &info) == 0 && info.st_gid != getegid()) (void)fchown(fd, static_cast<uid_t>(-1), info.st_gid);
    }
    (void)fchmod(fd, mode);
}

mode_t shared_file_mode(const std::filesystem::path& folder) {
    struct stat info{};
    const std::filesystem::path shown = folder.empty() ? std::filesystem::path(".") : folder;
    // A folder of mode 0775 gives 0660 and one of 0755 gives 0600; a folder that cannot be
    // examined gets the narrower mode.
    if (stat(shown.c_str(), &info) == 0 && (info.st_mode & S_IWGRP) != 0) return kGroupSharedFileMode;
    return kOwnerOnlyFileMode;
}

void remove_abandoned_temporaries(const std::filesystem::path& folder, std::string_view prefix) {
    DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
    if (listing == nullptr) return;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        // An empty prefix matches every name, so callers need one that only temporary files carry.
        if (!name.starts_with(prefix)) continue;
        const std::filesystem::path candidate = folder / std::string(name);
        struct stat info{};
        // Checked before the open, so that links, FIFOs and devices are passed over.
        if (lstat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        // Read and write: a lock over a network share may need both.
        const int fd = open(candidate.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        // A writer holds its temporary file locked until it is renamed away.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(fd, candidate)) unlink(candidate.c_str());
        // Closing gives up the lock. A writer waiting for it in open_temporary then finds its name
        // gone and takes another.
        close(fd);
    }
    closedir(listing);
}

void sync_folder(const std::filesystem::path& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

Result<std::filesystem::path> write_temporary_beside(const std::filesystem::path& path,
                                                                        std::string_view content, mode_t mode) {
    auto temporary = write_temporary(path, {}, content, mode);
    if (!temporary) return std::unexpected(std::move(temporary.error().text));
    // Some file systems report a failed write only at close, so the file is not handed out after
    // an error here.
    if (close(temporary->fd) != 0) {
        const int error = errno;
        unlink(temporary->path.c_str());
        return std::unexpected(system_error_text(error));
    }
    return std::move(temporary->path);
}

std::expected<void, ReplaceError> replace_file(const FileReplacement& replacement) {
    auto temporary = write_temporary(replacement.path, replacement.temporary_name, replacement.content,
                                     replacement.mode, replacement.durable, replacement.exact_mode);
    if (!temporary) return std::unexpected(std::move(temporary.error()));
    // Renamed while still open and locked: a cleaner never takes it for a crash's leftover.
    // The content is flushed already, so the close has nothing left to report.
    const int renamed = rename(temporary->path.c_str(), replacement.path.c_str());
    // Saved at once, since the unlink and close below may change errno.
    const int rename_error = errno;
    if (renamed != 0) unlink(temporary->path.c_str());
    close(temporary->fd);
    if (renamed != 0) {
        return std::unexpected(ReplaceError{ReplaceStage::rename, temporary->path, system_error_text(rename_error)});
    }
    // Comes after the rename, because only then does the folder hold the new entry to flush.
    if (replacement.durable) sync_folder(folder_of(replacement.path));
    return {};
}

Result<void> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content, mode_t mode) {
    // The other fields keep their defaults: a random temporary name, flushed to disk, and a mode
    // subject to the umask.
    auto replaced = replace_file({.path = path, .content = content, .mode = mode});
    if (!replaced) return std::unexpected(std::move(replaced.error().text));
    return {};
}

Result<void> write_file_in_place(const std::filesystem::path& path,
                                                     std::string_view content, mode_t mode) {
    // No truncation before the new content is there: a kill mid-write leaves the old length.
    const std::size_t length = content.size();
    // The first open does not create, so `mode` affects only a file made below. O_NONBLOCK makes a
    // FIFO without a reader fail instead of waiting.
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // With O_EXCL, a file that appeared since the first open gives an error and is not
        // overwritten.
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, mode);
    }
    if (fd < 0) return std::unexpected(system_error_text(errno));
    const auto fail = [&](int error) -> Result<void> {
        close(fd);
        return std::unexpected(system_error_text(error));
    };
    struct stat info{};
    if (fstat(fd, &info) != 0) return fail(errno);
    if (!S_ISREG(info.st_mode)) return fail(EINVAL);
    // `at` and `content` advance together, so a short write continues at the matching offset.
    for (off_t at = 0; !content.empty();) {
        const ssize_t n = pwrite(fd, content.data(), content.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        content.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    // Drops the tail of a longer old file: 60 new bytes over 100 old ones leave 40 to cut.
    if (ftruncate(fd, static_cast<off_t>(length)) != 0 || fsync(fd) != 0) return fail(errno);
    // `fail` is not used here because it would close the descriptor a second time.
    if (close(fd) != 0) return std::unexpected(system_error_text(errno));
    return {};
}

namespace {

std::expected<std::string, BoundedReadError> read_regular_file(const std::filesystem::path& path, FollowLink follow,
                                                                std::uint64_t max_bytes) {
    const auto fail = [](std::string text) { return std::unexpected(BoundedReadError{.text = std::move(text)}); };
    // Never blocks in the open (a FIFO another account put there).
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (follow == FollowLink::no ? O_NOFOLLOW : 0));
    // O_NOFOLLOW makes the open fail with ELOOP when the last part of the path is a link.
    if (fd < 0 && errno == ELOOP) return fail(std::string(kSymbolicLinkText));
    if (fd < 0) return fail(system_error_text(errno));
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return fail(std::string(kNotRegularFileText));
    }
    // Closes the descriptor, so its result must be returned at once.
    const auto too_large = [&](std::uint64_t size) {
        close(fd);
        return std::unexpected(BoundedReadError{.text = "too large", .too_large = FileTooLarge{.size = size}});
    };
    if (static_cast<std::uint64_t>(info.st_size) > max_bytes) return too_large(static_cast<std::uint64_t>(info.st_size));
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            close(fd);
            return fail(system_error_text(error));
        }
        if (n == 0) break;
        // The size from fstat may be outdated, so the sum is checked before appending. With a
        // bound of 100 and 90 bytes held, a read of 20 is refused and reported as 110, the amount
        // seen so far.
        if (content.size() + static_cast<std::size_t>(n) > max_bytes) return too_large(content.size() + static_cast<std::size_t>(n));
        content.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return content;
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path, FollowLink follow) {
    // The largest bound there is, so size never refuses a file here.
    auto content = read_regular_file(path, follow, UINT64_MAX);
    if (!content) return std::unexpected(std::move(content.error().text));
    return std::move(*content);
}

std::expected<std::string, BoundedReadError> read_file_within(const std::filesystem::path& path,
                                                               std::uint64_t max_bytes) {
    return read_regular_file(path, FollowLink::no, max_bytes);
}

}  // namespace korva::platform
