/*
 * Keeps diagnostic entries in two places: a bounded ring in memory, and a text file that is set
 * aside once it grows too large. log_event bounds the texts, renders the file form, puts the entry
 * in the ring under g_log_lock and then does the file work without the lock. The path is worked
 * out again for each entry, so a folder that vanished is made anew or replaced by the fallback.
 * File errors are dropped, which leaves the ring as the copy that still has the entry.
 */
#include "base/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <mutex>

#include <fmt/format.h>

#include "base/app_config.hpp"
#include "platform/clock.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"

namespace korva::diagnostics {

KORVA_JSON_RECORD_DEFINE(DiagnosticLogEntry)

namespace {

std::mutex g_log_lock;
std::deque<DiagnosticLogEntry> g_log_ring;  // oldest at the front; guarded by g_log_lock
// Taken before the lock, so two threads logging at once may enter the ring in another order than
// their ids. Clearing the log does not restart the count.
std::atomic<std::uint64_t> g_next_entry_id{1};

std::filesystem::path set_aside_path(const std::filesystem::path& file) {
    std::filesystem::path out = file;
    // += extends the file name itself, giving "kavrell-optimizer.log.old"; /= would name a file
    // inside a folder.
    out += kSetAsideSuffix;
    return out;
}

void rotate_if_large(const std::filesystem::path& file) {
    struct stat info{};
    if (stat(file.c_str(), &info) != 0) return;
    // A file of exactly 2,000,000 bytes stays. The rename replaces an earlier set-aside file, so
    // one old file is kept at most.
    if (static_cast<std::uintmax_t>(info.st_size) <= kLogRotationBytes) return;
    (void)rename(file.c_str(), set_aside_path(file).c_str());
}

// One write per entry: O_APPEND places each write at the end as a whole, so entries logged at
// the same moment by two threads never interleave.
void append_to_file(const std::filesystem::path& file, const std::string& text) {
    // O_NOFOLLOW makes the open fail when the log's name is a symbolic link, and the entry then
    // stays in the ring alone. The mode 0600 counts only when the file is created.
    const int fd = open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    (void)write(fd, text.data(), text.size());
    close(fd);
}

// The length of the line break or control character at `pos` (which some viewers take as a line
// break, or which moves the cursor), or 0: C0 and DEL, C1 (C2 80..9F), U+2028 and U+2029.
std::size_t control_length(std::string_view text, std::size_t pos) {
    // Plain char may be signed, and 0xC2 would then compare as a negative number.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char c = byte(pos);
    if (c < 0x20 || c == 0x7F) return 1;
    // C2 85 counts as a control of two bytes, while C2 A0, a no-break space, is ordinary text. The
    // size test keeps a lone C2 at the end from reading past the text.
    if (c == 0xC2 && pos + 1 < text.size() && byte(pos + 1) >= 0x80 && byte(pos + 1) <= 0x9F) return 2;
    if (c == 0xE2 && pos + 2 < text.size() && byte(pos + 1) == 0x80 && (byte(pos + 2) == 0xA8 || byte(pos + 2) == 0xA9)) {
        return 3;
    }
    return 0;
}

// Control characters as spaces; a tab may stay where the text keeps its layout.
void append_without_controls(std::string& out, std::string_view text, bool keep_tabs) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = control_length(text, i);
        if (length == 0 || (keep_tabs && text[i] == '\t')) {
            out += text[i++];
            continue;
        }
        out += ' ';
        // Skips the whole sequence, so the three bytes of U+2028 become one space and leave no
        // stray continuation bytes.
        i += length;
    }
}

// At most `limit` bytes, cut before a character's first byte, with a note of what was left out.
void bound(std::string& text, std::size_t limit, std::string_view separator) {
    if (text.size() <= limit) return;
    // With a limit of 1000 and a three-byte character starting at 999, text[1000] is a
    // continuation byte, so the cut moves back to 999; a text of 1500 bytes then reports 501 left
    // out. The note comes on top of the limit.
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    const std::size_t left_out = text.size() - cut;
    text.resize(cut);
    text += fmt::format("{}… ({} bytes left out)", separator, left_out);
}

std::string one_line(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    append_without_controls(out, text, false);
    return out;
}

}  // namespace

std::string file_text(const DiagnosticLogEntry& entry) {
    std::string out = fmt::format("[{}] [{}] [v{}]", entry.timestamp_unix_ms, entry.level,
                                  entry.engine_version);
    if (entry.duration_ms) out += fmt::format(" ({} ms)", *entry.duration_ms);
    out += ' ';
    append_without_controls(out, entry.summary, false);
    out += '\n';
    // Details of nothing but whitespace add no lines.
    if (!platform::trim_unicode_whitespace(entry.details).empty()) {
        std::string_view rest = entry.details;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            // Drops the carriage return of a "\r\n" break, which would otherwise show as a
            // trailing space.
            if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
            out += "    ";
            append_without_controls(out, line, true);
            out += '\n';
            // Must come before remove_prefix: npos + 1 wraps to 0, nothing would be removed and
            // the loop would not end.
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 1);
        }
    }
    out += '\n';
    return out;
}

std::filesystem::path log_file_path(const main::AppHandle* app) {
    std::optional<std::filesystem::path> folder;
    if (app != nullptr) {
        if (auto base = platform::user_base_folder(platform::UserFolder::state)) {
            auto candidate = *base / main::kAppIdentifier / "logs";
            if (platform::create_folders(candidate, 0700)) folder = std::move(candidate);
        }
    }
    // Reached without a handle, and also when the state folder could not be named or made.
    if (!folder) {
        if (auto temp = platform::private_temp_folder(kFallbackLogFolderName)) {
            folder = std::move(*temp);
        }
    }
    // With no folder of our own the entry stays in the ring: the file open below fails on a
    // path in a folder that does not exist.
    if (!folder) folder = std::filesystem::path("/nonexistent") / kFallbackLogFolderName;
    return *folder / kLogFileName;
}

void log_event(const main::AppHandle* app, LogLevel level, std::string summary,
               std::string details, std::optional<std::uint64_t> duration_ms) {
    bound(summary, kMaxSummaryBytes, " ");
    // The newline puts the note about left-out bytes on a line of its own.
    bound(details, kMaxDetailBytes, "\n");
    DiagnosticLogEntry entry{
        .id = g_next_entry_id.fetch_add(1),
        .timestamp_unix_ms = platform::now_unix_ms(),
        .level = std::string(level_name(level)),
        .source = std::string(BACKEND_SOURCE_TAG),
        .engine_version = std::string(ENGINE_VERSION_LABEL),
        .summary = one_line(summary),
        .details = std::move(details),
        .duration_ms = duration_ms,
    };
    // Rendered before the entry is moved into the ring, since the move may leave its texts empty.
    const std::string text = file_text(entry);
    {
        std::lock_guard lock(g_log_lock);
        while (g_log_ring.size() >= kLogRingCapacity) g_log_ring.pop_front();
        g_log_ring.push_back(std::move(entry));
    }
    const std::filesystem::path file = log_file_path(app);
    rotate_if_large(file);
    append_to_file(file, text);
}

std::string profile_text(std::string_view profile, bool development_container_keys) {
    if (!development_container_keys) return std::string(profile);
    return fmt::format("{} (development container keys: a publisher sets KORVA_CONTAINER_KEYS_FILE)", profile);
}

std::string build_profile() {
#if defined(KORVA_RELEASE_WITH_DEVELOPMENT_KEYS)
    return profile_text(kBuildProfile, true);
#else
    return profile_text(kBuildProfile, false);
#endif
}

void log_startup(const main::AppHandle& app) {
    const std::filesystem::path file = log_file_path(&app);
    log_event(&app, LogLevel::INFO,
              fmt::format("korva by velmar masaüstü motoru başlatıldı (v{})", ENGINE_VERSION_LABEL),
              fmt::format("engine_version={} | build_id={} | profile={} | log_file={}",
                          ENGINE_VERSION_LABEL, main::kBuildId, build_profile(), platform::path_text(file)));
}

void clear_logs(const main::AppHandle& app) {
    {
        // The block frees the lock before log_event below takes it; std::mutex is not recursive,
        // so holding it there would hang.
        std::lock_guard lock(g_log_lock);
        g_log_ring.clear();
    }
    const std::filesystem::path file = log_file_path(&app);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) close(fd);
    log_event(&app, LogLevel::INFO, "Tanı ve hata logları temizlendi", "");
}

std::vector<DiagnosticLogEntry> recent_entries() {
    std::lock_guard lock(g_log_lock);
    // The copy is built before the lock is released, so the caller can read it while others log.
    return {g_log_ring.rbegin(), g_log_ring.rend()};
}

}  // namespace korva::diagnostics
