// The row template: arguments read by the body's parameter kinds under the row's keys, the
// first failing key named, keys no parameter names left alone, the answer written by the
// body's return kind.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "json/result.hpp"
#include "main/command_row.hpp"
#include "support/calls.hpp"

namespace korva::main {
namespace {

// Mixes two required parameters with an optional one. A missing flag prints `none`, which keeps it
// apart from a flag given as false.
std::string joined(std::string_view text, std::uint16_t port, const std::optional<bool>& flag) {
    return fmt::format("{}:{}:{}", text, port, flag ? (*flag ? "yes" : "no") : "none");
}

Result<void> refused(const std::string& why) { return std::unexpected(why); }

// The text is already JSON and must reach the caller as it is, whereas a returned string such as
// that of `joined` gets quotes around it.
Result<JsonText> written(bool ok) {
    if (!ok) return std::unexpected(std::string("not written"));
    return JsonText{"{\"as\":\"written\"}"};
}

// Lives outside the test so that the handle's callback can add to it without capturing anything.
std::vector<std::string> emitted;

void emit_to(const AppHandle& app, std::string event) { app.emit(event, "1"); }

Result<std::uint64_t> nothing_taken() { return 7; }

// Keys pair with the body's parameters in order. The handle in `emit_to` comes from the call
// itself, so that row names one key for two parameters.
constexpr std::array kRows{
    command<joined>("test_joined", RunKind::call, {"text", "port", "flag"}),
    command<refused>("test_refused", RunKind::call, {"why"}),
    command<written>("test_written", RunKind::call, {"ok"}),
    command<emit_to>("test_emit_to", RunKind::call, {"event"}),
    command<nothing_taken>("test_nothing_taken", RunKind::call),
};

// Folds success and failure into one string, so that a single table column can hold either.
std::string answer_text(const Result<std::string>& answer) {
    return answer ? *answer : "error: " + answer.error();
}

TEST(CommandRow, ArgumentsAndAnswersByTheBodysSignature) {
    const AppHandle app([](std::string_view event, const std::string&) { emitted.emplace_back(event); });
    struct Case {
        const char* shows;
        const CommandRow& row;
        const char* args;
        const char* expected;
    };
    // The names bind by position, so they must follow the order of the rows in `kRows`.
    const auto& [joined_row, refused_row, written_row, emit_row, bare_row] = kRows;
    // Parameters are read in order and the first failure ends the call. With port 70000 and flag
    // `"x"` both are wrong, but only `port` is reported, because 70000 is above the u16 maximum of
    // 65535. For an optional key, absent and `null` mean the same.
    const Case cases[] = {
        {"every key given", joined_row, R"({"text":"a","port":80,"flag":true})", R"("a:80:yes")"},
        {"an optional key absent", joined_row, R"({"text":"a","port":80})", R"("a:80:none")"},
        {"an optional key null", joined_row, R"({"text":"a","port":80,"flag":null})", R"("a:80:none")"},
        {"a key no parameter names", joined_row, R"({"text":"a","port":80,"extra":[1,{}]})", R"("a:80:none")"},
        {"a required key missing", joined_row, R"({"text":"a","flag":true})",
         "error: invalid args `port` for command `test_joined`: command test_joined missing required key port"},
        {"a wrong kind", joined_row, R"({"text":5,"port":80})",
         "error: invalid args `text` for command `test_joined`: invalid type: integer `5`, expected a string"},
        {"the first failing key ends the call", joined_row, R"({"text":"a","port":70000,"flag":"x"})",
         "error: invalid args `port` for command `test_joined`: invalid value: integer `70000`, expected u16"},
        {"a key spelled in another case", joined_row, R"({"Text":"a","port":80})",
         "error: invalid args `text` for command `test_joined`: command test_joined missing required key text"},
        {"a body's error unchanged", refused_row, R"({"why":"no \"vault\""})", R"(error: no "vault")"},
        {"a body's own JSON unchanged", written_row, R"({"ok":true})", R"({"as":"written"})"},
        {"a body's own JSON refused", written_row, R"({"ok":false})", "error: not written"},
        {"a context parameter takes no key", emit_row, R"({"event":"ping"})", "null"},
        {"no arguments: every key left alone", bare_row, R"({"x":1})", "7"},
    };
    // The row is passed to its own wrapper, because the error texts need the row's command name
    // and keys.
    for (const auto& c : cases) {
        EXPECT_EQ(answer_text(c.row.wrapper(c.row, app, test::args_of(c.args))), c.expected) << c.shows;
    }
    // Exactly one event is expected, since only the `emit_row` case reaches a body that emits.
    EXPECT_EQ(emitted, std::vector<std::string>{"ping"});
}

TEST(CommandRow, BytesPayloadOnlyForBodiesWithoutArguments) {
    const AppHandle app({});
    // A raw bytes payload has no keys to look up. The first parameter that needs one fails, while
    // a body without parameters never looks and still answers 7.
    const commands::CommandArgs bytes = json::RawBytesPayload{};
    EXPECT_EQ(answer_text(kRows[0].wrapper(kRows[0], app, bytes)),
              "error: invalid args `text` for command `test_joined`: command test_joined expected a value for "
              "key text but the IPC call used a bytes payload");
    EXPECT_EQ(answer_text(kRows[4].wrapper(kRows[4], app, bytes)), "7");
}

}  // namespace
}  // namespace korva::main
