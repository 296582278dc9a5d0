/*
 * Loads and saves the station's storage settings as JSON and makes the defaults that stand in for
 * what is absent. Loading parses the text through the record codec, falls back to defaults when
 * there is no usable text, then replaces an unusable PIN or port in the returned value only.
 * Saving lays the members out by hand and replaces the file in one step. Nothing here writes a
 * generated PIN back by itself, so it lasts only once a caller saves the configuration that
 * carries it.
 */
#include "storage/storage_config.hpp"

#include <sodium.h>

#include <cstdlib>

#include <fmt/format.h>

#include "json/result.hpp"
#include "platform/files.hpp"
#include "platform/folders.hpp"
#include "platform/text.hpp"
#include "storage/data_folder.hpp"
#include "storage/storage_log.hpp"

namespace korva::storage {

KORVA_JSON_RECORD_DEFINE(StorageConfig)

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The damaged file is kept for whoever looks into it; a copy already holding these bytes is
// left, so a station that loads its configuration often logs the damage once.
void set_damaged_config_aside(const std::filesystem::path& file, std::string_view content) {
    std::filesystem::path aside = file;
    aside += kBadConfigSuffix;
    auto previous = platform::read_whole_file(aside);
    if (previous && *previous == content) return;
    // When the copy cannot be written nothing is logged, so an entry never names a copy that is
    // not there, and the next load tries again.
    if (!platform::write_file_atomically(aside, content, platform::kOwnerOnlyFileMode)) return;
    log_storage_event(diagnostics::LogLevel::WARN, "Depolama ayar dosyası okunamadı; varsayılan ayarlar kullanılıyor",
                      fmt::format("copied_to={}", platform::path_text(aside)));
}

void write_member(std::string& out, std::string_view key, const auto& value, bool last) {
    out += "  ";
    json::write_string(out, key);
    out += ": ";
    // The deduced type is a const reference; decay strips both so that the codec of the plain type
    // is found.
    json::Codec<std::decay_t<decltype(value)>>::write(out, value);
    out += last ? "\n" : ",\n";
}

}  // namespace

std::string generate_host_pin() {
    if (sodium_init() < 0) std::abort();  // no random source: nothing here could be kept secret
    // The draw is uniform over 0 to 899999, so the sum runs from 100000 to 999999 and never needs
    // a leading zero to fill six characters.
    return fmt::format("{}", kLowestPin + randombytes_uniform(kPinRange));
}

std::string default_machine_label(const platform::EnvironmentReader& environment) {
    auto label = environment("HOSTNAME");
    // The second variable counts only when the first is unset: a HOSTNAME of blanks gives the
    // fallback label without a look at COMPUTERNAME.
    if (!label) label = environment("COMPUTERNAME");
    if (!label) return std::string(kNoLabelMachineLabel);
    const std::string_view trimmed = platform::trim_unicode_whitespace(*label);
    return trimmed.empty() ? std::string(kNoLabelMachineLabel) : std::string(trimmed);
}

std::optional<std::string> normalized_pin(std::string_view text) {
    const std::string_view trimmed = platform::trim_unicode_whitespace(text);
    // The size is in bytes, so three two-byte digits of another script pass here and are turned
    // away by the loop below.
    if (trimmed.size() != kPinLength) return std::nullopt;
    for (char c : trimmed) {
        if (!is_ascii_digit(c)) return std::nullopt;
    }
    return std::string(trimmed);
}

Result<StorageConfig> StorageConfig::from_json_text(std::string_view text) {
    return json::read_whole_text<StorageConfig>(text);
}

StorageConfig default_storage_config() { return StorageConfig{}; }

std::string storage_config_file_text(const StorageConfig& config) {
    std::string out = "{\n";
    write_member(out, "mode", config.mode, false);
    write_member(out, "custom_vault_path", config.custom_vault_path, false);
    write_member(out, "machine_label", config.machine_label, false);
    write_member(out, "host_port", config.host_port, false);
    write_member(out, "host_pin", config.host_pin, false);
    write_member(out, "remote_host", config.remote_host, false);
    write_member(out, "remote_pin", config.remote_pin, true);
    out += "}";
    return out;
}

StorageConfig load_storage_config(const std::filesystem::path& data_dir) {
    const std::filesystem::path file = data_dir / kConfigFileName;
    auto content = platform::read_whole_file(file);
    if (!content) return default_storage_config();
    auto config = StorageConfig::from_json_text(*content);
    if (!config) {
        set_damaged_config_aside(file, *content);
        return default_storage_config();
    }
    // Six digits and nothing else: a PIN with blanks around it is not the one clients type.
    if (config->host_pin.size() != kPinLength || !normalized_pin(config->host_pin)) {
        config->host_pin = generate_host_pin();
    }
    if (config->host_port == 0) config->host_port = shop_server::kDefaultPort;
    return std::move(*config);
}

Result<void> save_storage_config(const std::filesystem::path& data_dir,
                                                     const StorageConfig& config) {
    // The folder comes first because the file is written inside it, and a first save may find
    // none.
    if (auto created = platform::create_folders(data_dir, kDataFolderMode); !created) {
        return std::unexpected(fmt::format("Storage directory error: {}", created.error()));
    }
    const std::string text = storage_config_file_text(config);
    // The other processes read this file at moments of their own; the atomic replacement shows
    // them the old text or the new, never half. Owner-only, since both PINs stand in it as plain
    // text.
    auto written = platform::write_file_atomically(data_dir / kConfigFileName, text,
                                                   platform::kOwnerOnlyFileMode);
    if (!written) return std::unexpected(fmt::format("Failed to write storage config: {}", written.error()));
    return {};
}

}  // namespace korva::storage
