#pragma once

// The station's update settings: the server's base address, the public key that every package
// must be signed with, and the client key the server asks for. Each has a built-in default; a
// station changes them in "update-settings.json" beside the interface's settings.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/record.hpp"
#include "json/result.hpp"
#include "updater/update_http.hpp"

namespace korva::updater {

inline constexpr std::string_view kUpdateSettingsFileName = "update-settings.json";
inline constexpr std::string_view kDefaultUpdateBaseUrl = "https://updates.tornexa.com/korva";
// Base64 of the publisher's minisign public-key file.
inline constexpr std::string_view kDefaultUpdatePublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNjU3RUFBMUY5ODMyQzA2MQpSV1Jod0RLWUg2cCtaZTZWWllPRk5C"
    "RlpuM0xPSngwbjBRSno4aHY5OHRlbnVVemVRbnVlQXJXKwo=";
inline constexpr std::string_view kDefaultClientKey = "korvaupd-v01-802b1478473812066d8d419dcf61b3ff";
inline constexpr std::string_view kClientKeyHeader = "X-App-Client-Key";
// The settings file is a few lines; a larger one is not read.
inline constexpr std::size_t kMaxUpdateSettingsBytes = 64u << 10;

struct UpdateSettings {
    std::string base_url{kDefaultUpdateBaseUrl};
    std::string public_key{kDefaultUpdatePublicKey};
    std::string client_key{kDefaultClientKey};
    // Lets a test talk plain HTTP to 127.0.0.1; every other address must be https.
    bool allow_loopback_http = false;
    long download_timeout_seconds = kPackageDownloadSeconds;
};

// The file's form: every key optional, a missing one keeps its default.
struct UpdateSettingsFile {
    std::optional<std::string> base_url;
    std::optional<std::string> public_key;
    std::optional<std::string> client_key;
    std::optional<bool> allow_loopback_http_for_tests;

    static constexpr std::string_view json_name = "UpdateSettingsFile";
    static constexpr auto json_fields() {
        return std::tuple{
            json::field("base_url", &UpdateSettingsFile::base_url, json::optional),
            json::field("public_key", &UpdateSettingsFile::public_key, json::optional),
            json::field("client_key", &UpdateSettingsFile::client_key, json::optional),
            json::field("allow_loopback_http_for_tests", &UpdateSettingsFile::allow_loopback_http_for_tests,
                        json::optional),
        };
    }
    KORVA_JSON_RECORD(UpdateSettingsFile)
};

// "$XDG_CONFIG_HOME/com.tornexa.kavrellopt/update-settings.json".
Result<std::filesystem::path> update_settings_path();

// The defaults, with what the file sets over them; a file that cannot be read is an error, never
// a silent fall-back to the defaults.
Result<UpdateSettings> load_update_settings();
Result<UpdateSettings> read_update_settings(const std::filesystem::path& path);

}  // namespace korva::updater
