#pragma once

// The addresses under which other stations can reach this computer's LAN host.

#include <cstdint>
#include <string>
#include <vector>

namespace korva::shop_server {

// "{IPv4}:{port}" of each outgoing interface the system picks for a few private and public
// targets (a UDP connect only chooses the route; nothing is sent), each once, in the order
// found; "127.0.0.1:{port}" when none is found. Never empty.
std::vector<std::string> probe_local_endpoints(std::uint16_t port);

}  // namespace korva::shop_server
