#include "platform/system_calls.hpp"

#include <cstdlib>

#include "platform/detached_process.hpp"
#include "platform/text.hpp"

namespace korva::platform {

std::optional<std::string> environment_text(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

SystemCalls linux_system_calls() {
    return {
        .spawn_detached = spawn_detached,
        .write_autostart_entry = write_autostart_entry,
        .remove_autostart_entry = remove_autostart_entry,
    };
}

}  // namespace korva::platform
