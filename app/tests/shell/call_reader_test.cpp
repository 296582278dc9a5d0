#include "json/result.hpp"
#include "shell/call_reader.hpp"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gio/gio.h>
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

// A posted body is read whole in large pieces, whatever its size against a piece (4 MiB), and
// refused past the limit with the transport's own text.
TEST(ReadPostedBody, ReadsWholeAndRefusesPastTheLimit) {
    constexpr std::size_t kPiece = 4u << 20;
    constexpr std::size_t kLimit = 9u << 20;
    struct Case {
        const char* name;
        std::size_t size;
        bool refused;
    };
    const Case cases[] = {
        {"empty", 0, false},
        {"small", 100, false},
        {"one piece exactly", kPiece, false},
        {"a byte past a piece", kPiece + 1, false},
        {"at the limit", kLimit, false},
        {"a byte past the limit", kLimit + 1, true},
    };
    for (const auto& c : cases) {
        std::string text(c.size, 'x');
        for (std::size_t i = 0; i < text.size(); i += 4099) text[i] = static_cast<char>('a' + i % 26);
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
        const auto read = read_posted_body(stream, kLimit);
        g_object_unref(stream);
        g_bytes_unref(bytes);
        if (c.refused) {
            ASSERT_FALSE(read) << c.name;
            EXPECT_EQ(read.error(), "A call may carry at most 9 MiB; this one carried more.") << c.name;
        } else {
            ASSERT_TRUE(read) << c.name << ": " << read.error();
            EXPECT_TRUE(*read == text) << c.name << ": " << read->size() << " bytes read of " << text.size();
        }
    }
}

// A posted call is read on the pool from its source and taken in order with the calls read from
// texts; a source that fails gives its reason as the call's error.
TEST(PageCallReader, ReadsFromASourceInOrder) {
    main::CommandBridge bridge;
    const auto alive = std::make_shared<bool>(true);
    PageCallReader reader(bridge, alive);
    const std::thread::id main_thread = std::this_thread::get_id();
    std::vector<std::string> taken;
    auto take_as = [&](std::string name) {
        return [&, name](Result<PageCall> call) {
            taken.push_back(name + ": " + (call ? call->command : "error " + call.error()));
        };
    };
    reader.read_from(
        [&]() -> Result<std::string> {
            EXPECT_NE(std::this_thread::get_id(), main_thread);
            return large_call(300'000);
        },
        take_as("posted"));
    reader.read(R"({"cmd":"get_engine_info"})", take_as("text"));
    reader.read_from([]() -> Result<std::string> { return std::unexpected(std::string("the body went")); },
                     take_as("failed"));
    EXPECT_EQ(reader.reading(), 3u);
    ASSERT_TRUE(run_main_until([&] { return taken.size() == 3; }));
    EXPECT_EQ(taken[0], "posted: save_export_file");
    EXPECT_EQ(taken[1], "text: get_engine_info");
    EXPECT_EQ(taken[2], "failed: error the body went");
}

}  // namespace
}  // namespace korva::shell
