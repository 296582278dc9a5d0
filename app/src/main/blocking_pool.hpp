#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/result.hpp"

namespace korva::main {

// Threads for the commands that wait (the solver, later the vault and the network). A job runs
// on an idle thread, or on a new one while fewer than kMaxBlockingThreads exist, else it waits
// its turn. The destructor runs every job already submitted, then joins the threads.
// The ordered lanes of the pool: the files lane (export files, settings, language packs) and the
// station lane (the storage commands that may wait on the LAN). Each lane runs its jobs one after
// another; the two lanes and the other jobs run beside each other.
enum class Lane : std::size_t { files, station };

class BlockingPool {
public:
    static constexpr std::size_t kMaxBlockingThreads = 64;

    BlockingPool() = default;
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;
    ~BlockingPool();

    // Fails only when no thread can be started to run the job; the job is then dropped.
    Result<void> submit(std::function<void()> job);

    // Like submit, but the job starts only after every job submitted before it to the same lane
    // has ended: in submission order.
    Result<void> submit_in_order(std::function<void()> job, Lane lane = Lane::files);

    // Waits until no job is waiting or running, at most `limit`; true when that happened.
    bool wait_until_idle(std::chrono::milliseconds limit);

private:
    void work();
    struct LaneQueue {
        std::deque<std::function<void()>> waiting;
        bool busy = false;
    };
    void drain_ordered(LaneQueue& lane);

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::condition_variable drained_;
    std::size_t idle_ = 0;
    std::size_t running_ = 0;
    bool stopping_ = false;
    std::array<LaneQueue, 2> lanes_;  // guarded by lock_
};

}  // namespace korva::main
