#pragma once

// The one window of the application, as the build fixes it.

#include <string_view>

#include "main/window_hooks.hpp"

namespace korva::main {

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kMainWindowTitle = "Korva — by Velmar";
inline constexpr std::string_view kMainWindowDocument = "index.html";
inline constexpr LogicalSize kMainWindowSize{.width = 1280, .height = 840};

// What the window-event hook is told of.
enum class WindowEvent { close_requested, destroyed, other };

// True when the event is the main window's close: the hook then tells the storage layer. A
// close delivers both "close requested" and "destroyed", so this answers true twice per close.
bool is_main_window_close(std::string_view label, WindowEvent event);

}  // namespace korva::main
