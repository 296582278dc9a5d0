// korva-bench-pin-hash: attempts per second against one stored PIN hash, as whoever holds the
// workspace file (a LAN peer with the shop PIN, a copy of the vault) would run them offline, in
// the older fast form and in the salted slow form. Prints one JSON line.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "storage/user_pins.hpp"

namespace {

using namespace korva;
using Clock = std::chrono::steady_clock;

// Six-digit PINs: the whole space a guesser walks.
constexpr double kSixDigitPins = 1'000'000;

struct Rate {
    double attempts_per_s = 0;
    long attempts = 0;
};

// Wrong guesses (the search never stops early) on `threads` threads for about `seconds`.
Rate measure(std::string_view stored, int threads, double seconds) {
    std::atomic<long> attempts{0};
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (long guess = 100'000 + t; Clock::now() < end; guess += threads) {
                (void)storage::pin_matches(fmt::format("{:06}", guess % 1'000'000), stored);
                attempts.fetch_add(1, std::memory_order_relaxed);
            }
        });
    }
    for (auto& worker : workers) worker.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    return {.attempts_per_s = static_cast<double>(attempts.load()) / elapsed, .attempts = attempts.load()};
}

}  // namespace

int main(int argc, char** argv) {
    int threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    double seconds = 5;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view flag = argv[i];
        if (flag == "--threads") threads = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--seconds") seconds = std::max(0.5, std::atof(argv[i + 1]));
        else {
            std::fprintf(stderr, "usage: korva-bench-pin-hash [--threads N] [--seconds S]\n");
            return 2;
        }
    }
    // The PIN sought is not among the guesses: each attempt costs a whole check.
    const std::string fast = storage::fast_pin_hash("9999999");
    const std::string slow = storage::hash_pin("999999").value();
    const Rate fast_one = measure(fast, 1, seconds);
    const Rate slow_one = measure(slow, 1, seconds);
    const Rate slow_all = measure(slow, threads, seconds);
    const Rate fast_all = measure(fast, threads, seconds);
    fmt::print(
        "{{\"threads\":{},\"fast_attempts_per_s_one_core\":{:.0f},\"fast_attempts_per_s_all\":{:.0f},"
        "\"slow_attempts_per_s_one_core\":{:.2f},\"slow_attempts_per_s_all\":{:.2f},"
        "\"fast_seconds_all_six_digit_pins\":{:.2f},\"slow_seconds_all_six_digit_pins\":{:.0f},"
        "\"slow_hours_all_six_digit_pins\":{:.1f}}}\n",
        threads, fast_one.attempts_per_s, fast_all.attempts_per_s, slow_one.attempts_per_s, slow_all.attempts_per_s,
        kSixDigitPins / fast_all.attempts_per_s, kSixDigitPins / slow_all.attempts_per_s,
        kSixDigitPins / slow_all.attempts_per_s / 3600);
    return 0;
}
