#pragma once

// Sockets on 127.0.0.1 for the tests' own peers: a listener on a port the system picks, a
// port for a host to bind later, and whether anything still listens on one.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

namespace korva::test {

inline sockaddr_in loopback_address(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A listener on 127.0.0.1 at a port the system picks; `port` is set to it.
inline int loopback_listener(std::uint16_t& port, int backlog = 4) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback_address(0);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, backlog);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

// A free port for a host that binds it itself, below the kernel's ephemeral range, so that no
// other test's client socket is given it before the host binds it. 0 when none was found.
inline std::uint16_t free_port() {
    static std::atomic<unsigned> next{static_cast<unsigned>(getpid()) % 12000u};
    for (int tries = 0; tries < 200; ++tries) {
        const auto port = static_cast<std::uint16_t>(20000u + next++ % 12000u);
        const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback_address(port);
        const bool free = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        if (free) return port;
    }
    return 0;
}

// Whether nothing listens on the port any more: a connection is refused outright. A failed head
// request is not enough, since a stopping listener still resets connections for a while.
inline bool port_refuses(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback_address(port);
    const bool refused = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
    close(fd);
    return refused;
}

}  // namespace korva::test
