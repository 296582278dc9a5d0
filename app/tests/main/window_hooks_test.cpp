/*
 * Checks the window size rules and which window events count as closing the main window.
 * `fitted_minimum_size` derives a minimum from the monitor's work area, and `enlarged_window_size`
 * compares a window with such a minimum.
 */
#include "main/window_hooks.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>

namespace korva::main {
namespace {

TEST(FittedMinimumSize, MonitorCases) {
    struct Case {
        std::string_view name;
        PhysicalSize work_area;
        double scale;
        LogicalSize minimum;
    };
    // Each side is divided by the scale, reduced by 16 and capped at 1040 or 680. Results not
    // above 640 or 500 give the default for that side. For `height_not_above_threshold`, 1280 /
    // 1.5 - 16 gives 837, but 680 / 1.5 - 16 is about 437, so the height stays 680.
    const Case cases[] = {
        {"full_hd", {1920, 1040}, 1.0, {1040, 680}},
        {"laptop_at_125", {1366, 728}, 1.25, {1040, 566}},
        {"height_not_above_threshold", {1280, 680}, 1.5, {837, 680}},
        {"exactly_at_threshold", {656, 516}, 1.0, {1040, 680}},
        {"one_above_threshold", {657, 517}, 1.0, {641, 501}},
        {"scale_below_half_counts_as_half", {800, 560}, 0.25, {1040, 680}},
        {"nan_scale_counts_as_half", {800, 560}, std::numeric_limits<double>::quiet_NaN(), {1040, 680}},
        {"zero_work_area", {0, 0}, 1.0, {1040, 680}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fitted_minimum_size(MonitorArea{.work_area = c.work_area, .scale_factor = c.scale}), c.minimum)
            << c.name;
    }
    EXPECT_EQ(fitted_minimum_size(std::nullopt), kDefaultMinimumSize);
}

TEST(EnlargedWindowSize, OnlyWhenSmallerThanTheMinimum) {
    // The window is in physical pixels: 1200x700 at 1.5 is 800x467 logical, so both sides grow.
    EXPECT_EQ(enlarged_window_size({1200, 700}, 1.5, {837, 680}), (LogicalSize{837, 680}));
    // Only the side that is too small changes. An empty answer means that no resize is needed.
    EXPECT_EQ(enlarged_window_size({1100, 600}, 1.0, {1040, 680}), (LogicalSize{1100, 680}));
    EXPECT_EQ(enlarged_window_size({1280, 840}, 1.0, {1040, 680}), std::nullopt);
    EXPECT_EQ(enlarged_window_size({1040, 680}, 1.0, {1040, 680}), std::nullopt);
}

}  // namespace
}  // namespace korva::main

#include "main/window_config.hpp"

namespace korva::main {
namespace {

TEST(MainWindowClose, OnlyTheMainWindowsCloseEvents) {
    EXPECT_TRUE(is_main_window_close("main", WindowEvent::close_requested));
    EXPECT_TRUE(is_main_window_close("main", WindowEvent::destroyed));
    EXPECT_FALSE(is_main_window_close("main", WindowEvent::other));
    EXPECT_FALSE(is_main_window_close("Main", WindowEvent::destroyed));
    EXPECT_FALSE(is_main_window_close("about", WindowEvent::close_requested));
}

}  // namespace
}  // namespace korva::main
