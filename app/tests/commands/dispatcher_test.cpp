/*
 * Checks the way from a command name to its answer. Names are taken from the command table itself,
 * so a new row is covered without touching these tests, and they are sent through a CommandBridge
 * with exact and altered spelling. One test calls invoke_handler directly to see what becomes of a
 * call it does not take. The others pin the answers of a few commands that need no arguments, and
 * what a payload of raw bytes does to one that does.
 */
#include <cctype>
#include <set>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/app_config.hpp"
#include "commands/cancel_flag.hpp"
#include "json/result.hpp"
#include "main/command_bridge.hpp"
#include "main/invoke_handler.hpp"
#include "support/calls.hpp"
#include "support/temp_folders.hpp"

namespace korva::main {
namespace {

using test::invoke_text;

TEST(CommandTable, NamesAreUniqueAndWithinTheVocabularyLengths) {
    std::set<std::string_view> names;
    for (const auto& row : command_table()) {
        // insert reports false when the name is already in the set, which is how a duplicate
        // shows.
        EXPECT_TRUE(names.insert(row.name).second) << row.name;
        EXPECT_GE(row.name.size(), 15u) << row.name;
        EXPECT_LE(row.name.size(), 33u) << row.name;
        // Addresses are compared, so the lookup must return the table's own row and not an equal
        // one elsewhere.
        EXPECT_EQ(find_command(row.name), &row);
    }
}

TEST(Dispatcher, EveryRegisteredNameIsHandledAndNoVariantIs) {
    test::TempFolders temp;
    CommandBridge bridge;
    for (const auto& row : command_table()) {
        const std::string name(row.name);
        // An empty object: the command may fail on its arguments, but it is found.
        const std::string answer = invoke_text(bridge, name, "{}");
        EXPECT_NE(answer, "error: Command " + name + " not found");
        std::string upper = name;
        // The cast to unsigned char matters because toupper is undefined for negative char values.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::string capital = name;
        capital[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(capital[0])));
        for (const std::string& variant : {upper, capital, name + " ", " " + name, name + "\n"}) {
            EXPECT_EQ(invoke_text(bridge, variant, "{}"), "error: Command " + variant + " not found");
        }
    }
}

TEST(Dispatcher, NamesOfOtherLengthsAreNotHandled) {
    CommandBridge bridge;
    BlockingPool pool;
    // Lengths 14 and 34 lie just outside the table's range of 15 to 33. The long "get_current"
    // name has 33 characters and is still refused, so a fitting length alone is not enough.
    const std::string names[] = {std::string(14, 'a'), "get_engine_inf", std::string(34, 'b'),
                                 "get_current_app_version_and_moree", ""};
    for (const auto& name : names) {
        Call call;
        call.command = name;
        call.args = test::args_of("{}");
        // A refusal is told by the false return alone. Running the callback as well would answer
        // the call twice, since the caller still has to report that the command was not found.
        call.answer = [&](Result<std::string>) { ADD_FAILURE() << "answered " << name; };
        EXPECT_FALSE(invoke_handler(call, bridge.app(), pool)) << name;
        EXPECT_EQ(call.command, name);  // given back untouched
        EXPECT_EQ(invoke_text(bridge, name, "{}"), "error: Command " + name + " not found");
    }
}

TEST(Dispatcher, CancelSetsTheFlagAndAnswersNull) {
    CommandBridge bridge;
    // The flag is global and outlives a test, so it is reset first. The second cancel shows that
    // repeating it leaves the flag at 1.
    commands::OPTIMIZATION_CANCEL_FLAG.store(0);
    EXPECT_EQ(invoke_text(bridge, "cancel_optimization", "{}"), "null");
    EXPECT_EQ(commands::OPTIMIZATION_CANCEL_FLAG.load(), 1);
    EXPECT_EQ(invoke_text(bridge, "cancel_optimization", "{}"), "null");
    EXPECT_EQ(commands::OPTIMIZATION_CANCEL_FLAG.load(), 1);
}

TEST(Dispatcher, BodiesThatNeverFailIgnoreExtraKeys) {
    test::TempFolders temp;
    CommandBridge bridge;
    EXPECT_EQ(invoke_text(bridge, "get_current_app_version", "{\"x\":[1,{}]}"), "\"0.1.1\"");
    EXPECT_EQ(invoke_text(bridge, "clear_diagnostic_logs", "{\"unused\":null}"), "null");
    // Clearing records an entry of its own, so the list is not empty afterwards. Only its start,
    // summary and end are compared, which leaves the id value and the rest free to vary.
    const std::string logs = invoke_text(bridge, "get_diagnostic_logs", "{\"unused\":1}");
    EXPECT_TRUE(logs.starts_with("[{\"id\":")) << logs;
    EXPECT_NE(logs.find("\"summary\":\"Tanı ve hata logları temizlendi\""), std::string::npos);
    EXPECT_TRUE(logs.ends_with("\"duration_ms\":null}]")) << logs;
    const std::string info = invoke_text(bridge, "get_engine_info", "{}");
    // Doubled braces are fmt's way to write one. The comparison stops before the thread count,
    // which depends on the machine.
    EXPECT_TRUE(info.starts_with(fmt::format("{{\"engine_version\":\"2.9.0-korva.linux.b01\",\"build_id\":\"{}\","
                                             "\"profile\":\"release\",\"log_file_path\":\"{}\",\"cpu_threads\":",
                                             main::kBuildId, temp.log_file().string())))
        << info;
}

TEST(Dispatcher, BytesPayloadFailsEveryArgument) {
    CommandBridge bridge;
    auto answer = bridge.invoke("save_export_file", json::RawBytesPayload{});
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "invalid args `directory` for command `save_export_file`: command save_export_file "
              "expected a value for key directory but the IPC call used a bytes payload");
    // With no argument to read, the same payload does no harm.
    EXPECT_EQ(bridge.invoke("get_current_app_version", json::RawBytesPayload{}).value(), "\"0.1.1\"");
}

}  // namespace
}  // namespace korva::main
