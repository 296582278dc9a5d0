#pragma once

// The updater's HTTP GET on libcurl: https only (plain http to 127.0.0.1 only when a test allows
// it), redirects followed by hand so that the request's own headers never reach another origin,
// time-outs and size limits of its own.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/result.hpp"

namespace korva::updater {

inline constexpr long kConnectTimeoutSeconds = 10;
inline constexpr long kCheckTimeoutSeconds = 30;
// A whole package download ends by then however it trickles, so that the person may try again:
// the update dialog cannot be closed while it runs.
inline constexpr long kPackageDownloadSeconds = 5 * 60;
// A download slower than this for that long is given up.
inline constexpr long kLowSpeedBytesPerSecond = 1024;
inline constexpr long kLowSpeedSeconds = 60;
inline constexpr int kMaxRedirects = 5;
inline constexpr std::uint64_t kMaxPackageBytes = 512ull << 20;

using PieceCallback = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;

struct HttpGet {
    std::string url;
    // Sent to the first address's origin only; dropped once a redirect leaves it.
    std::vector<std::pair<std::string, std::string>> origin_headers;
    std::string accept;
    bool allow_loopback_http = false;
    // The limit on the whole request, redirects included; 0: none.
    long timeout_seconds = 0;
    // What the text of a request given up at that limit calls it.
    std::string_view name = "The update request";
    std::uint64_t max_body_bytes = kMaxPackageBytes;
    // Called for every received piece of a 2xx answer's body, before it is appended.
    PieceCallback on_piece;
};

struct HttpAnswer {
    long status = 0;
    std::string reason;  // "Not Found"; empty when the server sent none
    std::string body;    // only of a 2xx answer
};

// "Update address {url} is not allowed: ..." when the address may not be asked; the transport's
// text (with the address in parentheses) when the exchange fails.
Result<HttpAnswer> http_get(const HttpGet& request);

// The parser's reason when `url` is not an absolute address.
Result<void> parse_absolute_url(const std::string& url);

// Whether an address may be asked: https, or http to 127.0.0.1 when `allow_loopback_http`.
Result<void> check_update_address(const std::string& url, bool allow_loopback_http);

// The reason of a status as servers send it: "Not Found".
std::string status_text(long status, const std::string& reason);

}  // namespace korva::updater
