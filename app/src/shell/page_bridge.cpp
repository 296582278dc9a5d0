/*
 * Reads a page's JSON call into a command name and arguments, and writes a command's result back
 * as JSON text. Failures travel as error values holding plain text, which page_answer_json escapes
 * into the answer. The functions share no state, and parsing accepts any string as a command, so
 * the name still has to go through refused_shell_command before it is dispatched.
 */
#include "shell/page_bridge.hpp"

#include <algorithm>
#include <new>

#include <fmt/format.h>
#include <sodium.h>

#include "json/result.hpp"
#include "json/text_reader.hpp"
#include "json/writer.hpp"

namespace korva::shell {

Result<PageCall> parse_page_call(std::string_view text) {
    // Arguments carry cut trees, two levels per tree level: the command-argument budget, plus
    // the call's own object.
    auto value = json::parse_text(text, json::kCommandArgumentNesting + 1);
    if (!value) return std::unexpected(value.error());
    if (!value->is_object()) return std::unexpected(std::string("a command call is a JSON object"));
    json::Object& members = value->as_object();
    const auto command = members.find("cmd");
    if (command == members.end() || !command->second.is_string()) {
        return std::unexpected(std::string("a command call names its command as \"cmd\""));
    }
    // Missing or null "args" leave this empty object in place, while an array or a number is
    // handed on as it stands, so a command must check the shape itself.
    PageCall call{.command = command->second.as_string(), .args = json::Value(json::Object{})};
    // Moved, not copied: the arguments are most of a call's memory.
    if (const auto args = members.find("args"); args != members.end() && !args->second.is_null()) {
        call.args = std::move(args->second);
    }
    return call;
}

Result<PageCall> read_page_call(std::string_view text) {
    try {
        return parse_page_call(text);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string(kOutOfMemoryText));
    }
}

std::string page_answer_json(const Result<std::string>& answer) {
    // The result must already be JSON, since it goes in unescaped: [1,2] becomes {"ok":[1,2]}.
    // Only the error text below is quoted.
    if (answer) return fmt::format("{{\"ok\":{}}}", *answer);
    std::string out = "{\"error\":";
    json::write_string(out, answer.error());
    out += '}';
    return out;
}

std::optional<Result<std::string>> refused_shell_command(std::string_view command) {
    if (!command.starts_with("plugin:") || command == kListenCommand || command == kUnlistenCommand) {
        return std::nullopt;
    }
    return std::unexpected(fmt::format("Command {} not allowed by ACL", command));
}

std::optional<std::string> subscription_event(const commands::CommandArgs& args) {
    const auto* object = std::get_if<json::Value>(&args);
    if (object == nullptr) return std::nullopt;
    const json::Value* event = object->find("event");
    if (event == nullptr || !event->is_string()) return std::nullopt;
    if (std::ranges::find(kPushedEvents, std::string_view(event->as_string())) == std::end(kPushedEvents)) {
        return std::nullopt;
    }
    return event->as_string();
}

bool tokens_equal(std::string_view expected, std::string_view given) {
    // The lengths are compared first because sodium_memcmp reads the same number of bytes from
    // both sides. An empty expected token matches nothing, not even an empty one.
    return expected.size() == given.size() && !expected.empty() &&
           sodium_memcmp(expected.data(), given.data(), expected.size()) == 0;
}

}  // namespace korva::shell
