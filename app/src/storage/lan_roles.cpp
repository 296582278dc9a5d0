#include "storage/lan_roles.hpp"

#include <charconv>

#include <fmt/format.h>

#include "platform/autostart.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "shop_server/endpoints.hpp"
#include "storage/data_folder.hpp"
#include "storage/vault_files.hpp"

namespace korva::storage {
namespace {

namespace fs = std::filesystem;

void write_small_file(const fs::path& file, std::string_view text) {
    (void)platform::write_file_atomically(file, text, kVaultFileMode);
}

std::string_view trimmed(const std::string& text) { return platform::trim_unicode_whitespace(text); }

}  // namespace

HostView view_station_host(const StorageConfig& config, ShopServerManagedState&) {
    HostView view;
    view.endpoints = shop_server::probe_local_endpoints(config.host_port);
    return view;
}

std::optional<std::uint64_t> read_decimal_ms(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

void write_ui_heartbeat(const fs::path& data_dir) {
    write_small_file(data_dir / kHeartbeatFileName, fmt::format("{}", now_unix_ms()));
}

bool client_sync_lease_is_fresh(const fs::path& data_dir) {
    auto lease = platform::read_whole_file(data_dir / kLeaseFileName);
    if (!lease) return false;
    std::string_view text = trimmed(*lease);
    if (!text.starts_with(kLeaseRunningPrefix)) return false;
    text.remove_prefix(kLeaseRunningPrefix.size());
    // Digits only after the optional sign: from_chars would take a leading '-' too.
    const std::string_view digits = text.starts_with('+') ? text.substr(1) : text;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return false;
    const auto written = read_decimal_ms(text);
    if (!written) return false;
    const std::uint64_t now = now_unix_ms();
    if (now == 0) return true;
    const std::uint64_t age = now > *written ? now - *written : 0;
    return age < kLeaseFreshMs;
}

void stop_client_sync_daemon(const fs::path& data_dir) {
    unregister_client_sync_autostart();
    const fs::path lease = data_dir / kLeaseFileName;
    std::error_code error;
    if (fs::exists(lease, error)) write_small_file(lease, kLeaseStop);
}

void unregister_host_autostart() { (void)platform::remove_autostart_entry(kHostAutostartName); }

void unregister_client_sync_autostart() { (void)platform::remove_autostart_entry(kClientSyncAutostartName); }

void register_host_autostart(const fs::path& executable, const fs::path& data_dir) {
    (void)platform::write_autostart_entry({
        .name = std::string(kHostAutostartName),
        .title = "Korva LAN host",
        .executable = executable,
        .arguments = {std::string(kShopServerDaemonSwitch), std::string(kDataDirSwitch), data_dir.native()},
    });
}

void leave_lan_roles(const fs::path& data_dir, const StorageConfig&, ShopServerManagedState& state) {
    clear_offline_state(state);
    stop_client_sync_daemon(data_dir);
    unregister_host_autostart();
}

}  // namespace korva::storage
