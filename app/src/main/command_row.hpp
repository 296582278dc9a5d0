#pragma once

// One row of the command table, built from the command's body: the body's parameters say which
// argument kinds the call carries, the row names their keys in the same order, and the body's
// return type says how the answer is written.
//
//   command<storage::check_vault_sync>("check_vault_sync", RunKind::task, {"knownRevision"})
//
// A parameter the table fills from where the command runs (the application handle, the
// station's state: see RunContext) takes no key. Every other parameter is read by the
// record layer's command-argument entry, by its kind with const and & taken off; a
// std::string_view is read as text. Keys that no parameter names are not looked at.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/app_handle.hpp"
#include "commands/command_io.hpp"
#include "json/json_type.hpp"
#include "json/result.hpp"

namespace korva::main {

// "call": runs to completion inside the dispatcher's call; "task": handed whole (argument
// reading included) to the blocking-task pool, answered when its body ends; "file_task": a task
// that runs after every file_task delivered before it has ended (the commands that write export
// files and the settings: a large file must not hold up the event loop, and two saves of the
// settings must land in the order they were sent); "station_task": the same on the station lane
// (the storage commands that may wait on the LAN or on the local host: the event loop never
// waits for a peer, and their answers come in the order the calls were sent).
enum class RunKind { call, task, file_task, station_task };

// The most arguments a command takes.
inline constexpr std::size_t kMostCommandArguments = 4;

struct CommandRow;

// Reads the row's arguments in key order, runs the body, writes the result.
using CommandWrapper = Result<std::string> (*)(const CommandRow& row, const AppHandle& app,
                                            const commands::CommandArgs& args);
// The JSON type of each argument, in key order (json/json_type.hpp).
using ArgumentTypes = std::vector<std::string> (*)();

struct CommandRow {
    std::string_view name;
    RunKind runs;
    CommandWrapper wrapper;
    ArgumentTypes argument_types;
    std::array<std::string_view, kMostCommandArguments> keys{};
};

// A result the body has written as JSON itself (the solver's answer is written as it is made).
struct JsonText {
    std::string text;
};

// A body parameter that the table fills from where the command runs rather than from the
// call's arguments. The table's own file adds the station's state.
template <class Parameter>
struct RunContext {
    static constexpr bool provided = false;
};

template <>
struct RunContext<const AppHandle&> {
    static constexpr bool provided = true;
    static const AppHandle& get(const AppHandle& app) { return app; }
};

namespace command_rows {

template <class T>
inline constexpr bool is_body_result = false;
template <class T>
inline constexpr bool is_body_result<Result<T>> = true;

// What an argument is read as: a view is read as the text it views.
template <class Parameter>
using ArgumentKind = std::conditional_t<std::is_same_v<std::remove_cvref_t<Parameter>, std::string_view>,
                                        std::string, std::remove_cvref_t<Parameter>>;

// Where each parameter's read value is kept until the body runs (nothing for a context one).
template <class Parameter>
using Held = std::conditional_t<RunContext<Parameter>::provided, std::monostate,
                                std::optional<ArgumentKind<Parameter>>>;

template <class... Parameters>
inline constexpr std::size_t argument_count = ((RunContext<Parameters>::provided ? 0u : 1u) + ... + 0u);

// For each parameter, the position of its key among the row's keys.
template <class... Parameters>
constexpr std::array<std::size_t, sizeof...(Parameters)> key_positions() {
    const std::array<bool, sizeof...(Parameters)> from_call{!RunContext<Parameters>::provided...};
    std::array<std::size_t, sizeof...(Parameters)> positions{};
    std::size_t next = 0;
    for (std::size_t i = 0; i < from_call.size(); ++i) positions[i] = from_call[i] ? next++ : 0;
    return positions;
}

template <class Returned>
Result<std::string> answer_of(Returned&& result) {
    using Value = std::remove_cvref_t<Returned>;
    if constexpr (std::is_same_v<Value, Result<JsonText>>) {
        if (!result) return std::unexpected(std::move(result.error()));
        return std::move(result->text);
    } else if constexpr (is_body_result<Value>) {
        return commands::answer_with(result);
    } else {
        return commands::result_json(result);
    }
}

template <class Body>
struct Signature;
template <class Returned, class... Parameters>
struct Signature<Returned (*)(Parameters...)> {
    static constexpr std::size_t arguments = argument_count<Parameters...>;
};
template <class Returned, class... Parameters>
struct Signature<Returned (*)(Parameters...) noexcept> : Signature<Returned (*)(Parameters...)> {};

template <auto Body, class Returned, class... Parameters>
Result<std::string> run(const CommandRow& row, const AppHandle& app, const commands::CommandArgs& args,
                     Returned (*)(Parameters...)) {
    using All = std::tuple<Parameters...>;
    constexpr auto positions = key_positions<Parameters...>();
    std::tuple<Held<Parameters>...> held;
    std::string error;
    // The first argument that fails ends the call with its error; the ones after it are not read.
    const auto read = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) {
        using Parameter = std::tuple_element_t<I, All>;
        if constexpr (RunContext<Parameter>::provided) {
            return true;
        } else {
            auto value = commands::argument<ArgumentKind<Parameter>>(row.name, row.keys[positions[I]], args);
            if (!value) {
                error = std::move(value.error());
                return false;
            }
            std::get<I>(held).emplace(std::move(*value));
            return true;
        }
    };
    const auto pass = [&]<std::size_t I>(std::integral_constant<std::size_t, I>) -> decltype(auto) {
        using Parameter = std::tuple_element_t<I, All>;
        if constexpr (RunContext<Parameter>::provided) {
            return RunContext<Parameter>::get(app);
        } else {
            return std::move(*std::get<I>(held));
        }
    };
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> Result<std::string> {
        if (!(read(std::integral_constant<std::size_t, I>{}) && ...)) return std::unexpected(std::move(error));
        if constexpr (std::is_void_v<Returned>) {
            Body(pass(std::integral_constant<std::size_t, I>{})...);
            return commands::answer_nothing();
        } else {
            return answer_of(Body(pass(std::integral_constant<std::size_t, I>{})...));
        }
    }(std::index_sequence_for<Parameters...>{});
}

template <auto Body>
Result<std::string> wrapper(const CommandRow& row, const AppHandle& app, const commands::CommandArgs& args) {
    return run<Body>(row, app, args, Body);
}

template <class Parameter>
void add_argument_type(std::vector<std::string>& out) {
    if constexpr (!RunContext<Parameter>::provided) out.push_back(json::json_type<ArgumentKind<Parameter>>());
}

template <class Returned, class... Parameters>
std::vector<std::string> argument_types_of(Returned (*)(Parameters...)) {
    std::vector<std::string> out;
    (add_argument_type<Parameters>(out), ...);
    return out;
}

template <auto Body>
std::vector<std::string> argument_types() {
    return argument_types_of(Body);
}

}  // namespace command_rows

// The row of a command whose body takes arguments: one key per argument, in parameter order.
template <auto Body, std::size_t N>
constexpr CommandRow command(std::string_view name, RunKind runs, const std::string_view (&keys)[N]) {
    static_assert(N == command_rows::Signature<decltype(Body)>::arguments, "one key per argument");
    static_assert(N <= kMostCommandArguments);
    CommandRow row{name, runs, command_rows::wrapper<Body>, command_rows::argument_types<Body>};
    for (std::size_t i = 0; i < N; ++i) row.keys[i] = keys[i];
    return row;
}

// The row of a command whose body takes no argument from the call.
template <auto Body>
constexpr CommandRow command(std::string_view name, RunKind runs) {
    static_assert(command_rows::Signature<decltype(Body)>::arguments == 0, "name the arguments' keys");
    return CommandRow{name, runs, command_rows::wrapper<Body>, command_rows::argument_types<Body>};
}

}  // namespace korva::main
