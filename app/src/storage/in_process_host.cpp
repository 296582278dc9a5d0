/*
 * Hands out or clears the station's shared pointer to its running host, both under the station's
 * host lock.
 */
#include "storage/in_process_host.hpp"

#include <mutex>

namespace korva::storage {

std::shared_ptr<shop_server::HostShared> in_process_host(ShopServerManagedState& station) {
    std::lock_guard guard(station.host_lock);
    return station.in_process_host;
}

void stop_in_process_host(ShopServerManagedState& station) {
    std::shared_ptr<shop_server::HostShared> host;
    {
        std::lock_guard guard(station.host_lock);
        host = std::move(station.in_process_host);
        station.in_process_host.reset();
    }
    // Stopped after the lock is released, so callers asking for the host need not wait for it.
    if (host) shop_server::stop_host(*host);
}

}  // namespace korva::storage
