#pragma once

// What the command line asks of one process: the window, or one of the two background daemons
// that the storage layer starts by running this executable again.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/result.hpp"

namespace korva::main {

enum class ProcessMode { windowed, shop_server_daemon, client_sync_daemon };

// Exit codes of the process.
inline constexpr int kExitDaemonEnded = 0;
inline constexpr int kExitStartupFailed = 101;
inline constexpr int kExitBadCommandLine = 2;
// A daemon that cannot do its work at all (the host's vault does not load), its reason on stderr.
inline constexpr int kExitDaemonFailed = 3;

// The loopback HTTP transport of the command bridge; off unless asked for.
struct HttpTransportOption {
    std::uint16_t port = 0;  // 0: the system picks one
};

struct StartupOptions {
    ProcessMode mode = ProcessMode::windowed;
    std::optional<std::string> data_dir;  // the data folder; verbatim, first --data-dir wins
    std::optional<HttpTransportOption> ipc_http;
    // Once the page has loaded, one command through the page's bridge is printed; for the
    // window's smoke test.
    bool self_check = false;
    // Once the page has loaded: sign in the vault's first user, make an edit and close the window
    // at once; for the smoke test of saving on close.
    bool self_check_close = false;
    // Once the page has loaded, the page asks the window to print it, as its own printing does;
    // for the smoke test that the web view's print dialog opens.
    bool self_check_print = false;
};

inline constexpr std::string_view kIpcHttpOption = "--ipc-http";
inline constexpr std::string_view kSelfCheckOption = "--self-check";
inline constexpr std::string_view kSelfCheckCloseOption = "--self-check-close";
inline constexpr std::string_view kSelfCheckPrintOption = "--self-check-print";

// Scans the whole argument list, the program path at position 0. Options are compared exactly;
// other arguments are ignored. Fails only on an --ipc-http whose value is not 127.0.0.1:PORT.
Result<StartupOptions> scan_arguments(std::span<const std::string_view> args);

}  // namespace korva::main
