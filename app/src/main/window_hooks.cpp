/*
 * Computes window sizes in logical units from physical pixels and a scale factor, and recognizes
 * the main window's closing events. Both sizing functions divide by effective_scale, so a zero,
 * negative or NaN scale cannot spoil the division. The functions keep no state, and the minimum
 * from fitted_minimum_size has the form that enlarged_window_size takes.
 */
#include "main/window_hooks.hpp"
#include "main/window_config.hpp"

#include <algorithm>
#include <cmath>

namespace korva::main {

double effective_scale(double scale_factor) {
    // NaN needs its own test: comparisons with it are false, so std::max would return it
    // unchanged.
    return std::isnan(scale_factor) ? kLowestScaleFactor : std::max(scale_factor, kLowestScaleFactor);
}

LogicalSize fitted_minimum_size(const std::optional<MonitorArea>& monitor) {
    if (!monitor) return kDefaultMinimumSize;
    const double scale = effective_scale(monitor->scale_factor);
    const auto axis = [&](std::uint32_t physical, double threshold, double fallback) {
        // For 1366x768 at scale 1.25 the width gives 1076.8, floored to 1076 and capped at 1040,
        // and the height gives 598.4, so 598. At scale 2 the height leaves only 368, not above
        // 500, so it falls back to 680.
        const double room = physical / scale - kMonitorMargin;
        return room > threshold ? std::min(std::floor(room), fallback) : fallback;
    };
    return {
        .width = axis(monitor->work_area.width, kMinimumSizeThreshold.width, kDefaultMinimumSize.width),
        .height = axis(monitor->work_area.height, kMinimumSizeThreshold.height, kDefaultMinimumSize.height),
    };
}

std::optional<LogicalSize> enlarged_window_size(PhysicalSize inner, double scale_factor, LogicalSize minimum) {
    const double scale = effective_scale(scale_factor);
    const LogicalSize logical{.width = inner.width / scale, .height = inner.height / scale};
    if (logical.width >= minimum.width && logical.height >= minimum.height) return std::nullopt;
    // With a minimum of 1040x680, a window of 2400x1200 pixels at scale 2 is 1200x600 logical and
    // becomes 1200x680: the axis that fits is kept.
    return LogicalSize{.width = std::max(logical.width, minimum.width),
                       .height = std::max(logical.height, minimum.height)};
}

bool is_main_window_close(std::string_view label, WindowEvent event) {
    return label == kMainWindowLabel && (event == WindowEvent::close_requested || event == WindowEvent::destroyed);
}

}  // namespace korva::main
