#pragma once

// The host that runs inside this process when no daemon of this build can answer for the
// station: the station holds it under its host lock.

#include <memory>

#include "shop_server/lan_host.hpp"
#include "storage/station.hpp"

namespace korva::storage {

// The running one, or nothing.
std::shared_ptr<shop_server::HostShared> in_process_host(ShopServerManagedState& station);
// Takes it from the station and stops it.
void stop_in_process_host(ShopServerManagedState& station);

}  // namespace korva::storage
