#pragma once

// The saves of one vault in this process, one at a time in the order they arrived.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace korva::storage {

class VaultQueue {
public:
    class Turn {
    public:
        explicit Turn(VaultQueue& queue) : queue_(queue) {
            std::unique_lock guard(queue_.lock_);
            const std::uint64_t ticket = queue_.issued_++;
            queue_.changed_.wait(guard, [&] { return queue_.serving_ == ticket; });
        }
        ~Turn() {
            {
                std::lock_guard guard(queue_.lock_);
                ++queue_.serving_;
            }
            queue_.changed_.notify_all();
        }
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        VaultQueue& queue_;
    };

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::uint64_t issued_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace korva::storage
