// `korva-probe contract`: the command contract as the back end holds it, written as the
// interface's module ui/src/ipc/backendContract.ts: each command's argument keys from the
// command table, and the field keys of every record the commands read or answer (and of the
// records inside them) from the field tables, each key with its JSON type.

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
#include "json/json_type.hpp"
#include "json/record.hpp"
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
#include "storage/kept_aside_apply.hpp"
#include "storage/pin_lockout.hpp"
#include "storage/storage_status.hpp"
#include "storage/vault_commands.hpp"
#include "updater/app_update.hpp"

namespace korva::probe {
namespace {

// A key and its JSON type.
using TypedKey = std::pair<std::string_view, std::string>;
using RecordKeys = std::map<std::string, std::vector<TypedKey>, std::less<>>;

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

// What a variant's key holds: the alternative's record, or the one value of a newtype.
template <class Alt>
std::string alternative_type() {
    if constexpr (json::JsonNewtype<Alt>) {
        return json::json_type<std::remove_cvref_t<decltype(std::declval<Alt&>().*(Alt::json_newtype))>>();
    } else {
        return std::string(Alt::json_name);
    }
}

// A record's keys in table order, then those of the records its fields hold; a variant's
// alternatives by their names.
template <class T>
void collect(RecordKeys& out) {
    using V = typename Held<T>::type;
    if constexpr (json::JsonRecord<V>) {
        if (out.contains(V::json_name)) return;
        auto& keys = out[std::string(V::json_name)];
        std::apply(
            [&](const auto&... f) {
                (keys.emplace_back(f.key, json::json_type<typename std::remove_cvref_t<decltype(f)>::value_type>()),
                 ...);
            },
            V::json_fields());
        std::apply(
            [&](const auto&... f) {
                (collect<typename std::remove_cvref_t<decltype(f)>::value_type>(out), ...);
            },
            V::json_fields());
    } else if constexpr (json::JsonVariant<V>) {
        if (out.contains(V::json_name)) return;
        // A variant is an object with one of its alternatives' names as its only key.
        using Alternatives = typename V::Alternatives;
        auto& keys = out[std::string(V::json_name)];
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (keys.emplace_back(V::json_variant_names[I], alternative_type<std::variant_alternative_t<I, Alternatives>>()),
             ...);
        }(std::make_index_sequence<std::variant_size_v<Alternatives>>{});
        collect_alternatives<Alternatives>(
            out, std::make_index_sequence<std::variant_size_v<Alternatives>>{});
    }
}

// `{}` or one `key: 'type',` line per key, indented under its name.
std::string typed_object(const std::vector<TypedKey>& keys) {
    if (keys.empty()) return "{}";
    std::string out = "{\n";
    for (const auto& [key, type] : keys) out += fmt::format("    {}: '{}',\n", key, type);
    return out + "  }";
}

std::string contract_module() {
    std::string out =
        "// Written by `korva-probe contract` from the back end's command table and field tables;\n"
        "// a probe test keeps it equal to what the probe prints. Do not edit by hand.\n\n"
        "// Each command's argument keys with their JSON types, in the order its body reads them.\n"
        "export const backendCommands = {\n";
    for (const auto& row : main::command_table()) {
        const auto types = row.argument_types();
        std::vector<TypedKey> keys;
        for (std::size_t i = 0; i < types.size(); ++i) keys.emplace_back(row.keys[i], types[i]);
        out += fmt::format("  {}: {},\n", row.name, typed_object(keys));
    }
    out += "} as const;\n\n"
           "// Each record's keys with their JSON types, as its field table lists them.\n"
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
    collect<storage::KeptAsideApplied>(records);
    collect<storage::VaultSaveResult>(records);
    collect<kavdb::Changeset>(records);
    collect<storage::BrowseListing>(records);
    collect<storage::PinLockout>(records);
    collect<storage::PinAttempt>(records);
    collect<updater::AppUpdateStatus>(records);
    collect<updater::AppUpdateProgress>(records);
    collect<biometric::BiometricStatus>(records);
    collect<biometric::BiometricAuthResult>(records);
    for (const auto& [name, keys] : records)
        out += fmt::format("  {}: {},\n", name, typed_object(keys));
    return out + "} as const;";
}

}  // namespace

KORVA_PROBE_VERB(contract,
                 [](std::span<char* const> args, const std::string&) -> Result<std::string> {
                     if (!args.empty()) return json::failure("usage: korva-probe contract");
                     return contract_module();
                 });

}  // namespace korva::probe
