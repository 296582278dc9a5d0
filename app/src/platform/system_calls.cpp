/*
 * Binds this platform's own functions into one `SystemCalls` table, through which a caller reaches
 * the real system.
 */
#include "platform/system_calls.hpp"

#include "platform/detached_process.hpp"

namespace korva::platform {

SystemCalls linux_system_calls() {
    return {
        .spawn_detached = spawn_detached,
        .write_autostart_entry = write_autostart_entry,
        .remove_autostart_entry = remove_autostart_entry,
        .environment = environment_value,
    };
}

}  // namespace korva::platform
