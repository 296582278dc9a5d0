#pragma once

// The storage and LAN state of one window process: the in-process outbox lock, the in-process
// host while one runs, and the offline state of a LAN client. The daemons have none.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace korva::shop_server {
struct HostShared;
}

namespace korva::storage {

struct ShopServerManagedState {
    // Guards no data: orders every outbox reader and writer of this process.
    std::shared_ptr<std::mutex> outbox_lock = std::make_shared<std::mutex>();

    std::mutex host_lock;
    std::shared_ptr<shop_server::HostShared> in_process_host;

    std::atomic<std::uint64_t> offline_anchor_revision{0};
    std::mutex reason_lock;
    std::optional<std::string> offline_reason_text;
    std::atomic<bool> offline_mode_active{false};
};

// The process's one state, built on first use.
ShopServerManagedState& managed_state();

// Emergency offline mode off, the anchor moved to `revision` (when not 0), the reason cleared.
void end_offline_mode(ShopServerManagedState& state, std::uint64_t revision);
void set_offline_reason(ShopServerManagedState& state, std::string reason);
std::optional<std::string> offline_reason(ShopServerManagedState& state);
// Everything back to its initial value.
void clear_offline_state(ShopServerManagedState& state);

}  // namespace korva::storage
