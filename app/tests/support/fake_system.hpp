#pragma once

// The operating system as a station test wants it: detached starts and autostart entries
// recorded instead of made, an environment of the test's own, and the station's log kept in
// memory, so a test sees exactly what its own station did.

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/result.hpp"
#include "platform/system_calls.hpp"
#include "storage/station.hpp"

namespace korva::test {

class FakeSystem {
public:
    struct Start {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
    };

    // An environment of its own, or the process's real one.
    explicit FakeSystem(platform::EnvironmentReader environment = platform::environment_value)
        : environment_(std::move(environment)) {}

    // Calls that act on this fake; it must outlive the station that holds them.
    platform::SystemCalls calls() {
        return {
            .spawn_detached =
                [this](const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
                    std::lock_guard guard(lock_);
                    starts_.push_back({executable, arguments});
                    return Result<void>();
                },
            .write_autostart_entry =
                [this](const platform::AutostartEntry& entry) {
                    std::lock_guard guard(lock_);
                    autostart_[entry.name] = entry;
                    return Result<void>();
                },
            .remove_autostart_entry =
                [this](std::string_view name) {
                    std::lock_guard guard(lock_);
                    autostart_.erase(std::string(name));
                    return Result<void>();
                },
            .environment = environment_,
        };
    }

    std::vector<Start> starts() const {
        std::lock_guard guard(lock_);
        return starts_;
    }
    std::optional<platform::AutostartEntry> autostart_entry(std::string_view name) const {
        std::lock_guard guard(lock_);
        auto found = autostart_.find(std::string(name));
        if (found == autostart_.end()) return std::nullopt;
        return found->second;
    }

private:
    platform::EnvironmentReader environment_;
    mutable std::mutex lock_;
    std::vector<Start> starts_;
    std::map<std::string, platform::AutostartEntry> autostart_;
};

// An environment holding only the given variables.
inline platform::EnvironmentReader environment_of(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](std::string_view name) -> std::optional<std::string> {
        auto found = variables.find(std::string(name));
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
}

struct LoggedEntry {
    std::string level;
    std::string summary;
    std::string details;
    friend bool operator==(const LoggedEntry&, const LoggedEntry&) = default;
};

// The entries a station wrote, in order.
class LogRecorder {
public:
    // A log that writes to this recorder; it must outlive the station that holds it.
    storage::StationLog log() {
        return [this](diagnostics::LogLevel level, std::string summary, std::string details) {
            std::lock_guard guard(lock_);
            entries_.push_back({std::string(diagnostics::level_name(level)), std::move(summary), std::move(details)});
        };
    }
    std::vector<LoggedEntry> entries() const {
        std::lock_guard guard(lock_);
        return entries_;
    }

private:
    mutable std::mutex lock_;
    std::vector<LoggedEntry> entries_;
};

}  // namespace korva::test
