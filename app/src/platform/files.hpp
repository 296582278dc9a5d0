#pragma once

// Writing a whole file so that a reader sees the old content or the new, never a part.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace korva::platform {

inline constexpr mode_t kUserFileMode = 0666;   // the umask decides, as for any saved document
inline constexpr mode_t kOwnerOnlyFileMode = 0600;

// Writes `content` to `path`: a new temporary file in the same folder (created exclusively, never
// through an existing name), written, flushed to disk and renamed over `path`. The rename
// replaces whatever stands at the name, a symbolic link itself rather than its target. On failure
// the temporary file is removed, the old file stays as it was, and the system's error text is
// returned.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content, mode_t mode);

// The first half of write_file_atomically: `content` written and flushed to a new temporary file
// beside `path`, whose name is returned. The caller renames it into place or removes it.
std::expected<std::filesystem::path, std::string> write_temporary_beside(const std::filesystem::path& path,
                                                                        std::string_view content, mode_t mode);

// A rename is durable only once the folder's entries are on disk too; a failure here loses
// nothing that a reader could see, so it is not reported.
void sync_folder(const std::filesystem::path& folder);

// How a replacement failed: before the target was touched (the temporary file could not be
// made or written) or at the rename itself. The temporary file is gone either way.
enum class ReplaceStage { temporary, rename };
struct ReplaceError {
    ReplaceStage stage = ReplaceStage::temporary;
    std::filesystem::path temporary;
    std::string text;  // the system's error text
};

struct FileReplacement {
    std::filesystem::path path;
    std::string_view content;
    mode_t mode = kUserFileMode;
    // The temporary file's name beside the target; when that name is taken, "-1", "-2", … are
    // tried after it. Empty: a random ".korva-….tmp".
    std::string temporary_name{};
    // Flushed to disk before the rename (and the folder after it). Off only for copies that a
    // crash may lose, such as a backup of a file that is itself on disk.
    bool durable = true;
};

// write_file_atomically with a chosen temporary name and the failing stage reported.
std::expected<void, ReplaceError> replace_file(const FileReplacement& replacement);

// Writes `content` over `path` in place (truncate, write, flush): only for a folder where a
// rename cannot replace the file.
std::expected<void, std::string> write_file_in_place(const std::filesystem::path& path,
                                                     std::string_view content, mode_t mode);

// The whole content of a regular file.
std::expected<std::string, std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace korva::platform
