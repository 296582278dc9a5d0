#pragma once

// Threads kept busy beside a benchmark's run (`--busy N`), so a figure can be taken on a quiet
// machine and on a loaded one alike, and the machine's load as /proc/loadavg tells it.

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace korva::bench {

class BusyLoad {
public:
    explicit BusyLoad(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) {
            spinners_.emplace_back([this] {
                // Plain arithmetic on a local: no lock, no allocation, so a child forked meanwhile
                // finds nothing held.
                std::uint64_t x = 1;
                while (!stop_.load(std::memory_order_relaxed)) x = x * 6364136223846793005ULL + 1;
                sink_.fetch_add(x, std::memory_order_relaxed);
            });
        }
    }
    ~BusyLoad() {
        stop_.store(true, std::memory_order_relaxed);
        for (std::thread& t : spinners_) t.join();
    }
    BusyLoad(const BusyLoad&) = delete;
    BusyLoad& operator=(const BusyLoad&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sink_{0};
    std::vector<std::thread> spinners_;
};

// "load 1.52 2.10 1.05 (busy 8, 16 cores)": the 1, 5 and 15 minute load averages.
inline std::string load_line(unsigned busy) {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    // The cores this process may run on (`taskset` narrows them), not all the machine has.
    cpu_set_t set;
    CPU_ZERO(&set);
    const unsigned cores = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set))
                                                                       : std::thread::hardware_concurrency();
    return "load " + (one.empty() ? std::string("unknown") : one + " " + five + " " + fifteen) + " (busy " +
           std::to_string(busy) + ", " + std::to_string(cores) + " cores)";
}

}  // namespace korva::bench
