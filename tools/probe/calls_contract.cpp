// `korva-probe contract`: the command contract as the back end holds it, written as the
// interface's module ui/src/ipc/backendContract.ts: each command's argument keys from the
// command table, and the field keys of every record the commands read or answer (and of the
// records inside them) from the field tables.

#include <fmt/format.h>

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "base/engine_info.hpp"
#include "base/log.hpp"
#include "biometric/superadmin_check.hpp"
#include "commands/batch_export_file.hpp"
#include "commands/lang_packs.hpp"
#include "json/box.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"
#include "kavdb/wire.hpp"
#include "main/command_table.hpp"
#include "model/config.hpp"
#include "model/labels.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"
#include "registry.hpp"
#include "storage/browse.hpp"
#include "storage/pin_lockout.hpp"
#include "storage/storage_status.hpp"
#include "storage/vault_commands.hpp"
#include "updater/app_update.hpp"

namespace korva::probe {
namespace {

using RecordKeys = std::map<std::string, std::vector<std::string_view>, std::less<>>;

template <class T>
struct Held {
    using type = T;
};
template <class T>
struct Held<std::optional<T>> : Held<T> {};
template <class T>
struct Held<std::vector<T>> : Held<T> {};
template <class T>
struct Held<json::Box<T>> : Held<T> {};

template <class T>
void collect(RecordKeys& out);

template <class Alternatives, std::size_t... I>
void collect_alternatives(RecordKeys& out, std::index_sequence<I...>) {
    (collect<std::variant_alternative_t<I, Alternatives>>(out), ...);
}

// A record's keys in table order, then those of the records its fields hold; a variant's
// alternatives by their names.
template <class T>
void collect(RecordKeys& out) {
    using V = typename Held<T>::type;
    if constexpr (json::JsonRecord<V>) {
        if (out.contains(V::json_name)) return;
        auto& keys = out[std::string(V::json_name)];
        std::apply([&](const auto&... f) { (keys.push_back(f.key), ...); }, V::json_fields());
        std::apply(
            [&](const auto&... f) {
                (collect<typename std::remove_cvref_t<decltype(f)>::value_type>(out), ...);
            },
            V::json_fields());
    } else if constexpr (json::JsonVariant<V>) {
        if (out.contains(V::json_name)) return;
        out[std::string(V::json_name)].assign(V::json_variant_names.begin(),
                                              V::json_variant_names.end());
        using Alternatives = typename V::Alternatives;
        collect_alternatives<Alternatives>(
            out, std::make_index_sequence<std::variant_size_v<Alternatives>>{});
    }
}

std::string quoted_list(const auto& keys) {
    std::string out = "[";
    for (const auto& key : keys) {
        if (key.empty()) continue;
        out += fmt::format("{}'{}'", out.size() > 1 ? ", " : "", key);
    }
    return out + "]";
}

std::string contract_module() {
    std::string out =
        "// Written by `korva-probe contract` from the back end's command table and field tables;\n"
        "// a probe test keeps it equal to what the probe prints. Do not edit by hand.\n\n"
        "// Each command's argument keys, in the order its body reads them.\n"
        "export const backendCommands = {\n";
    for (const auto& row : main::command_table())
        out += fmt::format("  {}: {},\n", row.name, quoted_list(row.keys));
    out += "} as const;\n\n"
           "// Each record's keys as its field table lists them.\n"
           "export const backendRecords = {\n";
    RecordKeys records;
    collect<StockSheet>(records);
    collect<TargetArea>(records);
    collect<OptimizationConfig>(records);
    collect<OptimizationResult>(records);
    collect<OptimizationProgress>(records);
    collect<LabelExportOptions>(records);
    collect<kavdb::KavDbDocument>(records);
    collect<kavdb::StockTransactionDelta>(records);
    collect<kavdb::ConnectedClientInfo>(records);
    collect<diagnostics::EngineInfo>(records);
    collect<diagnostics::DiagnosticLogEntry>(records);
    collect<commands::BatchExportFile>(records);
    collect<commands::InstalledLangPack>(records);
    collect<storage::StorageStatus>(records);
    collect<storage::VaultLoadResult>(records);
    collect<storage::VaultSyncResult>(records);
    collect<storage::BrowseListing>(records);
    collect<storage::PinLockout>(records);
    collect<storage::PinAttempt>(records);
    collect<updater::AppUpdateStatus>(records);
    collect<updater::AppUpdateProgress>(records);
    collect<biometric::BiometricStatus>(records);
    collect<biometric::BiometricAuthResult>(records);
    for (const auto& [name, keys] : records)
        out += fmt::format("  {}: {},\n", name, quoted_list(keys));
    return out + "} as const;";
}

}  // namespace

KORVA_PROBE_VERB(contract,
                 [](std::span<char* const> args, const std::string&) -> Result<std::string> {
                     if (!args.empty()) return json::failure("usage: korva-probe contract");
                     return contract_module();
                 });

}  // namespace korva::probe
