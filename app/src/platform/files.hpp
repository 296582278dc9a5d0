#pragma once

// Writing a whole file so that a reader sees the old content or the new, never a part.

#include <sys/types.h>

#include <expected>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/result.hpp"

namespace korva::platform {

inline constexpr mode_t kUserFileMode = 0666;   // the umask decides, as for any saved document
inline constexpr mode_t kOwnerOnlyFileMode = 0600;
inline constexpr mode_t kGroupSharedFileMode = 0660;

// The mode of a file that several accounts of one group use in `folder`: 0660 when the folder
// is group-writable, else 0600.
mode_t shared_file_mode(const std::filesystem::path& folder);

// Gives a new file `mode` whatever the umask, and the folder's group when the mode lets the
// group in. Best effort: a file system without modes keeps its own.
void set_file_access(int fd, const std::filesystem::path& folder, mode_t mode);

// Writes `content` to `path`: a new temporary file in the same folder (created exclusively, never
// through an existing name), written, flushed to disk and renamed over `path`. The rename
// replaces whatever stands at the name, a symbolic link itself rather than its target. On failure
// the temporary file is removed, the old file stays as it was, and the system's error text is
// returned.
Result<void> write_file_atomically(const std::filesystem::path& path,
                                                       std::string_view content, mode_t mode);

// The first half of write_file_atomically: `content` written and flushed to a new temporary file
// beside `path`, whose name is returned. The caller renames it into place or removes it.
Result<std::filesystem::path> write_temporary_beside(const std::filesystem::path& path,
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
    // crash may lose.
    bool durable = true;
    // `mode` exactly, whatever the umask; a group-accessible mode also takes the folder's group.
    bool exact_mode = false;
};

// write_file_atomically with a chosen temporary name and the failing stage reported. The
// temporary file is locked while it is being written, so a cleaner can tell it from one that a
// crash left behind.
std::expected<void, ReplaceError> replace_file(const FileReplacement& replacement);

// Removes the regular files in `folder` whose names start with `prefix` and that no live writer
// holds: temporary files left by a crash. Links and others' files in a sticky folder stay.
void remove_abandoned_temporaries(const std::filesystem::path& folder, std::string_view prefix);

// Writes `content` over `path` in place (written from the start, then cut to its length and
// flushed), never through a link: only for a folder where a rename cannot replace the file, and
// only once a complete copy of the old content is safe elsewhere. A missing file is created.
Result<void> write_file_in_place(const std::filesystem::path& path,
                                                     std::string_view content, mode_t mode);

// What reading or locking anything but a regular file gives, instead of waiting on a FIFO or
// following a link that another account planted.
inline constexpr std::string_view kNotRegularFileText = "not a regular file";
inline constexpr std::string_view kSymbolicLinkText = "a symbolic link, which is never followed";

// The whole content of a regular file; a link at `path` is followed only when asked, for a
// folder no other account can write.
enum class FollowLink { no, yes };
Result<std::string> read_whole_file(const std::filesystem::path& path, FollowLink follow = FollowLink::no);

// A file larger than the bound: nothing of it is read.
struct FileTooLarge {
    std::uint64_t size = 0;
};
struct BoundedReadError {
    std::string text;
    std::optional<FileTooLarge> too_large;
};
// The whole content of a regular file of at most `max_bytes`, judged by its size before any
// read; a file that grows past the bound while it is read is refused too.
std::expected<std::string, BoundedReadError> read_file_within(const std::filesystem::path& path,
                                                               std::uint64_t max_bytes);

}  // namespace korva::platform
