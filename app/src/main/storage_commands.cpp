/*
 * Adapts the storage layer's functions to the one wrapper signature that the command table calls.
 * A wrapper with arguments hands with_arguments the command's name, the argument keys and a
 * lambda, and the lambda passes the typed values on to the storage function of the same purpose.
 * Commands without arguments call storage directly and leave the parameter unnamed. The wrappers
 * hold no state of their own: those that need the storage state fetch it through managed_state at
 * the moment of the call. Results go back as an Answer through answer_with or result_json.
 */
#include "main/storage_commands.hpp"

#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"
#include "storage/browse.hpp"
#include "storage/managed_state.hpp"
#include "storage/station_commands.hpp"
#include "storage/vault_commands.hpp"

namespace korva::main::storage_rows {

using commands::with_arguments;
using kavdb::KavDbDocument;
using kavdb::StockTransactionDelta;

Answer load_workspace_vault(const AppHandle& app, const CommandArgs&) {
    return commands::answer_with(storage::load_workspace_vault(app, storage::managed_state()));
}

// The key list, the template types and the lambda's parameters line up by position, here document
// then delta, so a change to one needs the same change in the other two. The document is a plain
// type and the delta an optional one: the body can run without a delta, but not without a
// document.
Answer save_workspace_vault(const AppHandle& app, const CommandArgs& args) {
    return with_arguments<KavDbDocument, std::optional<StockTransactionDelta>>(
        "save_workspace_vault", args, {"document", "delta"},
        [&app](KavDbDocument document, std::optional<StockTransactionDelta> delta) {
            return commands::answer_with(
                storage::save_workspace_vault(app, storage::managed_state(), document, delta));
        });
}

// The revision is read as an unsigned 64-bit number, so a negative one has no value in this type.
// The key is knownRevision in camel case, unlike the C++ parameter, and must match what the
// interface sends.
Answer check_vault_sync(const AppHandle& app, const CommandArgs& args) {
    return with_arguments<std::uint64_t>("check_vault_sync", args, {"knownRevision"},
                                         [&app](std::uint64_t known_revision) {
                                             return commands::answer_with(storage::check_vault_sync(
                                                 app, storage::managed_state(), known_revision));
                                         });
}

// Reads the state alone, so the app handle stays unnamed; the parameter remains because the
// wrappers share one signature.
Answer get_storage_status(const AppHandle&, const CommandArgs&) {
    return commands::result_json(storage::get_storage_status(storage::managed_state()));
}

Answer set_machine_label(const AppHandle& app, const CommandArgs& args) {
    // The command's name is repeated here as text, so renaming the command means changing this
    // string as well as the function; the compiler does not tie them together.
    return with_arguments<std::string>("set_machine_label", args, {"machineLabel"},
                                       [&app](std::string machine_label) {
                                           return commands::answer_with(storage::set_machine_label(
                                               app, storage::managed_state(), machine_label));
                                       });
}

// Both values are optional and independent of each other, so the storage function has to tell
// apart four combinations, including neither a path nor a seed document.
Answer set_custom_vault_path(const AppHandle& app, const CommandArgs& args) {
    return with_arguments<std::optional<std::string>, std::optional<KavDbDocument>>(
        "set_custom_vault_path", args, {"customPath", "seedDocument"},
        [&app](std::optional<std::string> custom_path, std::optional<KavDbDocument> seed_document) {
            return commands::answer_with(
                storage::set_custom_vault_path(app, storage::managed_state(), custom_path, seed_document));
        });
}

// Uses neither the app handle nor the storage state, so the lambda captures nothing and the
// listing depends on the given path alone.
Answer list_browse_locations(const AppHandle&, const CommandArgs& args) {
    return with_arguments<std::optional<std::string>>("list_browse_locations", args, {"dirPath"},
                                                      [](std::optional<std::string> dir_path) {
                                                          return commands::result_json(
                                                              storage::list_browse_locations(dir_path));
                                                      });
}

// The 16-bit port type limits the number to 0 through 65535. The optional flag has three states,
// absent, false and true, and is passed on unchanged so that the storage function decides what
// absence means.
Answer start_lan_host_server(const AppHandle& app, const CommandArgs& args) {
    return with_arguments<std::optional<std::uint16_t>, std::optional<bool>, std::optional<KavDbDocument>>(
        "start_lan_host_server", args, {"port", "regeneratePin", "seedDocument"},
        [&app](std::optional<std::uint16_t> port, std::optional<bool> regenerate_pin,
               std::optional<KavDbDocument> seed_document) {
            return commands::answer_with(storage::start_lan_host_server(app, storage::managed_state(), port,
                                                                        regenerate_pin, seed_document));
        });
}

Answer stop_lan_host_server(const AppHandle& app, const CommandArgs&) {
    return commands::answer_with(storage::stop_lan_host_server(app, storage::managed_state()));
}

// Address and PIN are both strings, so swapping them in the key list or in the call would still
// compile; keep the order host address, then PIN.
Answer connect_lan_client(const AppHandle& app, const CommandArgs& args) {
    return with_arguments<std::string, std::string>("connect_lan_client", args, {"hostAddr", "pin"},
                                                    [&app](std::string host_addr, std::string pin) {
                                                        return commands::answer_with(storage::connect_lan_client(
                                                            app, storage::managed_state(), host_addr, pin));
                                                    });
}

Answer disconnect_lan_client(const AppHandle& app, const CommandArgs&) {
    return commands::answer_with(storage::disconnect_lan_client(app, storage::managed_state()));
}

Answer enable_lan_offline_mode(const AppHandle& app, const CommandArgs&) {
    return commands::answer_with(storage::enable_lan_offline_mode(app, storage::managed_state()));
}

}  // namespace korva::main::storage_rows
