#include "shell/call_reader.hpp"

#include <map>
#include <utility>

#include "json/result.hpp"
#include "shell/main_context.hpp"

namespace korva::shell {

// Lives on the main context only; the pool's jobs reach it through run_on_main_context.
struct PageCallReader::Queue {
    std::uint64_t next_read = 0;
    std::uint64_t next_take = 0;
    std::map<std::uint64_t, std::function<void()>> ready;

    // A call read: taken now if every earlier call was, else kept until they are.
    void arrive(std::uint64_t number, std::function<void()> take) {
        ready.emplace(number, std::move(take));
        while (!ready.empty() && ready.begin()->first == next_take) {
            std::function<void()> job = std::move(ready.begin()->second);
            ready.erase(ready.begin());
            ++next_take;
            job();
        }
    }
};

PageCallReader::PageCallReader(main::CommandBridge& bridge, std::shared_ptr<bool> alive)
    : bridge_(bridge), alive_(std::move(alive)), queue_(std::make_shared<Queue>()) {}

void PageCallReader::read(std::string text, Take take) {
    const std::uint64_t number = queue_->next_read++;
    auto hand_back = [queue = queue_, alive = alive_, number,
                      take = std::make_shared<Take>(std::move(take))](Result<PageCall> call) {
        auto held = std::make_shared<Result<PageCall>>(std::move(call));
        run_on_main_context(alive, [queue, number, take, held] {
            queue->arrive(number, [take, held] { (*take)(std::move(*held)); });
        });
    };
    auto owned = std::make_shared<std::string>(std::move(text));
    auto started = bridge_.run_in_background([owned, hand_back] {
        auto call = read_page_call(*owned);
        // The text goes before the call waits for the main context: it is as large as the call.
        std::string().swap(*owned);
        hand_back(std::move(call));
    });
    if (!started) hand_back(std::unexpected(std::move(started.error())));
}

std::size_t PageCallReader::reading() const {
    return static_cast<std::size_t>(queue_->next_read - queue_->next_take);
}

}  // namespace korva::shell
