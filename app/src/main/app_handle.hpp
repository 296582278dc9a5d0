#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace korva::main {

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

private:
    EventSink sink_;
};

}  // namespace korva::main
