#pragma once

// The application's identity, fixed when the executable is built.

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace korva::main {

// Reverse-domain identifier; the application's own folders are named after it.
inline constexpr std::string_view kAppIdentifier = "com.tornexa.kavrellopt";
inline constexpr std::string_view kProductName = "Korva";
inline constexpr std::string_view kPackageName = "kavrell-opt-desktop";

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string_view pre_release;     // without the "-"
    std::string_view build_metadata;  // without the "+"

    // "0.1.1", "1.2.3-beta.1+build.5".
    std::string text() const {
        std::string out = fmt::format("{}.{}.{}", major, minor, patch);
        if (!pre_release.empty()) out += fmt::format("-{}", pre_release);
        if (!build_metadata.empty()) out += fmt::format("+{}", build_metadata);
        return out;
    }
};

// The package version: what the updater reports as the running version.
inline constexpr SemanticVersion kAppVersion{
    .major = 0, .minor = 1, .patch = 1, .pre_release = "", .build_metadata = ""};

// The build: named in the logs and the engine information, and by a host daemon to the window
// that looks for a daemon of its own build.
inline constexpr std::string_view kBuildId = "1796782760";

// The switches by which the program starts itself again as one of its background daemons.
inline constexpr std::string_view kShopServerDaemonSwitch = "--shop-server-daemon";
inline constexpr std::string_view kClientSyncDaemonSwitch = "--client-sync-daemon";
inline constexpr std::string_view kDataDirSwitch = "--data-dir";

// The address the program's own services listen on and ask each other at: the station's host
// asked by its own window, the test transport, a test's update server.
inline constexpr std::string_view kLoopbackHost = "127.0.0.1";

}  // namespace korva::main
