/*
 * Builds the updater's settings by starting from the built-in defaults and laying over them
 * whatever an optional JSON file sets, so that a missing file leaves the defaults and a file that
 * is too large or malformed gives an error naming it.
 */
#include "updater/update_settings.hpp"

#include <fmt/format.h>

#include "base/app_config.hpp"
#include "json/result.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"

namespace korva::updater {

KORVA_JSON_RECORD_DEFINE(UpdateSettingsFile)

namespace fs = std::filesystem;

Result<fs::path> update_settings_path() {
    auto base = platform::user_base_folder(platform::UserFolder::config);
    if (!base) return std::unexpected(base.error());
    return *base / main::kAppIdentifier / kUpdateSettingsFileName;
}

Result<UpdateSettings> read_update_settings(const fs::path& path) {
    UpdateSettings settings;
    std::error_code error;
    if (!fs::exists(path, error)) return settings;
    const auto unreadable = [&](std::string_view why) {
        return std::unexpected(
            fmt::format("The update settings file {} cannot be read: {}", platform::path_text(path), why));
    };
    // Exactly 65536 bytes still pass. On failure file_size returns the largest possible value, so
    // !error keeps a failed query from being called too large.
    if (fs::file_size(path, error) > kMaxUpdateSettingsBytes && !error) return unreadable("it is too large");
    auto text = platform::read_whole_file(path);
    if (!text) return unreadable(text.error());
    auto file = json::read_whole_text<UpdateSettingsFile>(*text);
    if (!file) return unreadable(file.error());
    if (file->base_url) settings.base_url = *file->base_url;
    if (file->public_key) settings.public_key = *file->public_key;
    if (file->client_key) settings.client_key = *file->client_key;
    settings.allow_loopback_http = file->allow_loopback_http_for_tests.value_or(false);
    return settings;
}

Result<UpdateSettings> load_update_settings() {
    auto path = update_settings_path();
    // With no config folder there is no file to read, so the defaults stand.
    if (!path) return UpdateSettings{};
    return read_update_settings(*path);
}

}  // namespace korva::updater
