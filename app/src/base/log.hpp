#pragma once

// The back end's diagnostic log: a ring of the newest entries for the interface, and a text file
// for people that outlives the process.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "base/app_handle.hpp"
#include "base/log_level.hpp"
#include "json/record.hpp"

namespace korva::diagnostics {

// Names the back end as an entry's source; the interface's own entries say "UI" or "WASM".
inline constexpr std::string_view BACKEND_SOURCE_TAG = "SHELL";
// The engine build; the interface holds the same text as its version label.
inline constexpr std::string_view ENGINE_VERSION_LABEL = "2.9.0-korva.linux.b01";
inline constexpr std::string_view kBuildProfile = "release";

// The profile as a build describes itself. A release build sealing workspaces with the
// repository's development container keys says so, since anyone holds those keys.
std::string profile_text(std::string_view profile, bool development_container_keys);
std::string build_profile();

inline constexpr std::size_t kLogRingCapacity = 200;
// A file larger than this is set aside before the next entry.
inline constexpr std::uintmax_t kLogRotationBytes = 2'000'000;
inline constexpr std::string_view kLogFileName = "kavrell-optimizer.log";
inline constexpr std::string_view kSetAsideSuffix = ".old";
inline constexpr std::string_view kFallbackLogFolderName = "kavrell-opt-logs";
// An entry stays a few lines a person can read, whatever a caller hands in (a run of 200,000
// areas describes each one): longer texts are cut at a character boundary.
inline constexpr std::size_t kMaxSummaryBytes = 1'000;
inline constexpr std::size_t kMaxDetailBytes = 64u << 10;

struct DiagnosticLogEntry {
    std::uint64_t id = 0;
    std::uint64_t timestamp_unix_ms = 0;
    std::string level;
    std::string source;
    std::string engine_version;
    std::string summary;
    std::string details;
    std::optional<std::uint64_t> duration_ms;

    friend bool operator==(const DiagnosticLogEntry&, const DiagnosticLogEntry&) = default;

    static constexpr std::string_view json_name = "DiagnosticLogEntry";
    static constexpr auto json_fields() {
        return std::tuple{
            json::field("id", &DiagnosticLogEntry::id),
            json::field("timestamp_unix_ms", &DiagnosticLogEntry::timestamp_unix_ms),
            json::field("level", &DiagnosticLogEntry::level),
            json::field("source", &DiagnosticLogEntry::source),
            json::field("engine_version", &DiagnosticLogEntry::engine_version),
            json::field("summary", &DiagnosticLogEntry::summary),
            json::field("details", &DiagnosticLogEntry::details),
            json::field("duration_ms", &DiagnosticLogEntry::duration_ms, json::optional),
        };
    }
    KORVA_JSON_RECORD(DiagnosticLogEntry)
};

// Logs one entry: into the ring, then appended to the file in one write. Never fails; every
// error of the file system is swallowed. Without an application handle the entry goes to the
// fallback folder. The summary becomes one line (control characters turn into spaces) and both
// texts are bounded, so that no text a caller passes along can forge or flood entries.
void log_event(const main::AppHandle* app, LogLevel level, std::string summary,
               std::string details, std::optional<std::uint64_t> duration_ms = std::nullopt);

// The log file: "<XDG state>/<identifier>/logs/kavrell-optimizer.log" with a handle, else (or
// when that folder cannot be named or made) the private temporary folder "kavrell-opt-logs".
// The folder is created when missing.
std::filesystem::path log_file_path(const main::AppHandle* app);

// The start line, first entry of a process.
void log_startup(const main::AppHandle& app);

// Empties the ring and the file, then logs the clear notice.
void clear_logs(const main::AppHandle& app);

// The ring's entries, newest first.
std::vector<DiagnosticLogEntry> recent_entries();

// An entry as the file holds it: the first line, the detail lines, an empty line. Every detail
// line is indented and holds no other line break, so a new entry never starts inside one.
std::string file_text(const DiagnosticLogEntry& entry);

}  // namespace korva::diagnostics
