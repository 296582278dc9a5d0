#pragma once

// The main window: a GTK window holding one WebKit view that shows the embedded interface from
// the korva: scheme and carries the command bridge to the page.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "json/result.hpp"
#include "main/command_bridge.hpp"
#include "shell/app_context.hpp"

namespace korva::shell {

inline constexpr std::string_view kAppScheme = "korva";
inline constexpr std::string_view kAppOrigin = "korva://app";
inline constexpr std::string_view kMessageHandlerName = "korva";
// The isolated script world that alone sees the message handler.
inline constexpr std::string_view kBridgeWorld = "korva-bridge";
// Where the page's workers post calls of many megabytes (a save, a file) on the app scheme.
inline constexpr std::string_view kPostedCallPath = "/ipc/invoke";
inline constexpr std::string_view kPrintFailure = "Yazdırma başlatılamadı: {}";

struct WindowFolders {
    std::filesystem::path website_data;  // local storage and the rest of the page's data
    std::filesystem::path cache;
};

// What the window checks of itself once its page has loaded; asked for by the smoke tests.
struct WindowSelfChecks {
    bool page = false;   // one command through the page's bridge, printed
    bool close = false;  // sign in, edit, close at once
    bool print = false;  // the page asks the window to print it
};

class DesktopWindow final : public main::WindowPort {
public:
    // Creates and shows the window; the toolkit must be initialised.
    static std::unique_ptr<DesktopWindow> open(const AppContext& context, main::CommandBridge& bridge,
                                               const WindowFolders& folders, WindowSelfChecks checks = {});
    ~DesktopWindow() override;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Opens the system's print dialog for the page the view shows.
    Result<void> print_page() override;

    struct Parts;

private:
    explicit DesktopWindow(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace korva::shell
