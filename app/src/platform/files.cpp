#include "platform/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>

#include <fmt/format.h>

#include "platform/text.hpp"

namespace korva::platform {
namespace {

constexpr int kTemporaryNameAttempts = 16;

// Opens a fresh ".korva-<random>.tmp" beside the target.
std::expected<std::pair<int, std::filesystem::path>, std::string> open_temporary(
    const std::filesystem::path& folder, mode_t mode) {
    std::random_device random;
    int error = EEXIST;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        const std::uint64_t tag = (std::uint64_t{random()} << 32) | random();
        std::filesystem::path temporary = folder / fmt::format(".korva-{:016x}.tmp", tag);
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            mode);
        if (fd >= 0) return std::pair{fd, std::move(temporary)};
        error = errno;
        if (error != EEXIST) break;
    }
    return std::unexpected(system_error_text(error));
}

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

}  // namespace

void sync_folder(const std::filesystem::path& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)fsync(fd);
    close(fd);
}

std::expected<std::filesystem::path, std::string> write_temporary_beside(const std::filesystem::path& path,
                                                                        std::string_view content, mode_t mode) {
    std::filesystem::path folder = path.parent_path();
    if (folder.empty()) folder = ".";
    auto opened = open_temporary(folder, mode);
    if (!opened) return std::unexpected(opened.error());
    auto [fd, temporary] = std::move(*opened);
    const auto fail = [&](int error) -> std::expected<std::filesystem::path, std::string> {
        if (fd >= 0) close(fd);
        unlink(temporary.c_str());
        return std::unexpected(system_error_text(error));
    };
    if (!write_all(fd, content)) return fail(errno);
    if (fsync(fd) != 0) return fail(errno);
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    return std::move(temporary);
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content, mode_t mode) {
    auto temporary = write_temporary_beside(path, content, mode);
    if (!temporary) return std::unexpected(temporary.error());
    if (rename(temporary->c_str(), path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary->c_str());
        return std::unexpected(system_error_text(error));
    }
    std::filesystem::path folder = path.parent_path();
    sync_folder(folder.empty() ? std::filesystem::path(".") : folder);
    return {};
}

std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    struct stat info{};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return std::unexpected(std::string("not a regular file"));
    }
    std::string content;
    char buffer[65536];
    while (true) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            close(fd);
            return std::unexpected(system_error_text(error));
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return content;
}

}  // namespace korva::platform
