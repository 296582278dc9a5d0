#pragma once

// The setup hook's window sizing, apart from the window toolkit so it can be tested as is.

#include <cstdint>
#include <optional>

namespace korva::main {

struct LogicalSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const LogicalSize&, const LogicalSize&) = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The work area of the monitor that holds the window, in physical pixels, and its scale.
struct MonitorArea {
    PhysicalSize work_area;
    double scale_factor = 1;
};

inline constexpr LogicalSize kDefaultMinimumSize{.width = 1040, .height = 680};
inline constexpr LogicalSize kMinimumSizeThreshold{.width = 640, .height = 500};
inline constexpr double kMonitorMargin = 16;
inline constexpr double kLowestScaleFactor = 0.5;

// At least 0.5; a value that is not a number counts as 0.5.
double effective_scale(double scale_factor);

// Per axis: the work area in logical units less the margin, rounded down and capped at the
// default when it exceeds the threshold, else the default. No monitor: the default.
LogicalSize fitted_minimum_size(const std::optional<MonitorArea>& monitor);

// The size a window smaller than its minimum is enlarged to (the larger of the two per axis),
// or nothing when it already fits.
std::optional<LogicalSize> enlarged_window_size(PhysicalSize inner, double scale_factor, LogicalSize minimum);

}  // namespace korva::main
