#pragma once

// The wrappers of the storage and LAN commands: each reads its arguments, runs its body with
// the process's storage state and writes its answer.

#include "base/app_handle.hpp"
#include "commands/command_io.hpp"

namespace korva::main::storage_rows {

using commands::Answer;
using commands::CommandArgs;

Answer load_workspace_vault(const AppHandle& app, const CommandArgs& args);
Answer save_workspace_vault(const AppHandle& app, const CommandArgs& args);
Answer check_vault_sync(const AppHandle& app, const CommandArgs& args);
Answer get_storage_status(const AppHandle& app, const CommandArgs& args);
Answer set_machine_label(const AppHandle& app, const CommandArgs& args);
Answer set_custom_vault_path(const AppHandle& app, const CommandArgs& args);
Answer list_browse_locations(const AppHandle& app, const CommandArgs& args);
Answer start_lan_host_server(const AppHandle& app, const CommandArgs& args);
Answer stop_lan_host_server(const AppHandle& app, const CommandArgs& args);
Answer connect_lan_client(const AppHandle& app, const CommandArgs& args);
Answer disconnect_lan_client(const AppHandle& app, const CommandArgs& args);
Answer enable_lan_offline_mode(const AppHandle& app, const CommandArgs& args);

}  // namespace korva::main::storage_rows
