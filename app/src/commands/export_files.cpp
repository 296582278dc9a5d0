/*
 * Writes exported files into folders the user chose, one at a time or as a batch, and loads and
 * saves the application's settings text. An export passes its folder through chosen_folder and its
 * name through sanitize_file_name before the disk is touched; only then is the folder made and the
 * content written. A batch goes further: it prepares each file under a temporary name, renames
 * them together at the end, and takes its own work back when a step fails. Settings live in the
 * user's configuration folder under a size limit that loading and saving share. Failures come back
 * as message text in the Result.
 */
#include "commands/export_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include <filesystem>
#include <set>

#include <fmt/format.h>
#include <sodium.h>

#include "base/app_config.hpp"
#include "json/result.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"

namespace korva::commands {

KORVA_JSON_RECORD_DEFINE(BatchExportFile)

namespace {

namespace fs = std::filesystem;

// The cast matters where char is signed: the bytes of a letter such as "ş" would be negative
// there, fall below 0x20 and be replaced.
bool is_reserved_name_char(char c) {
    switch (c) {
    case '"': case '*': case '/': case ':': case '<': case '>': case '?': case '\\': case '|':
        return true;
    default: return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    }
}

// Only the ends are trimmed: "..report.v2.pdf." becomes "report.v2.pdf".
std::string_view trim_full_stops(std::string_view text) {
    while (!text.empty() && text.front() == '.') text.remove_prefix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return text;
}

// A folder chosen in the interface: trimmed and absolute. A relative path would land wherever
// the process happens to run; a NUL would end the path early, somewhere else.
Result<fs::path> chosen_folder(std::string_view text, std::string_view blank_error) {
    const std::string_view trimmed = platform::trim_unicode_whitespace(text);
    if (trimmed.empty()) return std::unexpected(std::string(blank_error));
    if (trimmed.find('\0') != std::string_view::npos) return std::unexpected(std::string(kInvalidFileName));
    fs::path folder(trimmed);
    // A path such as "~/Documents" is refused here as well, since nothing expands the tilde.
    if (!folder.is_absolute()) return std::unexpected(std::string(kNoSaveFolder));
    return folder;
}

// The template is checked only when it is used, because fmt::runtime turns off the compile-time
// check. It takes the folder first and the system's error second.
Result<void> create_folder(const fs::path& folder, std::string_view error_template) {
    auto created = platform::create_folders(folder, 0777);
    if (!created) {
        return std::unexpected(
            fmt::format(fmt::runtime(error_template), platform::path_text(folder), created.error()));
    }
    return {};
}

Result<void> write_export(const fs::path& file, const Bytes& bytes) {
    const std::string_view content(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    auto written = platform::write_file_atomically(file, content, platform::kUserFileMode);
    if (!written) {
        return std::unexpected(
            fmt::format("Dosya yazılamadı ({}): {}", platform::path_text(file), written.error()));
    }
    return {};
}

// Names the file system would refuse (too long) are refused up front with the other bad names.
bool fits_the_file_system(const fs::path& folder, std::string_view name) {
    // Both limits count bytes, not letters, so "ş" takes two. The 1 is the slash between folder
    // and name, and the comparison with PATH_MAX is strict because that limit includes the closing
    // NUL.
    return name.size() <= NAME_MAX && folder.native().size() + 1 + name.size() < PATH_MAX;
}

// The nearest folder on the way to `folder` that does not exist yet, if any: what a failed
// batch removes again.
std::optional<fs::path> first_missing(const fs::path& folder) {
    // Walks upwards and keeps the last missing folder it met. For /home/u/a/b with only /home/u
    // present, it notes a/b, then a, stops at /home/u and returns /home/u/a. Any error other than
    // ENOENT also ends the walk, and lstat counts a dangling link as present.
    std::optional<fs::path> missing;
    struct stat info{};
    for (fs::path at = folder; !at.empty() && lstat(at.c_str(), &info) != 0 && errno == ENOENT;
         at = at.parent_path()) {
        missing = at;
        // The root is its own parent, so the walk would not end there by itself.
        if (at == at.parent_path()) break;
    }
    return missing;
}

// Goes from the deepest folder up to first_created, that one included. rmdir refuses a folder that
// is not empty, so one that has gained other content stays, and so do its parents.
void remove_created(const fs::path& folder, const std::optional<fs::path>& first_created) {
    if (!first_created) return;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        if (rmdir(at.c_str()) != 0 || at == *first_created) break;
    }
}

std::string too_large_settings(std::uintmax_t size) {
    return fmt::format("ayar metni {} bayt, en fazla {} bayt olabilir", size, kMaxSettingsBytes);
}

// The settings folder is the user's alone, even when it was made earlier with looser modes. A
// folder of another user, or a link at its name, is left as it is.
void keep_private(const fs::path& folder) {
    // The checks and the mode change use one descriptor, so they concern the same folder even if
    // the name is changed meanwhile. O_NOFOLLOW makes the open fail on a link.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat info{};
    // 077 picks the group and other bits: 0755 is narrowed to 0700, while 0700 is left alone.
    // Owner bits are kept as they are, not added.
    if (fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) != 0) {
        (void)fchmod(fd, info.st_mode & 0700);
    }
    close(fd);
}

Result<std::filesystem::path> settings_folder() {
    auto base = platform::user_base_folder(platform::UserFolder::config);
    if (!base) return base;
    return *base / main::kAppIdentifier;
}

}  // namespace

// Trims, replaces and trims again: " a/b:c.pdf. " becomes "a/b:c.pdf.", then "a_b_c.pdf.", then
// "a_b_c.pdf". The second trim can use up a name that passed the first check, as with "...", hence
// the second test for empty.
Result<std::string> sanitize_file_name(std::string_view name) {
    const std::string_view trimmed = platform::trim_unicode_whitespace(name);
    if (trimmed.empty() || trimmed == "." || trimmed == "..") {
        return std::unexpected(std::string(kInvalidFileName));
    }
    std::string cleaned;
    cleaned.reserve(trimmed.size());
    for (std::size_t i = 0; i < trimmed.size(); ++i) {
        const char c = trimmed[i];
        // U+0080 to U+009F, the second block of control characters, are C2 80 to C2 9F.
        if (static_cast<unsigned char>(c) == 0xC2 && i + 1 < trimmed.size() &&
            static_cast<unsigned char>(trimmed[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(trimmed[i + 1]) <= 0x9F) {
            // The two bytes make one character and so give one underscore; the extra step skips
            // the second byte.
            cleaned += '_';
            ++i;
            continue;
        }
        cleaned += is_reserved_name_char(c) ? '_' : c;
    }
    const std::string_view result = platform::trim_unicode_whitespace(trim_full_stops(cleaned));
    if (result.empty()) return std::unexpected(std::string(kInvalidFileName));
    return std::string(result);
}

// Decodes padded standard Base64. Characters listed in ignore are skipped, and a null ignore skips
// none.
std::optional<Bytes> bytes_from_base64(std::string_view text, const char* ignore) {
    if (sodium_init() < 0) return std::nullopt;
    // Four characters carry three bytes, and the extra 3 cover an incomplete last group: 10
    // characters reserve 9 bytes. The real length is set after decoding.
    Bytes bytes(text.size() / 4 * 3 + 3);
    std::size_t size = 0;
    const char* end = nullptr;
    // Given an end pointer, sodium can report success after stopping at a character it does not
    // know, so the text counts as decoded only if the end was reached.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), ignore, &size, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        return std::nullopt;
    }
    bytes.resize(size);
    return bytes;
}

// Folder and name are both checked before the folder is created, so a refused name leaves no new
// folder. The returned path carries the cleaned name, which may differ from the one sent.
Result<std::string> save_export_file(std::string_view directory, std::string_view file_name,
                                         const Bytes& bytes) {
    auto folder = chosen_folder(directory, kNoSaveFolder);
    if (!folder) return std::unexpected(folder.error());
    auto name = sanitize_file_name(file_name);
    if (!name) return std::unexpected(name.error());
    if (auto r = create_folder(*folder, "Klasör oluşturulamadı ({}): {}"); !r) {
        return std::unexpected(r.error());
    }
    const fs::path file = *folder / *name;
    if (auto r = write_export(file, bytes); !r) return std::unexpected(r.error());
    return platform::path_text(file);
}

Result<Bytes> sent_bytes(std::string_view command, const std::optional<Bytes>& bytes,
                         const std::optional<std::string>& bytes_base64) {
    // Base64 text wins when both forms are sent, and text that does not decode is an error, with
    // no fall back to bytes.
    if (bytes_base64) {
        auto decoded = bytes_from_base64(*bytes_base64);
        if (!decoded) return std::unexpected(json::invalid_args("bytesBase64", command, "not Base64 text"));
        return std::move(*decoded);
    }
    if (!bytes) {
        return std::unexpected(
            json::invalid_args("bytes", command, fmt::format("command {} missing required key bytes", command)));
    }
    return *bytes;
}

Result<std::string> save_sent_export_file(std::string_view directory, std::string_view file_name,
                                              const std::optional<Bytes>& bytes,
                                              const std::optional<std::string>& bytes_base64) {
    auto sent = sent_bytes("save_export_file", bytes, bytes_base64);
    if (!sent) return std::unexpected(std::move(sent.error()));
    return save_export_file(directory, file_name, *sent);
}

// Places all files or reports an error. The order is: check names, note which folders are missing,
// create them, write temporaries, rename. An empty list still creates the folder and returns its
// path.
Result<std::string> save_export_batch_files(std::string_view parent_dir,
                                                std::string_view subfolder_name,
                                                const std::vector<BatchExportFile>& files) {
    auto folder = chosen_folder(parent_dir, kNoSaveFolder);
    if (!folder) return std::unexpected(folder.error());
    // With a blank subfolder name the files go straight into the parent folder.
    if (!platform::trim_unicode_whitespace(subfolder_name).empty()) {
        auto subfolder = sanitize_file_name(subfolder_name);
        if (!subfolder) return std::unexpected(subfolder.error());
        if (!fits_the_file_system(*folder, *subfolder)) return std::unexpected(std::string(kInvalidFileName));
        *folder /= *subfolder;
    }
    // Every name is checked before anything is written, so a bad name leaves no half batch, and
    // two names that clean to one would otherwise silently keep only the last file.
    std::vector<fs::path> targets;
    std::set<std::string, std::less<>> seen;
    targets.reserve(files.size());
    for (const auto& file : files) {
        auto name = sanitize_file_name(file.file_name);
        if (!name) return std::unexpected(name.error());
        // Names are compared after cleaning: "a:b.pdf" and "a?b.pdf" both become "a_b.pdf", so the
        // second one refuses the batch.
        if (!fits_the_file_system(*folder, *name) || !seen.insert(*name).second) {
            return std::unexpected(std::string(kInvalidFileName));
        }
        targets.push_back(*folder / *name);
    }
    struct stat info{};
    // lstat looks at the link itself, not at its target. Links higher up in the path are still
    // followed.
    if (lstat(folder->c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return std::unexpected(fmt::format("Klasör oluşturulamadı ({}): {}", platform::path_text(*folder),
                                           platform::system_error_text(ELOOP)));
    }
    // Has to be noted before create_folder runs; afterwards nothing would be missing and undo
    // could not tell new folders from old ones.
    const std::optional<fs::path> created = first_missing(*folder);
    if (auto r = create_folder(*folder, "Klasör oluşturulamadı ({}): {}"); !r) {
        remove_created(*folder, created);
        return std::unexpected(r.error());
    }
    std::vector<fs::path> temporaries;
    std::size_t renamed = 0;
    // renamed splits the work: files below it already stand at their targets, the rest are still
    // temporaries. If the second of three renames fails, renamed is 1, so targets[0] and
    // temporaries 1 and 2 are removed. The folders go last, since rmdir needs them empty.
    const auto undo = [&](const fs::path& file, const std::string& error) -> Result<std::string> {
        for (std::size_t i = 0; i < renamed; ++i) unlink(targets[i].c_str());
        for (std::size_t i = renamed; i < temporaries.size(); ++i) unlink(temporaries[i].c_str());
        remove_created(*folder, created);
        return std::unexpected(fmt::format("Dosya yazılamadı ({}): {}", platform::path_text(file), error));
    };
    for (const fs::path& target : targets) {
        // A folder at a target's name would only fail the rename, after other files were placed.
        if (lstat(target.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return undo(target, platform::system_error_text(EISDIR));
        }
    }
    temporaries.reserve(files.size());
    // All contents are written before the first rename, so an error such as a full disk shows up
    // while no target has been touched. Temporaries stand beside their targets because rename
    // cannot cross file systems.
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string_view content(reinterpret_cast<const char*>(files[i].bytes.data()), files[i].bytes.size());
        auto temporary = platform::write_temporary_beside(targets[i], content, platform::kUserFileMode);
        if (!temporary) return undo(targets[i], temporary.error());
        temporaries.push_back(std::move(*temporary));
    }
    // The count grows only after a successful rename; undo relies on that.
    for (; renamed < targets.size(); ++renamed) {
        if (rename(temporaries[renamed].c_str(), targets[renamed].c_str()) != 0) {
            // The error text is made before undo starts, whose unlink calls could overwrite errno.
            return undo(targets[renamed], platform::system_error_text(errno));
        }
    }
    platform::sync_folder(*folder);
    return platform::path_text(*folder);
}

// A blank parent has its own message here, but a relative one gets the same kNoSaveFolder as the
// other exports.
Result<std::string> create_export_directory(std::string_view parent_dir,
                                                std::string_view folder_name) {
    auto parent = chosen_folder(parent_dir, kNoParentFolder);
    if (!parent) return std::unexpected(parent.error());
    auto name = sanitize_file_name(folder_name);
    if (!name) return std::unexpected(name.error());
    const fs::path folder = *parent / *name;
    if (auto r = create_folder(folder, "Yeni klasör oluşturulamadı ({}): {}"); !r) {
        return std::unexpected(r.error());
    }
    return platform::path_text(folder);
}

// An empty optional means there are no settings to read, which is not an error: it is the answer
// when stat fails or the name is not a regular file.
Result<std::optional<std::string>> load_app_settings_json() {
    auto folder = settings_folder();
    if (!folder) return std::unexpected(fmt::format("Ayar klasörü okunamadı: {}", folder.error()));
    const fs::path file = *folder / kSettingsFileName;
    struct stat info{};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::optional<std::string>{};
    // The size is tested before reading, so an oversized file is not loaded into memory. Exactly
    // kMaxSettingsBytes is still accepted, as it is when saving.
    if (static_cast<std::uintmax_t>(info.st_size) > kMaxSettingsBytes) {
        return std::unexpected(fmt::format("Ayarlar okunamadı ({}): {}", platform::path_text(file),
                                           too_large_settings(static_cast<std::uintmax_t>(info.st_size))));
    }
    auto text = platform::read_whole_file(file);
    // Bad UTF-8 is turned into a read error, so both cases share the message below.
    if (text && !platform::is_valid_utf8(*text)) {
        text = std::unexpected(std::string("stream did not contain valid UTF-8"));
    }
    if (!text) {
        return std::unexpected(
            fmt::format("Ayarlar okunamadı ({}): {}", platform::path_text(file), text.error()));
    }
    return std::optional<std::string>(std::move(*text));
}

Result<void> save_app_settings_json(std::string_view json) {
    auto folder = settings_folder();
    if (!folder) {
        return std::unexpected(fmt::format("Ayar klasörü oluşturulamadı: {}", folder.error()));
    }
    const fs::path file = *folder / kSettingsFileName;
    // Refused before the folder or file is touched, so earlier settings stay as they were.
    if (json.size() > kMaxSettingsBytes) {
        return std::unexpected(
            fmt::format("Ayarlar yazılamadı ({}): {}", platform::path_text(file), too_large_settings(json.size())));
    }
    if (auto created = platform::create_folders(*folder, 0700); !created) {
        return std::unexpected(fmt::format("Ayar klasörü oluşturulamadı ({}): {}",
                                           platform::path_text(*folder), created.error()));
    }
    // Runs before the write, so the file goes into a folder already narrowed. It reports nothing
    // back, and saving goes on even when the mode could not be changed.
    keep_private(*folder);
    if (auto written = platform::write_file_atomically(file, json, platform::kOwnerOnlyFileMode);
        !written) {
        return std::unexpected(
            fmt::format("Ayarlar yazılamadı ({}): {}", platform::path_text(file), written.error()));
    }
    return {};
}

}  // namespace korva::commands
