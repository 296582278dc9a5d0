/*
 * Takes the new program out of an update package and swaps it for the installed one. A gzip
 * package is unpacked in memory and searched as a tar archive, anything else is taken as the
 * program itself, and both results must start as an ELF file. The bytes are then written to a
 * staging folder beside the installed program and renamed over it, so the installed path holds
 * either the old file or the complete new one. A successful staging leaves a folder behind that
 * the caller must pass on to the rename or discard. A separate lookup tells whether a system
 * package lists the installed path.
 */
#include "updater/package_install.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "json/result.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"

namespace korva::updater {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kTarBlock = 512;
// The literal is split because a hex escape takes every hex digit that follows, and the E would
// become part of it.
constexpr std::string_view kElfMagic = "\x7f" "ELF";
constexpr mode_t kDefaultProgramMode = 0755;

bool is_gzip(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= 2 && bytes[0] == 0x1f && bytes[1] == 0x8b;
}

bool is_program(std::string_view bytes) { return bytes.starts_with(kElfMagic); }

Result<std::string> gunzip(std::span<const std::uint8_t> bytes) {
    z_stream stream{};
    // 16 + window bits: a gzip wrapper, not zlib's own.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::unexpected(std::string("zlib is not available"));
    std::string out;
    char buffer[64 * 1024];
    // zlib declares its input pointer non-const but does not write through it.
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END) {
            inflateEnd(&stream);
            return std::unexpected(std::string("the update package is not a readable tar.gz archive"));
        }
        out.append(buffer, sizeof buffer - stream.avail_out);
        // Checked after each 64 KiB piece, so a small package that unpacks to a huge one is
        // stopped at most one buffer past the limit.
        if (out.size() > kMaxUnpackedBytes) {
            inflateEnd(&stream);
            return std::unexpected(std::string("the update package unpacks to more than its limit"));
        }
        // Room left in the buffer with no input left means inflate has nothing more to give, yet
        // the end of the stream was not seen. A full buffer is different: output may still be
        // pending, so the loop goes round again.
        if (result == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            inflateEnd(&stream);
            return std::unexpected(std::string("the update package's archive is cut short"));
        }
    }
    inflateEnd(&stream);
    return out;
}

// A tar number: octal digits (space or NUL ended), or GNU base-256 when the top bit is set.
std::optional<std::uint64_t> tar_number(std::string_view field) {
    if (!field.empty() && (static_cast<unsigned char>(field[0]) & 0x80) != 0) {
        std::uint64_t value = static_cast<unsigned char>(field[0]) & 0x7f;
        for (std::size_t i = 1; i < field.size(); ++i) {
            // Another shift by eight would push set bits out of the top, so the number is refused
            // rather than cut.
            if (value >> 56 != 0) return std::nullopt;
            value = value << 8 | static_cast<unsigned char>(field[i]);
        }
        return value;
    }
    std::uint64_t value = 0;
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    // "00000001750" reads as 1000. Reading stops at the first character that is not an octal
    // digit, and a field without digits counts as 0.
    for (; i < field.size() && field[i] >= '0' && field[i] <= '7'; ++i) {
        if (value >> 60 != 0) return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(field[i] - '0');
    }
    return value;
}

// A field filled to its last byte has no NUL; find then answers npos and the whole field is kept.
std::string_view c_string(std::string_view field) { return field.substr(0, field.find('\0')); }

std::string_view last_part(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Walks the archive header by header and copies out the one regular file whose last path part
// matches, so "korva-1/bin/korva" is found as "korva". Offsets are checked against the archive's
// size before any content is viewed.
Result<std::string> program_from_tar(std::string_view tar, std::string_view program_name) {
    const auto broken = [] { return std::unexpected(std::string("the update package's archive is damaged")); };
    std::optional<std::string> long_name;
    std::optional<std::string> found;
    for (std::size_t pos = 0; pos + kTarBlock <= tar.size();) {
        const std::string_view header = tar.substr(pos, kTarBlock);
        if (header.find_first_not_of('\0') == std::string_view::npos) break;  // the end blocks
        const auto size = tar_number(header.substr(124, 12));
        // Refusing sizes beyond the archive here also keeps the rounding and the additions below
        // from overflowing.
        if (!size || *size > tar.size()) return broken();
        // Links, folders and other special entries are stepped over even when their name matches.
        const char type = header[156];
        const std::size_t data = pos + kTarBlock;
        // Content is filled up to whole blocks: 1000 bytes take (1000 + 511) / 512 * 512 = 1024.
        const std::uint64_t padded = (*size + kTarBlock - 1) / kTarBlock * kTarBlock;
        if (data + *size > tar.size()) return broken();
        const std::string_view content = tar.substr(data, *size);
        std::string name;
        // A name too long for the header comes as the content of an 'L' entry before the file it
        // belongs to. It is used for the next header and then cleared, so it cannot stick to later
        // entries.
        if (long_name) {
            name = std::move(*long_name);
            long_name.reset();
        } else {
            const std::string_view prefix = c_string(header.substr(345, 155));
            name = header.substr(257, 5) == "ustar" && !prefix.empty()
                       ? fmt::format("{}/{}", prefix, c_string(header.substr(0, 100)))
                       : std::string(c_string(header.substr(0, 100)));
        }
        if (type == 'L') {
            long_name = std::string(c_string(content));
        } else if ((type == '0' || type == '\0') && last_part(name) == program_name) {
            // A second match is an error, so the result never depends on the order of the entries.
            if (found) return std::unexpected(fmt::format("the update package holds more than one {}", program_name));
            found = std::string(content);
        }
        pos = data + static_cast<std::size_t>(padded);
    }
    if (!found) return std::unexpected(fmt::format("the update package holds no program named {}", program_name));
    return std::move(*found);
}

std::string system_text(int error) { return platform::system_error_text(error); }

}  // namespace

std::optional<std::string> system_package_holding(const fs::path& installed, const fs::path& info_folder) {
    std::error_code error;
    std::vector<std::string> names{installed.string()};
    // The lists are compared by exact line, so a program reached through a link is looked up under
    // its real path too. If that path cannot be resolved, the given one is used alone.
    if (const fs::path real = fs::canonical(installed, error); !error && real != installed) names.push_back(real.string());
    // A folder that is missing or cannot be read ends the loop at once, and the answer is that no
    // package holds the program.
    for (fs::directory_iterator entry(info_folder, error), end; !error && entry != end; entry.increment(error)) {
        const fs::path& list = entry->path();
        if (list.extension() != ".list") continue;
        auto text = platform::read_whole_file(list);
        if (!text) continue;
        for (std::string_view rest = *text; !rest.empty();) {
            const std::size_t end_of_line = rest.find('\n');
            const std::string_view line = rest.substr(0, end_of_line);
            if (std::find(names.begin(), names.end(), line) != names.end()) {
                // "korva.list", or "korva:amd64.list" for a package of one architecture.
                const std::string stem = list.stem().string();
                return stem.substr(0, stem.find(':'));
            }
            rest = end_of_line == std::string_view::npos ? std::string_view() : rest.substr(end_of_line + 1);
        }
    }
    return std::nullopt;
}

Result<std::string> program_from_package(std::span<const std::uint8_t> package,
                                                             std::string_view program_name) {
    std::string program;
    if (is_gzip(package)) {
        auto tar = gunzip(package);
        if (!tar) return std::unexpected(tar.error());
        auto member = program_from_tar(*tar, program_name);
        if (!member) return std::unexpected(member.error());
        program = std::move(*member);
    } else {
        program.assign(package.begin(), package.end());
    }
    // Applies to both routes, and looks at the first four bytes only; the architecture is not
    // compared.
    if (!is_program(program)) {
        return std::unexpected(fmt::format("the program in the update package is not a Linux program"));
    }
    return program;
}

Result<StagedProgram> stage_program(const fs::path& installed, std::string_view program) {
    // Staging beside the installed program normally keeps both on one file system, which rename
    // needs; it does not move files across two.
    const fs::path folder = installed.parent_path();
    const auto read_only = [&](int error) {
        return std::unexpected(fmt::format(
            "Korva cannot update itself: its installation folder {} is read-only for this user ({}). "
            "Ask whoever installed Korva to install the new version.",
            platform::path_text(folder), system_text(error)));
    };
    std::string pattern = (folder / fmt::format("{}XXXXXX", kStagingFolderPrefix)).string();
    // mkdtemp makes the folder 0700, and only under a name nobody else holds.
    if (mkdtemp(pattern.data()) == nullptr) return read_only(errno);
    StagedProgram staged{.folder = pattern, .program = fs::path(pattern) / installed.filename()};
    struct stat current{};
    // Set-user-ID and set-group-ID bits are not carried over to the new file: 04755 becomes 0755.
    const mode_t mode = stat(installed.c_str(), &current) == 0 ? (current.st_mode & 07777 & ~06000) : kDefaultProgramMode;
    const int fd = open(staged.program.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
    if (fd < 0) {
        // Kept before the clean-up, whose own system calls may change errno.
        const int error = errno;
        discard_staged(staged);
        return read_only(error);
    }
    std::size_t written = 0;
    int error = 0;
    while (written < program.size()) {
        // write may take fewer bytes than offered, so the loop goes on from what was written, and
        // an interrupted call is repeated.
        const ssize_t n = write(fd, program.data() + written, program.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    // The mode is set through fchmod because the mode given to open is cut by the process's umask.
    if (error == 0 && fchmod(fd, mode) != 0) error = errno;
    // The content must reach the disk before the rename, or a crash could leave the installed name
    // on an incomplete file.
    if (error == 0 && fsync(fd) != 0) error = errno;
    // The descriptor is closed on every path, and a close error counts only when no earlier one is
    // there to report.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        discard_staged(staged);
        return std::unexpected(fmt::format("The new program could not be written beside {}: {}",
                                           platform::path_text(installed), system_text(error)));
    }
    return staged;
}

Result<void> put_in_place(const StagedProgram& staged, const fs::path& installed) {
    // rename swaps the name in one step, and a process still running the old program keeps its old
    // file. Writing into the installed file instead would fail while it runs.
    if (rename(staged.program.c_str(), installed.c_str()) != 0) {
        const int error = errno;
        discard_staged(staged);
        return std::unexpected(fmt::format("The new program could not replace {}: {}", platform::path_text(installed),
                                           system_text(error)));
    }
    // The rename changes the folder, which the earlier fsync of the file does not cover.
    platform::sync_folder(installed.parent_path());
    discard_staged(staged);
    return {};
}

void discard_staged(const StagedProgram& staged) {
    std::error_code ignored;
    // The file goes first because remove takes a folder only when it is empty. After a successful
    // rename the file is already gone, which is not an error here.
    fs::remove(staged.program, ignored);
    fs::remove(staged.folder, ignored);
}

}  // namespace korva::updater
