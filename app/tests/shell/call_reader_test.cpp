#include "json/result.hpp"
#include "shell/call_reader.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

namespace korva::shell {
namespace {

// Runs the default main context until `done` holds or ten seconds have passed.
template <class Done>
bool run_main_until(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < until) g_main_context_iteration(nullptr, FALSE);
    return done();
}

// A call whose arguments are a long array: reading it takes a while.
std::string large_call(std::size_t numbers) {
    std::string text = R"({"cmd":"save_export_file","args":{"bytes":[)";
    for (std::size_t i = 0; i < numbers; ++i) text += i == 0 ? "255" : ",255";
    return text + "]}}";
}

// Calls are read off the main context and taken there, one after another in the order they
// came, whichever is read first; a text that is no call is taken as its reason.
TEST(PageCallReader, ReadsOffTheMainLoopAndTakesInOrder) {
    main::CommandBridge bridge;
    const auto alive = std::make_shared<bool>(true);
    PageCallReader reader(bridge, alive);
    const std::thread::id main_thread = std::this_thread::get_id();
    std::vector<std::string> taken;
    auto take_as = [&](std::string name) {
        return [&, name](Result<PageCall> call) {
            EXPECT_EQ(std::this_thread::get_id(), main_thread) << name;
            taken.push_back(name + ": " + (call ? call->command : "error " + call.error()));
        };
    };
    reader.read(large_call(300'000), take_as("large"));
    reader.read(R"({"cmd":"get_engine_info"})", take_as("small"));
    reader.read("{\"cmd\":", take_as("cut off"));
    // Nothing is read here, on the caller's loop: every take waits for the main context.
    EXPECT_TRUE(taken.empty());
    EXPECT_EQ(reader.reading(), 3u);
    ASSERT_TRUE(run_main_until([&] { return taken.size() == 3; }));
    EXPECT_EQ(taken[0], "large: save_export_file");
    EXPECT_EQ(taken[1], "small: get_engine_info");
    EXPECT_TRUE(taken[2].starts_with("cut off: error ")) << taken[2];
    EXPECT_EQ(reader.reading(), 0u);

    // Once the window has gone nothing is taken.
    *alive = false;
    reader.read(R"({"cmd":"get_engine_info"})", take_as("late"));
    EXPECT_TRUE(bridge.wait_for_tasks(std::chrono::seconds(10)));
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(taken.size(), 3u);
}

}  // namespace
}  // namespace korva::shell
