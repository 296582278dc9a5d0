#pragma once

// The station's storage settings, "storage-config.json" in the data folder. Nothing keeps them in
// memory: the window and both daemons read the file afresh whenever they need it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/command_args.hpp"
#include "json/record.hpp"
#include "json/result.hpp"
#include "platform/environment.hpp"
#include "shop_server/socket_io.hpp"

namespace korva::storage {

enum class StorageMode { APP_DATA_DEFAULT, CUSTOM_FILE_PATH, LAN_HOST, LAN_CLIENT };

inline constexpr std::size_t kPinLength = 6;
inline constexpr std::uint32_t kLowestPin = 100000;
inline constexpr std::uint32_t kPinRange = 900000;
inline constexpr std::string_view kNoLabelMachineLabel = "Workshop-PC";
inline constexpr std::string_view kBadConfigSuffix = ".bad";

// A fresh six-digit PIN (100000 to 999999) from the operating system's random source.
std::string generate_host_pin();
// $HOSTNAME, else $COMPUTERNAME, trimmed; "Workshop-PC" when that leaves nothing. The process's
// own environment unless another is given.
std::string default_machine_label(const platform::EnvironmentReader& environment = platform::environment_text);
// Exactly six ASCII digits once surrounding white space is removed.
std::optional<std::string> normalized_pin(std::string_view text);

struct StorageConfig {
    StorageMode mode = StorageMode::APP_DATA_DEFAULT;
    std::optional<std::string> custom_vault_path;
    std::string machine_label = default_machine_label();
    std::uint16_t host_port = shop_server::kDefaultPort;
    std::string host_pin = generate_host_pin();
    std::optional<std::string> remote_host;
    std::optional<std::string> remote_pin;

    friend bool operator==(const StorageConfig&, const StorageConfig&) = default;

    StorageConfig clone() const { return *this; }

    static constexpr std::string_view json_name = "StorageConfig";
    static constexpr auto json_fields() {
        using S = StorageConfig;
        return std::tuple{
            json::field("mode", &S::mode, json::defaulted),
            json::field("custom_vault_path", &S::custom_vault_path, json::defaulted),
            json::field("machine_label", &S::machine_label, json::defaulted),
            json::field("host_port", &S::host_port, json::defaulted),
            json::field("host_pin", &S::host_pin, json::defaulted),
            json::field("remote_host", &S::remote_host, json::defaulted),
            json::field("remote_pin", &S::remote_pin, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(StorageConfig)

    // The file's text: strict reading, then only whitespace.
    static Result<StorageConfig> from_json_text(std::string_view text);
};

StorageConfig default_storage_config();

// The file's exact text: the seven members in order, two-space indent, no final line break.
std::string storage_config_file_text(const StorageConfig& config);

// Reads the data folder's file; never fails. A missing file gives the defaults; a damaged one is
// copied aside to "storage-config.json.bad" (once per damaged content, with one log entry) and
// gives the defaults. A stored PIN that is not six digits and a port of 0 are replaced.
StorageConfig load_storage_config(const std::filesystem::path& data_dir);

// Writes the file atomically, owner-only.
Result<void> save_storage_config(const std::filesystem::path& data_dir,
                                                     const StorageConfig& config);

}  // namespace korva::storage

template <>
struct korva::json::EnumNames<korva::storage::StorageMode> {
    static constexpr std::array<std::string_view, 4> names{"APP_DATA_DEFAULT", "CUSTOM_FILE_PATH",
                                                           "LAN_HOST", "LAN_CLIENT"};
    static constexpr std::array<std::string_view, 4> texts{"AppDataDefault", "CustomFilePath",
                                                           "LanHost", "LanClient"};
};
