/*
 * Finds this computer's addresses by asking the kernel which local address it would use towards
 * each of several targets. Each probe opens its own UDP socket, connects it and reads back the
 * local end. A failed probe only leaves out its target.
 */
#include "shop_server/endpoints.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <optional>

#include <fmt/format.h>

#include "base/app_config.hpp"

namespace korva::shop_server {
namespace {

constexpr std::array<const char*, 5> kRouteTargets{"192.168.0.1", "192.168.1.1", "10.0.0.1", "172.16.0.1",
                                                   "8.8.8.8"};
constexpr std::uint16_t kRouteTargetPort = 80;

std::optional<in_addr> outgoing_address(const char* target) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    std::optional<in_addr> found;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kRouteTargetPort);
    // The wildcard bind leaves the address open and connect then fixes it from the route, so
    // getsockname has to come last.
    if (bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any) == 0 &&
        inet_pton(AF_INET, target, &to.sin_addr) == 1 &&
        connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
        sockaddr_in local{};
        socklen_t length = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 && local.sin_family == AF_INET) {
            found = local.sin_addr;
        }
    }
    // Failed steps above also arrive here, so the descriptor is closed either way.
    close(fd);
    return found;
}

}  // namespace

std::vector<std::string> probe_local_endpoints(std::uint16_t port) {
    std::vector<std::string> endpoints;
    for (const char* target : kRouteTargets) {
        const auto address = outgoing_address(target);
        if (!address) continue;
        const std::uint32_t host_order = ntohl(address->s_addr);
        if (host_order == 0 || (host_order >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &*address, text, sizeof text) == nullptr) continue;
        std::string endpoint = fmt::format("{}:{}", text, port);
        // Targets reached through the same interface give the same text, so repeats are expected.
        if (std::ranges::find(endpoints, endpoint) == endpoints.end()) endpoints.push_back(std::move(endpoint));
    }
    if (endpoints.empty()) endpoints.push_back(fmt::format("{}:{}", main::kLoopbackHost, port));
    return endpoints;
}

}  // namespace korva::shop_server
