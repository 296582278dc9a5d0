/*
 * Carries calls from a transport to the command bodies and events back to the subscribers. Each
 * call goes through deliver to invoke_handler, with the application handle and the pool; invoke
 * adds a future so its caller can block. Events emitted through app_ arrive in publish, which
 * shares the subscriber map with subscribe and unsubscribe under one lock.
 */
#include "main/command_bridge.hpp"

#include <future>

#include "base/log.hpp"
#include "commands/optimization.hpp"
#include "json/result.hpp"
#include "json/writer.hpp"
#include "main/invoke_handler.hpp"

namespace korva::main {

std::string event_json(const Event& event) {
    std::string out = "{\"event\":";
    json::write_string(out, event.event);
    out += ",\"payload\":";
    // The payload goes in unescaped, so it must already be JSON; an empty one would leave nothing
    // after the colon.
    out += event.payload.empty() ? std::string("null") : event.payload;
    out += '}';
    return out;
}

CommandBridge::CommandBridge()
    : app_([this](std::string_view event, const std::string& payload) { publish(event, payload); }) {}

CommandBridge::~CommandBridge() = default;

void CommandBridge::deliver(std::string command, commands::CommandArgs args, AnswerFn answer, std::string page) {
    Call call{.command = std::move(command), .args = std::move(args), .answer = std::move(answer), .page = std::move(page)};
    if (!invoke_handler(call, app_, pool_)) {
        // Reads the name and answer after invoke_handler returned false, so a refused call must be
        // left intact.
        call.answer(std::unexpected(command_not_found(call.command)));
    }
}

void CommandBridge::page_gone(std::string_view page) {
    if (commands::cancel_runs_of_page(page) > 0) {
        diagnostics::log_event(&app_, diagnostics::LogLevel::INFO, "Optimizasyon iptal edildi: başlatan sayfa kapandı", std::string(page));
    }
}

void CommandBridge::run_on_station_lane(std::function<void()> job) {
    auto shared = std::make_shared<std::function<void()>>(std::move(job));
    // A failed submit drops the queued wrapper; the shared pointer keeps the job for running here.
    if (!pool_.submit_in_order([shared] { (*shared)(); }, Lane::station)) (*shared)();
}

Result<std::string> CommandBridge::invoke(std::string command, commands::CommandArgs args) {
    // Shared because std::function needs a copyable callable and a promise is move-only.
    auto promise = std::make_shared<std::promise<Result<std::string>>>();
    auto answered = promise->get_future();
    deliver(std::move(command), std::move(args),
            [promise](Result<std::string> answer) { promise->set_value(std::move(answer)); });
    return answered.get();
}

CommandBridge::SubscriptionId CommandBridge::subscribe(EventFn on_event) {
    std::lock_guard guard(subscribers_lock_);
    const SubscriptionId id = next_subscription_++;
    subscribers_.emplace(id, std::move(on_event));
    return id;
}

void CommandBridge::unsubscribe(SubscriptionId id) {
    std::lock_guard guard(subscribers_lock_);
    subscribers_.erase(id);
}

void CommandBridge::publish(std::string_view event, const std::string& payload) {
    const Event pushed{.event = std::string(event), .payload = payload};
    std::lock_guard guard(subscribers_lock_);
    // Holding the lock through the callbacks means that once unsubscribe returns, its callback is
    // no longer running.
    for (const auto& [id, on_event] : subscribers_) on_event(pushed);
}

}  // namespace korva::main
