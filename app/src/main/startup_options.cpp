/*
 * Turns the argument list into StartupOptions through separate searches, none of which depends on
 * what another found. The data folder and the HTTP transport take the argument after their switch,
 * while the mode and the self-checks depend on presence alone. loopback_port checks the
 * transport's value, and its refusal fails the whole scan.
 */
#include "main/startup_options.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base/app_config.hpp"
#include "json/result.hpp"

namespace korva::main {
namespace {

std::optional<std::uint16_t> loopback_port(std::string_view value) {
    // The length test requires at least one character after the colon and keeps the index below in
    // range.
    if (!value.starts_with(kLoopbackHost) || value.size() <= kLoopbackHost.size() + 1 ||
        value[kLoopbackHost.size()] != ':') {
        return std::nullopt;
    }
    const std::string_view digits = value.substr(kLoopbackHost.size() + 1);
    std::uint16_t port = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    // The whole remainder must be a number that fits: 8080 passes, 70000 overflows the type, and
    // 80x stops before the end.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return port;
}

}  // namespace

Result<StartupOptions> scan_arguments(std::span<const std::string_view> args) {
    StartupOptions options;
    // Written as i + 1 < size because size - 1 would wrap around on an empty list; a switch in
    // last place has no value and is passed over.
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == kDataDirSwitch) {
            options.data_dir = std::string(args[i + 1]);
            break;
        }
    }
    const auto present = [&](std::string_view option) { return std::ranges::find(args, option) != args.end(); };
    if (present(kShopServerDaemonSwitch)) {
        options.mode = ProcessMode::shop_server_daemon;
    } else if (present(kClientSyncDaemonSwitch)) {
        options.mode = ProcessMode::client_sync_daemon;
    }
    const auto given = [&](std::string_view option) {
        // Skips the program path; for an empty list the offset stays 0, so the iterator does not
        // run past the end.
        return std::ranges::find(args.begin() + (args.empty() ? 0 : 1), args.end(), option) != args.end();
    };
    options.self_check = given(kSelfCheckOption);
    options.self_check_close = given(kSelfCheckCloseOption);
    options.self_check_print = given(kSelfCheckPrintOption);
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] != kIpcHttpOption) continue;
        // A switch in last place gets an empty value, which loopback_port rejects, so it is
        // reported and not ignored.
        const std::string_view value = i + 1 < args.size() ? args[i + 1] : std::string_view();
        const auto port = loopback_port(value);
        if (!port) {
            return std::unexpected(fmt::format(
                "{} takes {}:PORT with PORT from 0 to 65535 (0 picks a free port), not \"{}\"", kIpcHttpOption,
                kLoopbackHost, value));
        }
        options.ipc_http = HttpTransportOption{.port = *port};
        break;
    }
    return options;
}

}  // namespace korva::main
