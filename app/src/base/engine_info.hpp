#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "base/app_handle.hpp"
#include "json/record.hpp"

namespace korva::diagnostics {

// Taken when the system cannot tell how many threads the process may run.
inline constexpr std::uint32_t kDefaultCpuThreads = 4;

// What the interface is talking to: the engine build and where its log goes.
struct EngineInfo {
    std::string engine_version;
    std::string build_id;
    std::string profile;
    std::string log_file_path;
    std::uint32_t cpu_threads = kDefaultCpuThreads;

    static constexpr std::string_view json_name = "EngineInfo";
    static constexpr auto json_fields() {
        return std::tuple{
            json::field("engine_version", &EngineInfo::engine_version),
            json::field("build_id", &EngineInfo::build_id),
            json::field("profile", &EngineInfo::profile),
            json::field("log_file_path", &EngineInfo::log_file_path),
            json::field("cpu_threads", &EngineInfo::cpu_threads),
        };
    }
    KORVA_JSON_RECORD(EngineInfo)
};

// The record for a thread count as the system reported it (nothing: it could not tell).
EngineInfo engine_info_for(const main::AppHandle* app, std::optional<unsigned> cpu_threads);

// The record for this machine; creates the log folder when missing. Never fails.
EngineInfo engine_info(const main::AppHandle& app);

}  // namespace korva::diagnostics
