#include "storage/storage_log.hpp"

#include "base/app_handle.hpp"
#include "base/log.hpp"

namespace korva::storage {

void log_storage_event(diagnostics::LogLevel level, std::string summary, std::string details) {
    // A handle only tells the logger to use the station's log folder; it sends no events.
    static const main::AppHandle log_target(nullptr);
    diagnostics::log_event(&log_target, level, std::move(summary), std::move(details));
}

}  // namespace korva::storage
