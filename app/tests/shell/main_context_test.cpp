// Work handed to the main context from another thread runs there, never on the thread that
// handed it over, even while no loop is iterating the context at that moment.

#include <memory>
#include <thread>

#include <glib.h>
#include <gtest/gtest.h>

#include "shell/main_context.hpp"

namespace korva::shell {
namespace {

TEST(MainContext, WorkFromAnotherThreadWaitsForTheMainContext) {
    const std::thread::id main_thread = std::this_thread::get_id();
    const auto alive = std::make_shared<bool>(true);
    std::thread::id ran_on;
    int runs = 0;
    std::thread handing([&] { run_on_main_context(alive, [&] { ran_on = std::this_thread::get_id(); ++runs; }); });
    handing.join();
    EXPECT_EQ(runs, 0) << "ran on the handing thread while no loop held the context";
    for (int i = 0; i < 100 && runs == 0; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ran_on, main_thread);
}

TEST(MainContext, WorkOfAWindowThatHasGoneIsDropped) {
    const auto alive = std::make_shared<bool>(true);
    int runs = 0;
    std::thread handing([&] { run_on_main_context(alive, [&] { ++runs; }); });
    handing.join();
    *alive = false;
    for (int i = 0; i < 100; ++i) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace korva::shell
