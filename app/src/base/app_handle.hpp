#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "json/result.hpp"

namespace korva::main {

// What a command needs of the window that called it; the shell attaches the window while it
// exists (the loopback transport alone has none).
class WindowPort {
public:
    virtual ~WindowPort() = default;
    // Opens the system's print dialog for the page the window shows.
    virtual Result<void> print_page() = 0;
};

// The application as a command body sees it: the way to push events to the interface. The
// bridge builds one per process; a body that takes it may emit from any thread.
class AppHandle {
public:
    using EventSink = std::function<void(std::string_view event, const std::string& payload_json)>;

    explicit AppHandle(EventSink sink) : sink_(std::move(sink)) {}

    // Sends one named event with a JSON payload to every subscriber.
    void emit(std::string_view event, const std::string& payload_json) const {
        if (sink_) sink_(event, payload_json);
    }

    WindowPort* window() const { return window_.load(std::memory_order_acquire); }
    void attach_window(WindowPort* window) { window_.store(window, std::memory_order_release); }

private:
    EventSink sink_;
    std::atomic<WindowPort*> window_{nullptr};
};

}  // namespace korva::main
