/*
 * Fetches one address over libcurl and returns the final answer, following redirects itself. For
 * each hop http_get checks the address, compares its origin with the first one to decide on the
 * request's own headers, and runs exchange with a deadline shared by all hops. During an exchange,
 * libcurl calls on_header, on_body and on_progress, which report through one Transfer: they
 * collect reason and body, and stop the exchange on size or time. An HTTP error status is an
 * answer, not a failure; a failure means that no final answer was obtained.
 */
#include "updater/update_http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "base/app_config.hpp"
#include "json/result.hpp"

namespace korva::updater {
namespace {

// What the body of a refused or redirecting answer may hold before the exchange is given up.
constexpr std::uint64_t kMaxDiscardedBytes = 1u << 20;

// These deleters let unique_ptr release libcurl's objects on each return path, early error returns
// included.
struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct EasyDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// libcurl's global set-up runs once per process; call_once makes other threads wait until it is
// done.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

struct UrlParts {
    std::string scheme;
    std::string host;
    std::string port;
};

// Without flags curl_url_set refuses a text that has no scheme, which is what makes the address
// absolute. Scheme and host are lowered so that letter case does not make two origins of one.
Result<UrlParts> url_parts(const std::string& url) {
    global_init();
    std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
    if (!handle) return std::unexpected(std::string("out of memory"));
    if (const CURLUcode code = curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK) {
        return std::unexpected(std::string(curl_url_strerror(code)));
    }
    UrlParts parts;
    // libcurl allocates the text, so it is copied and given back with curl_free. A part that is
    // absent leaves its string empty.
    const auto part = [&](CURLUPart which, std::string& into, unsigned flags) {
        char* text = nullptr;
        if (curl_url_get(handle.get(), which, &text, flags) == CURLUE_OK && text != nullptr) into = text;
        curl_free(text);
    };
    part(CURLUPART_SCHEME, parts.scheme, 0);
    part(CURLUPART_HOST, parts.host, 0);
    part(CURLUPART_PORT, parts.port, CURLU_DEFAULT_PORT);
    parts.scheme = lower(parts.scheme);
    parts.host = lower(parts.host);
    return parts;
}

std::string origin_of(const UrlParts& parts) { return fmt::format("{}://{}:{}", parts.scheme, parts.host, parts.port); }

std::string user_agent() { return fmt::format("korva-updater/{}", main::kAppVersion.text()); }

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

// Whole minutes are named as such: 300 gives "5 minutes", 60 "1 minute", but 90 stays "90 s".
std::string duration_text(long seconds) {
    if (seconds % 60 != 0) return fmt::format("{} s", seconds);
    return seconds == 60 ? std::string("1 minute") : fmt::format("{} minutes", seconds / 60);
}

std::string overdue_text(const HttpGet& request, const std::string& url) {
    return fmt::format("{} did not finish within {} and was given up ({})", request.name,
                       duration_text(request.timeout_seconds), url);
}

// State of one exchange, shared by the callbacks through their user pointer. `curl` and `request`
// are borrowed; `overdue` and `error` record why a callback stopped the exchange, which libcurl's
// result code alone does not tell.
struct Transfer {
    CURL* curl = nullptr;
    const HttpGet* request = nullptr;
    Deadline deadline;
    bool overdue = false;
    long status = 0;
    std::string reason;
    std::string body;
    std::uint64_t discarded = 0;
    std::string error;
    std::string location;  // of a redirect
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    // One exchange can bring several status lines, for example an interim answer before the final
    // one. Clearing the reason first keeps the text of the last line only.
    if (line.starts_with("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the reason is what follows the code.
        transfer->reason.clear();
        const std::size_t code = line.find(' ');
        // The npos case is passed on by hand, because npos + 1 wraps to 0 and would search from
        // the start.
        const std::size_t reason = code == std::string_view::npos ? code : line.find(' ', code + 1);
        if (reason != std::string_view::npos) {
            std::string_view text = line.substr(reason + 1);
            while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.remove_suffix(1);
            transfer->reason = std::string(text);
        }
    }
    return size * count;
}

// Returning fewer bytes than were delivered makes libcurl abort, so 0 is how both size limits stop
// the exchange. The body of an answer outside 2xx is only counted, not kept.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
        transfer->discarded += length;
        return transfer->discarded > kMaxDiscardedBytes ? 0 : length;
    }
    // Tested before appending, so the body does not grow past the limit; a body of exactly that
    // size passes. This also catches a server that announced no length.
    if (transfer->body.size() + length > transfer->request->max_body_bytes) {
        transfer->error = fmt::format("The answer is larger than the {} bytes allowed", transfer->request->max_body_bytes);
        return 0;
    }
    if (transfer->request->on_piece) {
        // libcurl gives -1 for an unknown length, which becomes an empty total.
        curl_off_t announced = -1;
        curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
        std::optional<std::uint64_t> total;
        if (announced >= 0) total = static_cast<std::uint64_t>(announced);
        transfer->request->on_piece(length, total);
    }
    transfer->body.append(data, length);
    return length;
}

// Called while the exchange runs, at least about once a second even when nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (!transfer->deadline || std::chrono::steady_clock::now() < *transfer->deadline) return 0;
    // Set before the non-zero return aborts the exchange, so that exchange can tell a missed
    // deadline from other failures.
    transfer->overdue = true;
    return 1;
}

// One exchange, no redirect followed, given up at the deadline.
Result<Transfer> exchange(const HttpGet& request, const std::string& url, bool with_headers, Deadline deadline) {
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl) return std::unexpected(std::string("The update request could not be prepared"));
    Transfer transfer;
    transfer.curl = curl.get();
    transfer.request = &request;
    transfer.deadline = deadline;
    std::unique_ptr<curl_slist, ListDeleter> headers;
    const auto add_header = [&](const std::string& line) {
        // The append returns the head of the same list, so the old pointer is released before the
        // reset; otherwise the reset would free the list it is about to hold.
        curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
        if (grown != nullptr) {
            (void)headers.release();
            headers.reset(grown);
        }
    };
    add_header(fmt::format("Accept: {}", request.accept));
    if (with_headers) {
        for (const auto& [name, value] : request.origin_headers) add_header(fmt::format("{}: {}", name, value));
    }
    char error_buffer[CURL_ERROR_SIZE] = {};
    CURL* c = curl.get();
    // libcurl copies string options, which allows the temporaries below. It does not copy the
    // header list, so `headers` has to live until the transfer ends.
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects stay off here so that http_get can check each new address and decide on the
    // headers again.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_NOPROXY, std::string(main::kLoopbackHost).c_str());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    // Refuses an announced length above the limit before the body arrives; on_body covers the
    // rest.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    curl_easy_setopt(c, CURLOPT_USERAGENT, user_agent().c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error_buffer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    // libcurl calls the progress function only when this is 0; without it the deadline would not
    // be watched.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    const CURLcode code = curl_easy_perform(c);
    if (transfer.overdue) return std::unexpected(overdue_text(request, url));
    if (code != CURLE_OK) {
        // The most exact reason wins: the text set by on_body, then libcurl's detail, then the
        // general text for the code.
        std::string why = !transfer.error.empty() ? transfer.error
                          : error_buffer[0] != '\0' ? std::string(error_buffer)
                                                    : std::string(curl_easy_strerror(code));
        return std::unexpected(fmt::format("The update request failed: {} ({})", why, url));
    }
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &transfer.status);
    if (transfer.status >= 300 && transfer.status <= 399) {
        char* location = nullptr;
        // libcurl resolves a relative redirect to an absolute address here. The text belongs to
        // the handle, so it is copied before the handle is closed.
        curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
        if (location != nullptr) transfer.location = location;
    }
    // The handle is closed on return, so the result must not carry a pointer to it.
    transfer.curl = nullptr;
    return transfer;
}

}  // namespace

Result<void> parse_absolute_url(const std::string& url) {
    auto parts = url_parts(url);
    if (!parts) return std::unexpected(parts.error());
    return {};
}

Result<void> check_update_address(const std::string& url, bool allow_loopback_http) {
    auto parts = url_parts(url);
    if (!parts) return std::unexpected(fmt::format("The update address {} is not allowed: {}", url, parts.error()));
    if (parts->scheme == "https") return {};
    // Plain http needs both the caller's permission and the loopback host.
    if (parts->scheme == "http" && allow_loopback_http && parts->host == main::kLoopbackHost) return {};
    return std::unexpected(fmt::format("The update address {} is not allowed: updates are fetched over https only", url));
}

// The server's own reason wins over the table; a code in neither gives the bare number, such as
// "418".
std::string status_text(long status, const std::string& reason) {
    if (!reason.empty()) return fmt::format("{} {}", status, reason);
    static constexpr std::pair<long, std::string_view> kReasons[] = {
        {400, "Bad Request"}, {401, "Unauthorized"},          {403, "Forbidden"},
        {404, "Not Found"},   {429, "Too Many Requests"},     {500, "Internal Server Error"},
        {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
    };
    const auto* known = std::find_if(std::begin(kReasons), std::end(kReasons),
                                     [&](const auto& entry) { return entry.first == status; });
    return known == std::end(kReasons) ? fmt::format("{}", status) : fmt::format("{} {}", status, known->second);
}

Result<HttpAnswer> http_get(const HttpGet& request) {
    global_init();
    auto first = url_parts(request.url);
    if (!first) return std::unexpected(fmt::format("The update address {} is not allowed: {}", request.url, first.error()));
    // Later hops are compared with this first origin, not with the hop before, so a redirect back
    // to it gets the headers again.
    const std::string origin = origin_of(*first);
    // One limit for the whole request: neither redirects nor a trickle that stays above the
    // low-speed limit may keep it going longer.
    Deadline deadline;
    if (request.timeout_seconds > 0) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(request.timeout_seconds);
    std::string url = request.url;
    for (int hop = 0;; ++hop) {
        // Checked on each hop, so a redirect from https to a plain http address is refused as
        // well.
        if (auto allowed = check_update_address(url, request.allow_loopback_http); !allowed) {
            return std::unexpected(allowed.error());
        }
        auto here = url_parts(url);
        const bool same_origin = here && origin_of(*here) == origin;
        if (deadline && std::chrono::steady_clock::now() >= *deadline) return std::unexpected(overdue_text(request, url));
        auto transfer = exchange(request, url, same_origin, deadline);
        if (!transfer) return std::unexpected(transfer.error());
        // A 3xx without a target, such as 304, is returned as the answer.
        if (transfer->status >= 300 && transfer->status <= 399 && !transfer->location.empty()) {
            // `hop` is 0 for the first address: five redirects are followed, and a sixth, met at
            // hop 5, fails as 6 > 5.
            if (hop + 1 > kMaxRedirects) {
                return std::unexpected(fmt::format("The update request failed: more than {} redirects ({})",
                                                   kMaxRedirects, url));
            }
            url = transfer->location;
            continue;
        }
        return HttpAnswer{.status = transfer->status, .reason = std::move(transfer->reason),
                          .body = std::move(transfer->body)};
    }
}

}  // namespace korva::updater
