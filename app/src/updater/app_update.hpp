#pragma once

// The two update commands: the check, which remembers a found update for a while, and the
// installation, which downloads, verifies and puts the new program in place, then restarts.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "base/app_handle.hpp"
#include "json/record.hpp"
#include "json/result.hpp"
#include "updater/release.hpp"
#include "updater/update_settings.hpp"
#include "updater/updater_state.hpp"

namespace korva::updater {

inline constexpr std::string_view kProgressEvent = "app-update-progress";
// A remembered update is used while fewer whole seconds than this have passed since its check.
inline constexpr std::chrono::seconds kPendingReuseWindow{180};

inline constexpr std::string_view kInstallAlreadyRunning = "An update installation is already in progress.";
inline constexpr std::string_view kNoPendingUpdate = "No pending update available. Please check for updates again.";
inline constexpr std::string_view kNoInstalledProgram = "This process is not an installed Korva program; nothing was updated.";
inline constexpr std::string_view kInstalledBySystemPackage =
    "Korva cannot update itself: it was installed with the system's package tools (package {}). Install the new "
    "version's package with them; nothing was updated.";

// What an update check found, and how far an installation has come. The records carry the names
// (`json::enum_name`), which the interface reads.
enum class UpdateStatus : std::uint8_t { UP_TO_DATE, AVAILABLE, ERROR };
enum class UpdatePhase : std::uint8_t { DOWNLOADING, INSTALLING, RESTARTING, ERROR };

}  // namespace korva::updater

template <>
struct korva::json::EnumNames<korva::updater::UpdateStatus> {
    static constexpr std::array<std::string_view, 3> names{"UP_TO_DATE", "AVAILABLE", "ERROR"};
    static constexpr std::array<std::string_view, 3> texts{"Up to date", "Available", "Error"};
};
template <>
struct korva::json::EnumNames<korva::updater::UpdatePhase> {
    static constexpr std::array<std::string_view, 4> names{"downloading", "installing", "restarting", "error"};
    static constexpr std::array<std::string_view, 4> texts{"Downloading", "Installing", "Restarting", "Error"};
};

namespace korva::updater {

struct AppUpdateStatus {
    std::string status;  // an UpdateStatus name
    std::string current_version;
    std::optional<std::string> latest_version;
    std::string channel;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::optional<std::string> message;

    static constexpr std::string_view json_name = "AppUpdateStatus";
    static constexpr auto json_fields() {
        return std::tuple{json::field("status", &AppUpdateStatus::status),
                          json::field("current_version", &AppUpdateStatus::current_version),
                          json::field("latest_version", &AppUpdateStatus::latest_version, json::optional),
                          json::field("channel", &AppUpdateStatus::channel),
                          json::field("notes", &AppUpdateStatus::notes, json::optional),
                          json::field("pub_date", &AppUpdateStatus::pub_date, json::optional),
                          json::field("message", &AppUpdateStatus::message, json::optional)};
    }
    KORVA_JSON_RECORD(AppUpdateStatus)
};

struct AppUpdateProgress {
    std::string phase;  // an UpdatePhase name
    std::uint64_t downloaded_bytes = 0;
    std::optional<std::uint64_t> total_bytes;
    std::optional<std::uint64_t> percent;
    std::optional<std::string> message;

    static constexpr std::string_view json_name = "AppUpdateProgress";
    static constexpr auto json_fields() {
        return std::tuple{json::field("phase", &AppUpdateProgress::phase),
                          json::field("downloaded_bytes", &AppUpdateProgress::downloaded_bytes),
                          json::field("total_bytes", &AppUpdateProgress::total_bytes, json::optional),
                          json::field("percent", &AppUpdateProgress::percent, json::optional),
                          json::field("message", &AppUpdateProgress::message, json::optional)};
    }
    KORVA_JSON_RECORD(AppUpdateProgress)
};

// The running version as the update server is told it: "0.1.1".
std::string current_version_text();

// The address of a check: the base address (trimmed, trailing "/" removed, the default when
// empty), the update path, the channel, target, architecture and version.
std::string update_request_url(std::string_view base_url, std::string_view channel, std::string_view current);

// Asks the update server: an error text (redacted), no update, or a newer release.
Result<std::optional<UpdateOffer>> query_update_server(const UpdateSettings& settings,
                                                                           std::string_view channel,
                                                                           std::string_view current);


AppUpdateStatus check_for_app_update(const main::AppHandle& app, UpdaterManagedState& state,
                                     const std::optional<std::string>& channel, const Result<UpdateSettings>& settings);

// The package's trusted comment must sign the offered version ("version:X.Y.Z"), and that
// version must be newer than the running one; otherwise the refusal's text.
Result<void> check_signed_version(std::string_view trusted_comment, std::string_view offered,
                                                     std::string_view running);

// Success means the new program is in place and the restart was asked for.
Result<void> install_pending_update(const main::AppHandle& app, UpdaterManagedState& state,
                                                        const std::optional<std::string>& channel,
                                                        const Result<UpdateSettings>& settings);

}  // namespace korva::updater
