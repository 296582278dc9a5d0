#pragma once

// What both transports of the command bridge share: the page's request and answer texts, the
// shell's own commands the page may call, and the policy every served asset carries.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "commands/command_io.hpp"
#include "json/result.hpp"

namespace korva::shell {

inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; "
    "font-src 'self' data:; connect-src 'self' https:; frame-src 'self'; worker-src 'self'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'";

// The only shell commands the page is granted: the event subscription pair.
inline constexpr std::string_view kListenCommand = "plugin:event|listen";
inline constexpr std::string_view kUnlistenCommand = "plugin:event|unlisten";

// Events the back end pushes; a subscription names one of them.
inline constexpr std::string_view kPushedEvents[] = {"optimization-progress", "vault-server-updated",
                                                     "app-update-progress"};

// {"cmd":"…","args":{…}} from the page.
struct PageCall {
    std::string command;
    commands::CommandArgs args;
};

// The answer to a call that could not be read or answered for want of memory.
inline constexpr std::string_view kOutOfMemoryText = "not enough memory for this call";

// A page's request text; args default to an empty object.
Result<PageCall> parse_page_call(std::string_view text);

// parse_page_call, with running out of memory while reading as the call's error
// (kOutOfMemoryText), never an abort.
Result<PageCall> read_page_call(std::string_view text);

// {"ok":<result JSON>} or {"error":"<text>"}: the text both transports answer with, byte for
// byte, so the page parses one form whatever carried it.
std::string page_answer_json(const Result<std::string>& answer);

// A shell command other than the granted pair is refused as the grants refuse it; nothing
// when the name is none of the shell's ("plugin:" prefix), so the dispatcher takes it.
std::optional<Result<std::string>> refused_shell_command(std::string_view command);

// The event a subscription call names, when it is one the back end pushes.
std::optional<std::string> subscription_event(const commands::CommandArgs& args);

// Equal lengths and equal bytes, in time that does not depend on where they differ.
bool tokens_equal(std::string_view expected, std::string_view given);

}  // namespace korva::shell
