/*
 * Fills the record that names the engine build for the interface, from build constants, the
 * resolved log path and the processor count.
 */
#include "base/engine_info.hpp"

#include "base/app_config.hpp"
#include "base/log.hpp"
#include "platform/folders.hpp"
#include "platform/processors.hpp"

namespace korva::diagnostics {

KORVA_JSON_RECORD_DEFINE(EngineInfo)

EngineInfo engine_info_for(const main::AppHandle* app, std::optional<unsigned> cpu_threads) {
    // An unknown count becomes 4 here; resolving the log path may also create its folder.
    return EngineInfo{
        .engine_version = std::string(ENGINE_VERSION_LABEL),
        .build_id = std::string(main::kBuildId),
        .profile = build_profile(),
        .log_file_path = platform::path_text(log_file_path(app)),
        .cpu_threads = cpu_threads.value_or(kDefaultCpuThreads),
    };
}

EngineInfo engine_info(const main::AppHandle& app) {
    return engine_info_for(&app, platform::available_cpu_threads());
}

}  // namespace korva::diagnostics
