// Start-up rules of the korva executable: the argument scan and the window's fitted minimum.

#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "json/writer.hpp"
#include "main/startup_options.hpp"
#include "main/window_hooks.hpp"
#include "registry.hpp"

using namespace korva;

namespace {

// Windowed shares the return after the switch, so a mode outside the three cases also reads as
// "windowed". The names go into the answer without JSON escaping, so they must stay free of quotes
// and backslashes.
std::string_view mode_name(main::ProcessMode mode) {
    switch (mode) {
        case main::ProcessMode::shop_server_daemon: return "shop_server_daemon";
        case main::ProcessMode::client_sync_daemon: return "client_sync_daemon";
        case main::ProcessMode::windowed: break;
    }
    return "windowed";
}

}  // namespace

// {"args": ["korva", "--data-dir", "A", ...]} → the mode, the data folder and the HTTP port.
KORVA_PROBE_CALL(scan_arguments, [](const json::Value& in) -> Result<std::string> {
    const json::Value* list = in.find("args");
    if (list == nullptr || !list->is_array()) return json::failure("\"args\" is a list of texts");
    // These are views that own no text, so the strings behind them have to stay alive while the
    // scan reads them. One item that is not a string refuses the whole list, and an empty list
    // goes to the scan as it is.
    std::vector<std::string_view> args;
    for (const json::Value& arg : list->as_array()) {
        if (!arg.is_string()) return json::failure("\"args\" is a list of texts");
        args.push_back(arg.as_string());
    }
    const auto options = main::scan_arguments(args);
    if (!options) return json::failure(options.error());
    // Doubled braces are literal braces to fmt. The object is left open after "data_dir": because
    // the folder is arbitrary text and needs write_string for its quoting, as a path with
    // backslashes would otherwise break the JSON.
    std::string out = fmt::format("{{\"mode\":\"{}\",\"data_dir\":", mode_name(options->mode));
    if (options->data_dir) {
        json::write_string(out, *options->data_dir);
    } else {
        out += "null";
    }
    // Each branch brings its own leading comma: port 8080 adds ,"ipc_http_port":8080 and no HTTP
    // option adds the same key with null, so the key is present in both cases.
    out += options->ipc_http ? fmt::format(",\"ipc_http_port\":{}", options->ipc_http->port) : ",\"ipc_http_port\":null";
    out += fmt::format(",\"self_check\":{}}}", options->self_check);
    return out;
});

// {"work_area": [width, height], "scale": s} (physical pixels; no work_area: no monitor) → the
// window's minimum in logical pixels.
KORVA_PROBE_CALL(fitted_minimum_size, [](const json::Value& in) -> Result<std::string> {
    std::optional<main::MonitorArea> monitor;
    // A missing work_area and an explicit null both leave the monitor empty. The tests below run
    // in order: is_array must hold before as_array is called, and the size must be 2 before items
    // 0 and 1 are read.
    if (const json::Value* area = in.find("work_area"); area != nullptr && !area->is_null()) {
        if (!area->is_array() || area->as_array().size() != 2 || !area->as_array()[0].is_u64() ||
            !area->as_array()[1].is_u64()) {
            return json::failure("\"work_area\" is [width, height] in whole pixels");
        }
        // The scale is looked up only when there is a work area. If it is absent or not a number
        // it counts as 1.0, which makes physical and logical pixels equal.
        const json::Value* scale = in.find("scale");
        monitor = main::MonitorArea{
            .work_area = {.width = static_cast<std::uint32_t>(area->as_array()[0].as_u64()),
                          .height = static_cast<std::uint32_t>(area->as_array()[1].as_u64())},
            .scale_factor = scale != nullptr && scale->is_number() ? scale->number_as_f64() : 1.0,
        };
    }
    const main::LogicalSize minimum = main::fitted_minimum_size(monitor);
    return fmt::format("{{\"width\":{},\"height\":{}}}", minimum.width, minimum.height);
});
