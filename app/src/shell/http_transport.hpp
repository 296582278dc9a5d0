#pragma once

// The loopback HTTP transport of the command bridge, for browser tests and for running with no
// display: the embedded interface under its own paths, POST /ipc/invoke for commands and
// GET /ipc/events for the pushed events, one JSON line each. Bound to 127.0.0.1 only; every
// bridge request carries the per-launch token in the X-Korva-Token header; Host and Origin
// must name this server. Requests are judged on their headers, before their body is read; calls
// are read on a worker. Runs on the default GLib main context.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "json/result.hpp"
#include "main/command_bridge.hpp"
#include "shell/embedded_assets.hpp"
#include "shell/page_bridge.hpp"

namespace korva::shell {

inline constexpr std::string_view kTokenHeader = "X-Korva-Token";
inline constexpr std::string_view kInvokePath = "/ipc/invoke";
inline constexpr std::string_view kEventsPath = "/ipc/events";
// Names the page a call or an event stream comes from (letters, digits, '-' and '_', at most 64):
// a run ends when the page that asked for it has no event stream open any more.
inline constexpr std::string_view kPageHeader = "X-Korva-Page";
inline constexpr std::size_t kTokenBytes = 32;
// Export files and language packs travel as arrays of numbers, about four bytes of text per byte:
// room for a batch of sheet images or a report of many pages, no more.
inline constexpr std::size_t kMaxCallBodyBytes = 96u << 20;
// The first line of an event stream: from here on no event is lost.
inline constexpr std::string_view kStreamOpenLine = "{\"stream\":\"open\"}\n";

class HttpTransport {
public:
    // Listens on 127.0.0.1:port (0 picks a free port) with a fresh random token.
    static Result<std::unique_ptr<HttpTransport>> start(main::CommandBridge& bridge,
                                                                           const AssetTable& assets,
                                                                           std::uint16_t port);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    std::uint16_t port() const;
    const std::string& token() const;
    // http://127.0.0.1:PORT/#token=…: the address to open; the fragment never reaches a server.
    std::string address() const;

    struct State;

private:
    explicit HttpTransport(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace korva::shell
