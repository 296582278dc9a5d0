/*
 * Reads page calls on the bridge's pool and hands them back in the order they were asked for.
 * `read_from` numbers each call, a pool job fetches and parses its text, and the result returns
 * over the main context to `Queue`, which keeps it until the lower numbers have been taken. A
 * failed read travels the same way and so fills its place in the order.
 */
#include "shell/call_reader.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include <fmt/format.h>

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
        // If call 1 arrives before call 0, it waits in the map; the arrival of 0 then runs both, 0
        // first.
        ready.emplace(number, std::move(take));
        while (!ready.empty() && ready.begin()->first == next_take) {
            std::function<void()> job = std::move(ready.begin()->second);
            ready.erase(ready.begin());
            // The count moves on before the job runs, so a take that calls back into the reader
            // finds the queue up to date.
            ++next_take;
            job();
        }
    }
};

PageCallReader::PageCallReader(main::CommandBridge& bridge, std::shared_ptr<bool> alive)
    : bridge_(bridge), alive_(std::move(alive)), queue_(std::make_shared<Queue>()) {}

void PageCallReader::read(std::string text, Take take) {
    // `Source` is a std::function and must be copyable, so the text is shared rather than copied.
    // It is moved out on the first run, so this source works once.
    auto owned = std::make_shared<std::string>(std::move(text));
    read_from([owned]() -> Result<std::string> { return std::move(*owned); }, std::move(take));
}

void PageCallReader::read_from(Source source, Take take) {
    const std::uint64_t number = queue_->next_read++;
    auto hand_back = [queue = queue_, alive = alive_, number,
                      take = std::make_shared<Take>(std::move(take))](Result<PageCall> call) {
        auto held = std::make_shared<Result<PageCall>>(std::move(call));
        run_on_main_context(alive, [queue, number, take, held] {
            queue->arrive(number, [take, held] { (*take)(std::move(*held)); });
        });
    };
    auto started = bridge_.run_in_background([source = std::move(source), hand_back] {
        Result<PageCall> call = std::unexpected(std::string());
        {
            // The text goes before the call waits for the main context: it is as large as the call.
            auto text = source();
            call = text ? read_page_call(*text) : Result<PageCall>(std::unexpected(std::move(text.error())));
        }
        hand_back(std::move(call));
    });
    // The error must still arrive under its number, or every later call would wait for it and
    // `reading` would never return to 0.
    if (!started) hand_back(std::unexpected(std::move(started.error())));
}

std::size_t PageCallReader::reading() const {
    return static_cast<std::size_t>(queue_->next_read - queue_->next_take);
}

Result<std::string> read_posted_body(GInputStream* body, std::size_t limit) {
    constexpr std::size_t kPieceBytes = 4u << 20;
    std::string text;
    for (;;) {
        const std::size_t at = text.size();
        // Room at least doubles when it runs out, which keeps the copying of a large body small.
        if (text.capacity() < at + kPieceBytes) text.reserve(std::max(2 * text.capacity(), at + kPieceBytes));
        gsize read = 0;
        GError* error = nullptr;
        gboolean whole = FALSE;
        // Read straight into the text's room: no piece is filled first.
        text.resize_and_overwrite(at + kPieceBytes, [&](char* room, std::size_t) {
            whole = g_input_stream_read_all(body, room + at, kPieceBytes, &read, nullptr, &error);
            return at + read;
        });
        if (!whole) {
            const std::string reason = error ? error->message : "";
            if (error) g_error_free(error);
            return std::unexpected(fmt::format("the call's body could not be read: {}", reason));
        }
        // Checked after each piece, so the text exceeds the limit by at most one piece before it
        // is refused.
        if (text.size() > limit) {
            return std::unexpected(fmt::format("A call may carry at most {} MiB; this one carried more.", limit >> 20));
        }
        // A short piece means the stream has ended; a body of exactly 4 MiB takes a second round
        // that reads 0 bytes.
        if (read < kPieceBytes) return text;
    }
}

}  // namespace korva::shell
