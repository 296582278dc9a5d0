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

struct OpenedTemporary {
    int fd = -1;
    std::filesystem::path path;
};

// Opens a fresh temporary file beside the target: the chosen name (then with "-N" after it), or
// ".korva-<random>.tmp". Never through an existing name.
std::expected<OpenedTemporary, ReplaceError> open_temporary(const std::filesystem::path& folder,
                                                             const std::string& chosen, mode_t mode) {
    std::random_device random;
    int error = EEXIST;
    std::filesystem::path temporary;
    for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
        if (chosen.empty()) {
            const std::uint64_t tag = (std::uint64_t{random()} << 32) | random();
            temporary = folder / fmt::format(".korva-{:016x}.tmp", tag);
        } else {
            temporary = folder / (attempt == 0 ? chosen : fmt::format("{}-{}", chosen, attempt));
        }
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            mode);
        if (fd >= 0) return OpenedTemporary{fd, std::move(temporary)};
        error = errno;
        if (error != EEXIST) break;
    }
    return std::unexpected(ReplaceError{ReplaceStage::temporary, temporary, system_error_text(error)});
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

std::filesystem::path folder_of(const std::filesystem::path& path) {
    std::filesystem::path folder = path.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The content written and flushed to a new temporary file beside `path`; removed on failure.
std::expected<std::filesystem::path, ReplaceError> write_temporary(const std::filesystem::path& path,
                                                                   const std::string& chosen,
                                                                   std::string_view content, mode_t mode,
                                                                   bool durable = true) {
    auto opened = open_temporary(folder_of(path), chosen, mode);
    if (!opened) return std::unexpected(opened.error());
    int fd = opened->fd;
    std::filesystem::path temporary = std::move(opened->path);
    const auto fail = [&](int error) -> std::expected<std::filesystem::path, ReplaceError> {
        if (fd >= 0) close(fd);
        unlink(temporary.c_str());
        return std::unexpected(ReplaceError{ReplaceStage::temporary, temporary, system_error_text(error)});
    };
    if (!write_all(fd, content)) return fail(errno);
    if (durable && fsync(fd) != 0) return fail(errno);
    const int closed = close(fd);
    fd = -1;
    if (closed != 0) return fail(errno);
    return temporary;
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
    auto temporary = write_temporary(path, {}, content, mode);
    if (!temporary) return std::unexpected(std::move(temporary.error().text));
    return std::move(*temporary);
}

std::expected<void, ReplaceError> replace_file(const FileReplacement& replacement) {
    auto temporary = write_temporary(replacement.path, replacement.temporary_name, replacement.content,
                                     replacement.mode, replacement.durable);
    if (!temporary) return std::unexpected(std::move(temporary.error()));
    if (rename(temporary->c_str(), replacement.path.c_str()) != 0) {
        const int error = errno;
        unlink(temporary->c_str());
        return std::unexpected(ReplaceError{ReplaceStage::rename, *temporary, system_error_text(error)});
    }
    if (replacement.durable) sync_folder(folder_of(replacement.path));
    return {};
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content, mode_t mode) {
    auto replaced = replace_file({.path = path, .content = content, .mode = mode});
    if (!replaced) return std::unexpected(std::move(replaced.error().text));
    return {};
}

std::expected<void, std::string> write_file_in_place(const std::filesystem::path& path,
                                                     std::string_view content, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    if (!write_all(fd, content) || fsync(fd) != 0) {
        const int error = errno;
        close(fd);
        return std::unexpected(system_error_text(error));
    }
    if (close(fd) != 0) return std::unexpected(system_error_text(errno));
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
