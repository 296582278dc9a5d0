#include "main/blocking_pool.hpp"

#include <system_error>

#include "json/result.hpp"

namespace korva::main {

BlockingPool::~BlockingPool() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

Result<void> BlockingPool::submit(std::function<void()> job) {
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
        ++running_;
        guard.unlock();
        try {
            job();
        } catch (...) {
            // A job answers its own call; whatever escapes it must not end the process.
        }
        job = nullptr;  // what the job holds goes before it counts as done
        guard.lock();
        --running_;
        if (running_ == 0 && jobs_.empty()) drained_.notify_all();
    }
}

Result<void> BlockingPool::submit_in_order(std::function<void()> job, Lane which) {
    LaneQueue& lane = lanes_[static_cast<std::size_t>(which)];
    {
        std::lock_guard guard(lock_);
        lane.waiting.push_back(std::move(job));
        if (lane.busy) return {};
        lane.busy = true;
    }
    auto started = submit([this, &lane] { drain_ordered(lane); });
    if (!started) {
        std::lock_guard guard(lock_);
        lane.waiting.pop_back();
        lane.busy = false;
    }
    return started;
}

// The lane's one job: runs the lane's jobs until none is left.
void BlockingPool::drain_ordered(LaneQueue& lane) {
    std::unique_lock guard(lock_);
    while (!lane.waiting.empty()) {
        auto job = std::move(lane.waiting.front());
        lane.waiting.pop_front();
        guard.unlock();
        try {
            job();
        } catch (...) {
            // A job answers its own call; the ones after it still run.
        }
        job = nullptr;
        guard.lock();
    }
    lane.busy = false;
}

bool BlockingPool::wait_until_idle(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    return drained_.wait_for(guard, limit, [&] { return running_ == 0 && jobs_.empty(); });
}

}  // namespace korva::main
