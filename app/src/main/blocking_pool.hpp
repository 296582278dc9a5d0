#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korva::main {

// Threads for the commands that wait (the solver, later the vault and the network). A job runs
// on an idle thread, or on a new one while fewer than kMaxBlockingThreads exist, else it waits
// its turn. The destructor runs every job already submitted, then joins the threads.
class BlockingPool {
public:
    static constexpr std::size_t kMaxBlockingThreads = 64;

    BlockingPool() = default;
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;
    ~BlockingPool();

    // Fails only when no thread can be started to run the job; the job is then dropped.
    std::expected<void, std::string> submit(std::function<void()> job);

private:
    void work();

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace korva::main
