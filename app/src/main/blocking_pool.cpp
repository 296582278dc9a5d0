#include "main/blocking_pool.hpp"

#include <system_error>

namespace korva::main {

BlockingPool::~BlockingPool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

std::expected<void, std::string> BlockingPool::submit(std::function<void()> job) {
    std::unique_lock guard(lock_);
    jobs_.push_back(std::move(job));
    if (idle_ < jobs_.size() && threads_.size() < kMaxBlockingThreads) {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error& e) {
            if (threads_.empty()) {
                jobs_.pop_back();
                return std::unexpected(std::string(e.what()));
            }
        }
    }
    guard.unlock();
    wake_.notify_one();
    return {};
}

void BlockingPool::work() {
    std::unique_lock guard(lock_);
    while (true) {
        ++idle_;
        wake_.wait(guard, [&] { return stopping_ || !jobs_.empty(); });
        --idle_;
        if (jobs_.empty()) return;  // stopping, nothing left
        auto job = std::move(jobs_.front());
        jobs_.pop_front();
        guard.unlock();
        try {
            job();
        } catch (...) {
            // A job answers its own call; whatever escapes it must not end the process.
        }
        guard.lock();
    }
}

}  // namespace korva::main
