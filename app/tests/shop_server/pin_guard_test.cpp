// Which PINs the host judges: per address, across all addresses, and for stations it knows.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "shop_server/pin_guard.hpp"
#include "support/temp_folders.hpp"

namespace korva {
namespace {

using shop_server::PinEvent;
using shop_server::PinGuard;
using shop_server::PinVerdict;
using TimePoint = std::chrono::steady_clock::time_point;

constexpr std::string_view kPin = "123456";

struct Guessing {
    PinGuard guard;
    TimePoint now{};

    explicit Guessing(std::size_t tracked = shop_server::kMaxTrackedPeers) : guard(tracked) {}
    shop_server::PinJudgement judge(const std::string& address, std::string_view pin, bool proof = true) {
        return guard.judge(address, proof, pin, kPin, now);
    }
    // One wrong PIN from each of `count` fresh addresses.
    void spend(int count, int first = 0) {
        for (int i = 0; i < count; ++i) judge("10.1.0." + std::to_string(first + i), "000000");
    }
};

TEST(PinGuard, AllAddressesShareOneBudget) {
    Guessing g;
    g.spend(shop_server::kWrongPinBurst);
    EXPECT_EQ(g.guard.wrong_pins_judged(), static_cast<std::uint64_t>(shop_server::kWrongPinBurst));
    // Spent: a fresh address is not judged at all, not even with the right PIN, and the first
    // refusal is logged once.
    auto first = g.judge("10.2.0.1", kPin);
    EXPECT_EQ(first.verdict, PinVerdict::throttled);
    ASSERT_TRUE(first.event);
    EXPECT_EQ(first.event->kind, PinEvent::Kind::budget_spent);
    EXPECT_EQ(g.judge("10.2.0.2", "000001").verdict, PinVerdict::throttled);
    EXPECT_FALSE(g.judge("10.2.0.3", "000001").event) << "logged once per spent budget";
    EXPECT_EQ(g.guard.wrong_pins_judged(), static_cast<std::uint64_t>(shop_server::kWrongPinBurst));

    // One more judgement per refill interval; a right PIN gives its share back.
    g.now += shop_server::kWrongPinRefill;
    EXPECT_EQ(g.judge("10.2.0.4", kPin).verdict, PinVerdict::accepted);
    EXPECT_EQ(g.judge("10.2.0.5", "000002").verdict, PinVerdict::wrong);
    EXPECT_EQ(g.judge("10.2.0.6", kPin).verdict, PinVerdict::throttled);

    // An hour of steady guessing from new addresses: a few hundred judged, whatever the number.
    for (int second = 0; second < 3600; ++second) {
        g.now += std::chrono::seconds(1);
        for (int i = 0; i < 10; ++i) g.judge("10.3." + std::to_string(second % 250) + "." + std::to_string(i), "000003");
    }
    EXPECT_LE(g.guard.wrong_pins_judged(), 300u);
}

TEST(PinGuard, KnownStationsKeepWorkingWhileTheBudgetIsSpent) {
    Guessing g;
    ASSERT_EQ(g.judge("192.168.1.20", kPin).verdict, PinVerdict::accepted);
    ASSERT_EQ(g.judge("127.0.0.9", kPin, false).verdict, PinVerdict::accepted);
    g.spend(shop_server::kWrongPinBurst);
    EXPECT_EQ(g.judge("192.168.1.20", kPin).verdict, PinVerdict::accepted);
    EXPECT_EQ(g.judge("192.168.1.20", kPin).verdict, PinVerdict::accepted);
    // A loopback address proves nothing, so it was never remembered.
    EXPECT_EQ(g.judge("127.0.0.9", kPin, false).verdict, PinVerdict::throttled);
    // A known station that guesses is judged once more, then falls under the budget too.
    EXPECT_EQ(g.judge("192.168.1.20", "000000").verdict, PinVerdict::wrong);
    EXPECT_EQ(g.judge("192.168.1.20", kPin).verdict, PinVerdict::throttled);
}

// A request that was not judged says when a PIN will be judged again: the next refill of the
// budget, or the end of the address's lock-out.
TEST(PinGuard, RefusalsSayWhenToTryAgain) {
    Guessing g;
    g.spend(shop_server::kWrongPinBurst);
    EXPECT_EQ(g.judge("10.2.0.1", kPin).retry_after, shop_server::kWrongPinRefill);
    g.now += std::chrono::milliseconds(14'200);
    EXPECT_EQ(g.judge("10.2.0.1", kPin).retry_after, std::chrono::seconds(1));

    Guessing locking;
    for (int i = 0; i < shop_server::kMaxFailedPins; ++i) locking.judge("10.9.0.1", "000000");
    locking.now += std::chrono::milliseconds(20'500);
    const auto locked = locking.judge("10.9.0.1", kPin);
    EXPECT_EQ(locked.verdict, PinVerdict::locked_out);
    EXPECT_EQ(locked.retry_after, std::chrono::seconds(40));
}

// The stations a host has seen give the right PIN survive its restart: kept owner-only, at most
// kMaxKnownStations of them, the longest unseen forgotten first; damaged lines are passed over.
TEST(PinGuard, KnownStationsAreKeptAcrossARestart) {
    test::TempFolders temp;
    const auto file = temp.root() / shop_server::kKnownStationsFileName;
    {
        Guessing before;
        before.guard.keep_known_in(file);
        for (std::size_t i = 0; i <= shop_server::kMaxKnownStations; ++i) {
            before.now += std::chrono::seconds(1);
            ASSERT_EQ(before.judge(fmt::format("10.4.{}.{}", i / 200, i % 200), kPin).verdict, PinVerdict::accepted);
        }
        EXPECT_EQ(before.judge("127.0.0.9", kPin, false).verdict, PinVerdict::accepted);
    }
    struct stat info{};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = test::read_file(file);
    EXPECT_EQ(std::ranges::count(text, '\n'), static_cast<long>(shop_server::kMaxKnownStations));
    EXPECT_TRUE(text.starts_with("10.4.1.56\n")) << "the most recently seen first";
    EXPECT_EQ(text.find("127.0.0.9"), std::string::npos);
    EXPECT_EQ(text.find("10.4.0.0\n"), std::string::npos) << "the longest unseen went";
    test::write_file(file, text + std::string(500, 'x') + "\n" + "not an address\n");

    Guessing after;
    after.guard.keep_known_in(file);
    after.spend(shop_server::kWrongPinBurst);
    EXPECT_EQ(after.judge("10.4.1.56", kPin).verdict, PinVerdict::accepted);
    EXPECT_EQ(after.judge("10.4.0.1", kPin).verdict, PinVerdict::accepted);
    EXPECT_EQ(after.judge("10.4.0.0", kPin).verdict, PinVerdict::throttled);
    // A known station that guesses is forgotten on disk as well.
    EXPECT_EQ(after.judge("10.4.0.1", "000000").verdict, PinVerdict::wrong);
    EXPECT_EQ(test::read_file(file).find("10.4.0.1\n"), std::string::npos);
}

TEST(PinGuard, OneAddressIsLockedOutAndLogged) {
    Guessing g;
    for (int i = 1; i < shop_server::kMaxFailedPins; ++i) {
        const auto judged = g.judge("10.9.0.1", "000000");
        EXPECT_EQ(judged.verdict, PinVerdict::wrong);
        EXPECT_FALSE(judged.event);
    }
    const auto locking = g.judge("10.9.0.1", "000000");
    ASSERT_TRUE(locking.event);
    EXPECT_EQ(locking.event->kind, PinEvent::Kind::address_locked);
    EXPECT_EQ(locking.event->address, "10.9.0.1");
    EXPECT_EQ(g.judge("10.9.0.1", kPin).verdict, PinVerdict::locked_out);
    EXPECT_EQ(g.judge("10.9.0.2", kPin).verdict, PinVerdict::accepted);
    g.now += shop_server::kPinLockout;
    EXPECT_EQ(g.judge("10.9.0.1", kPin).verdict, PinVerdict::accepted);
}

TEST(PinGuard, AFullTrackerNeverForgetsALockedAddress) {
    Guessing g(2);
    const auto lock_out = [&](const std::string& address) {
        for (int i = 0; i < shop_server::kMaxFailedPins; ++i) g.judge(address, "000000");
    };
    lock_out("10.0.0.1");
    g.judge("10.0.0.2", "000000");
    g.judge("10.0.0.3", "000000");  // full: the unlocked address makes room
    EXPECT_EQ(g.judge("10.0.0.1", kPin).verdict, PinVerdict::locked_out);

    Guessing all_locked(2);
    for (int i = 0; i < shop_server::kMaxFailedPins; ++i) all_locked.judge("10.0.0.1", "000000");
    for (int i = 0; i < shop_server::kMaxFailedPins; ++i) all_locked.judge("10.0.0.2", "000000");
    all_locked.now += shop_server::kWrongPinRefill * 2;
    EXPECT_EQ(all_locked.judge("10.0.0.3", "000000").verdict, PinVerdict::wrong);
    EXPECT_EQ(all_locked.judge("10.0.0.1", kPin).verdict, PinVerdict::locked_out);
    EXPECT_EQ(all_locked.judge("10.0.0.2", kPin).verdict, PinVerdict::locked_out);
}

}  // namespace
}  // namespace korva
