#pragma once

// The one interface through which a transport (the web view's message handler, the loopback
// HTTP bridge, korva-probe, tests) reaches the commands: deliver a call, receive its one answer,
// subscribe to the events the back end pushes.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"
#include "commands/command_io.hpp"
#include "json/result.hpp"
#include "main/blocking_pool.hpp"

namespace korva::main {

// One pushed event: its name and its payload as JSON text.
struct Event {
    std::string event;
    std::string payload;
};

// {"event":"…","payload":…}: one event as a transport sends it (one line, no line feed).
std::string event_json(const Event& event);

class CommandBridge {
public:
    using AnswerFn = std::function<void(Result<std::string>)>;
    using EventFn = std::function<void(const Event&)>;
    using SubscriptionId = std::uint64_t;

    CommandBridge();
    CommandBridge(const CommandBridge&) = delete;
    CommandBridge& operator=(const CommandBridge&) = delete;
    // Waits for the task commands still running.
    ~CommandBridge();

    // Delivers one call. `answer` is called exactly once: before deliver returns for a call
    // command and for an unknown name ("Command {} not found"), on a pool thread for a task.
    // `page` names the page that sent it, as the transport knows it (empty: not known).
    void deliver(std::string command, commands::CommandArgs args, AnswerFn answer, std::string page = {});

    // Runs `job` on a thread of the blocking-task pool (a transport's reading of a large call);
    // fails only when no thread can be started.
    Result<void> run_in_background(std::function<void()> job) {
        return pool_.submit(std::move(job));
    }

    // The page has gone (closed, reloaded, its window destroyed): the runs it asked for end,
    // cancelled. An empty name changes nothing.
    void page_gone(std::string_view page);

    // Runs `job` on the station lane, before every storage command delivered after it (the
    // start-up's storage steps); run here and now when no thread can be started.
    void run_on_station_lane(std::function<void()> job);

    // Waits at most `limit` for the task commands still running; true when none is left.
    bool wait_for_tasks(std::chrono::milliseconds limit) { return pool_.wait_until_idle(limit); }

    // Delivers one call and waits for its answer (a task command included).
    Result<std::string> invoke(std::string command, commands::CommandArgs args);

    // Every event emitted from now until unsubscribe returns reaches `on_event`, on the thread
    // that emitted it, one event at a time. A subscriber must not subscribe or unsubscribe
    // from inside its callback.
    SubscriptionId subscribe(EventFn on_event);
    void unsubscribe(SubscriptionId id);

    // The application handle the commands receive; its events reach the subscribers.
    const AppHandle& app() const { return app_; }
    // The main window, for the commands that act on it; null detaches it.
    void attach_window(WindowPort* window) { app_.attach_window(window); }

private:
    void publish(std::string_view event, const std::string& payload);

    std::mutex subscribers_lock_;
    std::map<SubscriptionId, EventFn> subscribers_;
    SubscriptionId next_subscription_ = 1;
    AppHandle app_;
    BlockingPool pool_;  // last: joined first, while the subscribers still exist
};

}  // namespace korva::main
