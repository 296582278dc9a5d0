/*
 * Serves the shop's document to LAN stations over HTTP and writes their commits to the vault, with
 * a thread for each connection. An accept loop, run by a thread in the app or by a daemon, hands
 * each socket to handle_request, which admits it, reads the head, judges length and PIN, reserves
 * memory, reads the body and routes it. Commits from all threads meet in a queue, where one
 * waiting thread writes the batch for the rest. HostShared holds the common state: the document
 * under db_lock, the queue under queue_lock, the client list under clients_lock.
 */
#include "shop_server/lan_host.hpp"

#include <arpa/inet.h>
#include <pthread.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include <fmt/format.h>

#include <sodium.h>

#include "base/app_config.hpp"
#include "base/log.hpp"
#include "json/finite.hpp"
#include "json/record.hpp"
#include "json/result.hpp"
#include "kavdb/codecs.hpp"
#include "kavdb/commit.hpp"
#include "platform/clock.hpp"
#include "platform/files.hpp"
#include "platform/text.hpp"
#include "shop_server/endpoints.hpp"
#include "shop_server/http_head.hpp"
#include "shop_server/lan_client.hpp"

namespace korva::shop_server {
namespace {

constexpr std::size_t kReadPiece = 4096;
// Twelve attempts with a 150 ms pause after each failed one make up to 1.8 seconds of waiting,
// besides the time the attempts take.
constexpr int kDaemonBindAttempts = 12;
constexpr std::chrono::milliseconds kDaemonBindPause{150};
// Lets the thread that serves the shutdown send its answer before the accept loop is woken; a
// daemon's loop ends serve_as_daemon when it returns.
constexpr std::chrono::milliseconds kWakeDelay{60};
constexpr std::chrono::milliseconds kWakeConnectTimeout{150};
constexpr std::chrono::milliseconds kAcceptPause{50};

// Sealed with a fresh nonce each time, for the vault and for every answer.
Result<kavdb::Bytes> seal_document(const kavdb::KavDbDocument& document) {
    return kavdb::encode_workspace_document(document, kavdb::generate_nonce());
}

// The answer to a transaction that carried changes, sealed as a transaction.
Result<kavdb::Bytes> seal_answer(const kavdb::ShopTxAnswer& answer) {
    // JSON has no form for NaN or infinity, so such a number is refused here with its path and
    // never written into the answer.
    if (auto path = json::non_finite_path(answer.document)) {
        return std::unexpected(fmt::format("Failed to serialize KavDb document: `{}` is not a finite number", *path));
    }
    return kavdb::seal_container(kavdb::kMagicTransaction, kavdb::generate_nonce(), kavdb::bytes_of(answer.to_json()));
}

struct Request {
    std::string method;
    std::string target;
    HttpHead head;
    std::string body;
};

std::string header(const Request& request, std::string_view name) { return request.head.field(name); }

// Gives "address:port", with brackets around IPv6 so that the last colon is surely the port's.
// peer_address and is_loopback_peer depend on this form. A socket whose peer cannot be told gives
// "unknown".
std::string peer_text(int fd) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "unknown";
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        return fmt::format("{}:{}", text, ntohs(v4->sin_port));
    }
    if (address.ss_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        return fmt::format("[{}]:{}", text, ntohs(v6->sin6_port));
    }
    return "unknown";
}

// The address without its port: what the lock-out and the head limit count by.
std::string peer_address(const std::string& peer) {
    if (peer.starts_with('[')) return peer.substr(0, peer.find(']') + 1);
    return peer.substr(0, peer.find(':'));
}

std::string_view reason_phrase(std::uint16_t status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    // A status without a case of its own keeps its number on the wire and only borrows this
    // phrase.
    default: return "Internal Server Error";
    }
}

// `extra_headers`: whole header lines, each ending in CR LF.
void write_response(int fd, std::uint16_t status, std::string_view content_type, std::string_view body,
                    std::string_view extra_headers = {}) {
    const std::string head =
        fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\n{}Connection: close\r\n\r\n", status,
                    reason_phrase(status), content_type, body.size(), extra_headers);
    // Head and body share one deadline, so a peer that reads slowly cannot hold the thread for
    // longer than a single answer time-out.
    const auto deadline = Clock::now() + kAnswerTimeout;
    // write_all returns an error text when it fails; the body is sent only after a whole head. A
    // failed body write is ignored, as there is no other way left to tell the peer.
    if (!write_all(fd, head, deadline).has_value() && !body.empty()) (void)write_all(fd, body, deadline);
    // Ends only the sending side: the peer sees the end of the answer, while drain_briefly can
    // still read from the same socket.
    shutdown(fd, SHUT_WR);
}

void write_text(int fd, std::uint16_t status, std::string_view text) { write_response(fd, status, "text/plain", text); }

// Closing with unread input resets the connection, and the peer may lose the answer: what the
// peer still sends is read and dropped for a moment first.
void drain_briefly(int fd) {
    const auto deadline = Clock::now() + kRefusedDrain;
    char piece[kReadPiece];
    // Bounded by time and by bytes, whichever comes first, so a peer that keeps sending cannot
    // keep the thread.
    for (std::size_t drained = 0; drained < kRefusedDrainBytes;) {
        const ReadOutcome read = read_some(fd, piece, sizeof piece, deadline);
        if (read.error || read.count == 0) return;
        drained += read.count;
    }
}

void write_sealed(int fd, const kavdb::Bytes& bytes) {
    write_response(fd, 200, "application/octet-stream",
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

Request request_of(const HeadParser& parser) {
    Request request;
    request.head = parse_http_head(parser.head());
    request.method = std::string(request.head.start_word(0));
    request.target = std::string(request.head.start_word(1));
    // An empty target becomes "/", which no route matches, so the request ends in a 404.
    if (request.target.empty()) request.target = "/";
    request.body = std::string(parser.rest());
    return request;
}

// A connection's place in the host's table; given back before the socket closes, so the table
// never shuts down a descriptor that was already reused.
class ConnectionSlot {
public:
    ConnectionSlot(ConnectionTable& table, int fd, const std::string& address)
        : table_(table), admission_(table.admit(fd, address, Clock::now())) {}
    // A refused connection holds no place in the table, so there is nothing to give back for it.
    ~ConnectionSlot() {
        if (admission_.admitted) table_.release(admission_.id);
    }
    ConnectionSlot(const ConnectionSlot&) = delete;
    ConnectionSlot& operator=(const ConnectionSlot&) = delete;
    bool admitted() const { return admission_.admitted; }
    Clock::time_point head_deadline() const { return admission_.head_deadline; }
    // False when the host dropped the connection to make room before its head was whole.
    bool head_done() { return table_.head_done(admission_.id); }

private:
    ConnectionTable& table_;
    ConnectionTable::Admission admission_;
};

// The body grows as bytes arrive; nothing is reserved at the declared length.
bool read_body(int fd, std::string& body, std::uint64_t length) {
    // One deadline for the whole body, not for each read: sending a byte now and then does not
    // extend it.
    const auto deadline = Clock::now() + kBodyTimeout;
    char piece[kReadPiece];
    while (body.size() < length) {
        const ReadOutcome read = read_some(fd, piece, std::min<std::uint64_t>(sizeof piece, length - body.size()), deadline);
        if (read.error) return false;
        // A peer that stops early still counts as read, with a short body. A transaction cut this
        // way is then judged when its container is opened.
        if (read.count == 0) break;
        body.append(piece, read.count);
    }
    return true;
}

// What a station sends is judged by the host: a record twice is refused, and audit rows are
// dated no later than the host's clock allows.
std::optional<std::string> receive_document(kavdb::KavDbDocument& document, std::uint64_t now_ms) {
    if (auto repeated = kavdb::repeated_record_id(document)) return fmt::format("Invalid TX payload: {}", *repeated);
    kavdb::bound_audit_times(document.audit_log_table, now_ms);
    return std::nullopt;
}

// The station a commit names, by its id and secret; none from an older station, which is then
// known by its label. A malformed pair is judged by the commit and refused there.
std::optional<kavdb::StationIdentity> station_of(const Request& request) {
    std::string id(trim_ascii(header(request, "x-kav-station-id")));
    std::string key(trim_ascii(header(request, "x-kav-station-key")));
    // Only a pair with both parts empty counts as none. An id without a key is passed on with an
    // empty secret, so a half-filled pair is not mistaken for an older station.
    if (id.empty() && key.empty()) return std::nullopt;
    return kavdb::StationIdentity{.id = std::move(id), .secret = std::move(key)};
}

// Checks from the outside in: container, JSON, transaction id, then the document. Nothing reaches
// the commit queue until all of these pass, and each refusal up to there is a 400.
void serve_transaction(int fd, HostShared& host, const Request& request, const std::string& label,
                       const std::string& peer, bool host_local, const main::AppHandle* app) {
    auto opened = kavdb::open_container(kavdb::bytes_of(request.body), kavdb::kMagicTransaction);
    if (!opened) return write_text(fd, 400, opened.error());
    const std::string_view json(reinterpret_cast<const char*>(opened->data()), opened->size());
    auto payload = json::read_whole_text<kavdb::ShopTxPayload>(json);
    if (!payload) return write_text(fd, 400, fmt::format("Invalid TX payload: {}", payload.error()));
    if (payload->delta && !kavdb::is_station_tx_id(payload->delta->ledger_entry.tx_id)) {
        return write_text(fd, 400, fmt::format("Invalid TX payload: {}", kavdb::tx_id_refusal()));
    }
    // Either part may be missing, but not both: the client leaves the document out when it would
    // not fit beside the changes.
    if (!payload->document && !payload->changes) {
        return write_text(fd, 400, "Invalid TX payload: a transaction carries a document or its changes.");
    }
    if (payload->document) {
        if (auto refused = receive_document(*payload->document, host.station->now_ms())) return write_text(fd, 400, *refused);
    }
    const kavdb::Changeset* changes = payload->changes ? &*payload->changes : nullptr;
    const std::optional<kavdb::StationIdentity> station = station_of(request);
    // Fills the document field when only changes were sent. document_sent is then false and
    // commit_transaction passes a null document on, so this empty one is never taken for the
    // station's content.
    const kavdb::KavDbDocument none;
    auto committed = commit_transaction(host,
                                        {.base_revision = payload->base_revision,
                                         .document = payload->document ? *payload->document : none,
                                         .delta = payload->delta, .changes = changes,
                                         .station = station ? &*station : nullptr,
                                         .document_sent = payload->document.has_value()},
                                        label, app);
    // The answer to a station without changes is a bare document with no place for a refusal, so
    // the refusal becomes an error and gets a status below.
    if (committed && committed->refused && !changes) committed = std::unexpected(committed->refused->message);
    if (!committed) {
        // The kind of failure is told from its text, and the first match wins. Texts that no test
        // recognises, such as a failed vault write, become 500. Rewording a message therefore also
        // means checking the test that looks for it.
        const std::uint16_t status = refused_as_too_large(committed.error())        ? 413
                                     : refused_as_beyond_kept_ids(committed.error()) ? kStatusBeyondKeptIds
                                     : refused_as_changed(committed.error())         ? kStatusChangedSinceLoaded
                                     : kavdb::refused_for_station(committed.error()) ? 400
                                                                                     : 500;
        return write_text(fd, status, committed.error());
    }
    // The host's own window is left out of the client list. Others are recorded with the revision
    // this answer gives them.
    if (!host_local) record_client(host, label, peer, host.station->now_ms(), committed->document.meta.revision);
    // A station that sends its changes reads what became of them.
    auto sealed = changes ? seal_answer({.document = std::move(committed->document), .merged = committed->merged,
                                         .conflicts = std::move(committed->conflicts),
                                         .refused = std::move(committed->refused)})
                          : seal_document(committed->document);
    // A commit that went through is already in the vault here; this 500 speaks only of sealing the
    // answer.
    if (!sealed) return write_text(fd, 500, sealed.error());
    write_sealed(fd, *sealed);
}

void serve(int fd, HostShared& host, const Request& request, const std::string& peer, bool host_local,
           const main::AppHandle* app) {
    std::string label(trim_ascii(header(request, "x-kav-client-label")));
    if (label.empty()) label = kDefaultClientLabel;
    // Routes are compared without the query: "/api/v1/head?x=1" matches "/api/v1/head".
    const std::string path = request.target.substr(0, request.target.find('?'));
    const std::uint64_t now = host.station->now_ms();
    if (request.method == "POST" && path == "/api/v1/tx") {
        return serve_transaction(fd, host, request, label, peer, host_local, app);
    }
    if (request.method == "POST" && path == "/api/v1/shutdown") {
        // A right PIN is not enough to stop the host; the request must also come from this
        // computer.
        if (!is_loopback_peer(peer)) return write_text(fd, 403, "Forbidden: shutdown requires local loopback");
        // Set before the wake-up, because the accept loop looks at the flag only after accept
        // returns.
        host.stop.store(true, std::memory_order_seq_cst);
        // Runs apart so that the answer below can go out while it sleeps. It takes the port by
        // value and so does not depend on the host still existing.
        std::thread([port = host.port] { wake_accept_loop(port); }).detach();
        return write_response(fd, 200, "application/json", "{\"ok\":true}");
    }
    if (request.method == "GET" && path == "/api/v1/db") {
        kavdb::KavDbDocument copy = host_document(host);
        // Recorded from the copy, so the revision noted is the one this station receives, even if
        // another commit lands meanwhile.
        if (!host_local) record_client(host, label, peer, now, copy.meta.revision);
        auto sealed = seal_document(copy);
        if (!sealed) return write_text(fd, 500, sealed.error());
        return write_sealed(fd, *sealed);
    }
    if (request.method == "GET" && path == "/api/v1/head") {
        kavdb::ShopHeadResponse head;
        {
            // Only two fields are read under the lock, without copying the document, so frequent
            // status requests stay cheap. The braces release it before the client list takes its
            // own lock.
            std::lock_guard guard(host.db_lock);
            head.revision = host.document.meta.revision;
            head.updated_at_ms = host.document.meta.updated_at_ms;
        }
        head.host_label = host.label;
        // The own window only reads the list; a station is entered or refreshed first and then
        // receives the list with itself in it.
        head.connected_clients = host_local ? list_connected_clients(host, now)
                                            : record_client(host, label, peer, now, head.revision);
        head.daemon_build_id = std::string(main::kBuildId);
        head.daemon_mode = host.daemon_mode;
        return write_response(fd, 200, "application/json", head.to_json());
    }
    // A known path with another method also ends here, as routes match on both.
    write_text(fd, 404, "Not Found");
}

// Every local account can send from any loopback address, so such an address proves nothing.
bool loopback_address(std::string_view address) {
    return address.starts_with("127.") || address == "[::1]" || address.starts_with("[::ffff:127.");
}

bool own_station(const HostShared& host, const Request& request, const std::string& peer) {
    // An empty host key must be ruled out first: a request without the header also gives an empty
    // text, and the two would compare as equal.
    if (host.host_key.empty() || !is_loopback_peer(peer)) return false;
    const std::string key(trim_ascii(header(request, "x-kav-host-key")));
    // Compared in constant time, so the duration does not tell how much of a guessed key was
    // right.
    return kavdb::constant_time_eq(kavdb::bytes_of(key), kavdb::bytes_of(host.host_key));
}

void log_pin_event(const PinEvent& event, const main::AppHandle* app) {
    if (event.kind == PinEvent::Kind::address_locked) {
        diagnostics::log_event(app, diagnostics::LogLevel::WARN, fmt::format("LAN host locked out {} after wrong PINs", event.address),
                               fmt::format("wrong_pins={}, lockout_s={}", kMaxFailedPins,
                                           std::chrono::duration_cast<std::chrono::seconds>(kPinLockout).count()));
    } else {
        diagnostics::log_event(app, diagnostics::LogLevel::WARN, "LAN host stopped judging PINs for a while: too many wrong PINs",
                               fmt::format("last_address={}, refill_s={}", event.address, kWrongPinRefill.count()));
    }
}

PinJudgement judge_pin(HostShared& host, const Request& request, const std::string& peer, const std::string& address,
                       const main::AppHandle* app) {
    const std::string pin(trim_ascii(header(request, "x-kav-pin")));
    // The host's own window bypasses the guard, so wrong PINs sent by others cannot lock it out.
    // It still needs the right PIN; the key replaces only the counting.
    if (own_station(host, request, peer)) {
        const bool right = kavdb::constant_time_eq(kavdb::bytes_of(pin), kavdb::bytes_of(host.pin));
        return {right ? PinVerdict::accepted : PinVerdict::wrong, std::nullopt};
    }
    // The guard gets the address without its port, since a new connection brings a new port and
    // would otherwise count as a new sender.
    const PinJudgement judgement = host.pin_guard.judge(address, !loopback_address(address), pin, host.pin, Clock::now());
    if (judgement.event) log_pin_event(*judgement.event, app);
    return judgement;
}

// A PIN that was not looked at is not called wrong: the station is told to wait, and how long.
void write_pin_refusal(int fd, const PinJudgement& judgement) {
    if (judgement.verdict == PinVerdict::wrong) return write_text(fd, 401, kUnauthorized);
    // The same number goes into the text for the user and into Retry-After for the program.
    const auto seconds = judgement.retry_after.count();
    write_response(fd, 429, "text/plain", fmt::format(fmt::runtime(kPinsRefusedText), seconds),
                   fmt::format("Retry-After: {}\r\n", seconds));
}

// Opens, binds and listens. The Socket owns the descriptor from the first line, so every error
// return closes it.
Result<Socket> bind_listener(std::uint16_t port) {
    Socket listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener) return std::unexpected(platform::system_error_text(errno));
    // Lets a restarted host take its port again while old connections still linger in TIME_WAIT.
    // The result is ignored because bind decides whether the port can be had.
    const int yes = 1;
    (void)setsockopt(listener.fd(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // Listens on all IPv4 interfaces, which is what lets other computers in the LAN reach the
    // host.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(listener.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.fd(), SOMAXCONN) != 0) {
        return std::unexpected(platform::system_error_text(errno));
    }
    return listener;
}

// Asks the socket for its real port. This matters when port 0 was requested: the system then picks
// one, and clients need that number and not 0.
std::uint16_t bound_port(int fd, std::uint16_t fallback) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return fallback;
    return ntohs(address.sin_port);
}

// Owns the listener, so the port is given up when the loop returns. Threads already serving a
// connection run on and keep the host alive through their shared pointer.
void accept_loop(Socket listener, const std::shared_ptr<HostShared>& host, const main::AppHandle* app) {
    while (true) {
        Socket connection(accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
        // Saved at once, before another call can change errno.
        const int accept_error = errno;
        // Tested before the connection is used: the one that wakes the loop for a stop is itself
        // dropped here.
        if (host->stop.load(std::memory_order_seq_cst)) break;
        if (!connection) {
            // Out of descriptors or memory the same accept fails at once again: wait for some to
            // be given back instead of spinning.
            if (accept_error == EMFILE || accept_error == ENFILE || accept_error == ENOBUFS || accept_error == ENOMEM) {
                std::this_thread::sleep_for(kAcceptPause);
            }
            // Other failures, such as a connection its peer gave up before it was accepted,
            // concern that one connection, so the next accept follows at once.
            continue;
        }
        host->accepted.fetch_add(1, std::memory_order_relaxed);
        try {
            // The thread owns its socket and a share of the host, so both outlast this loop. `app`
            // is a plain pointer and must stay valid for as long as such threads run.
            std::thread([connection = std::move(connection), host, app]() mutable {
                handle_request(std::move(connection), *host, app);
            }).detach();
        } catch (...) {
            // No thread for it: the connection closes and the host keeps accepting.
        }
    }
}

// A fresh key for this host's own window, written owner-only into the data folder; empty when it
// cannot be written (the window then asks like any other station).
std::string make_host_key(const std::filesystem::path& data_dir) {
    // sodium_init returns 1 when the library is already set up, so only a negative value is a
    // failure.
    if (sodium_init() < 0) return {};
    // Two hex digits per byte, so half as many random bytes as the key has characters. The text
    // buffer below has one more for the closing zero that sodium_bin2hex writes.
    unsigned char raw[kHostKeyHexLength / 2];
    randombytes_buf(raw, sizeof raw);
    char hex[kHostKeyHexLength + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    const std::string key(hex, kHostKeyHexLength);
    // The window learns the key from this file alone. When the write fails an empty key is
    // returned, and own_station then matches nobody.
    if (!platform::write_file_atomically(data_dir / kHostKeyFileName, key, platform::kOwnerOnlyFileMode)) return {};
    return key;
}

// The host of `start` on the port it bound.
std::shared_ptr<HostShared> make_host(std::uint16_t port, HostStart start, bool daemon_mode) {
    auto host = std::make_shared<HostShared>();
    host->pin = std::move(start.pin);
    host->label = std::move(start.label);
    host->station = std::move(start.station);
    host->document = std::move(start.document);
    host->port = port;
    host->daemon_mode = daemon_mode;
    host->local_endpoints = probe_local_endpoints(port);
    // Replaces the key file of an earlier run. Both callers bind the port before they come here,
    // so a start that fails on a port in use leaves the running host's key file alone.
    host->host_key = make_host_key(host->station->data_dir());
    host->pin_guard.keep_known_in(host->station->data_dir() / kKnownStationsFileName);
    return host;
}

}  // namespace

void handle_request(Socket connection, HostShared& host, const main::AppHandle* app) {
    const int fd = connection.fd();
    const std::string peer = peer_text(fd);
    const std::string address = peer_address(peer);
    // Declared after the connection was taken over, so it is destroyed first and the place is
    // released while the descriptor is still open.
    ConnectionSlot slot(host.connections, fd, address);
    // A refused connection is closed without an answer, before anything is read from it.
    if (!slot.admitted()) return;

    HeadRead read = read_http_head(fd, kReadPiece, kMaxHeaderBytes, slot.head_deadline());
    // Comes before the outcome is looked at: when the table has dropped this connection, there is
    // no peer left to answer.
    if (!slot.head_done()) return;
    if (read.outcome == HeadRead::Outcome::too_large) {
        write_text(fd, 431, "Headers too large");
        return drain_briefly(fd);
    }
    // The peer closed, failed or ran out of time before its head was whole, so there is no request
    // to answer.
    if (read.outcome != HeadRead::Outcome::complete) return;

    Request request = request_of(read.parser);
    // A missing or unreadable length counts as 0. Bytes that came along with the head are then cut
    // off below and the body stays empty.
    const std::uint64_t length = header_number(header(request, "content-length")).value_or(0);
    // Refused on the declared length alone, before the PIN is judged or memory is reserved.
    if (length > kMaxBodyBytes) {
        write_text(fd, 413, std::string(kBodyTooLarge));
        return drain_briefly(fd);
    }
    // Only the declared bytes belong to the request. With "hello" received and a length of 3,
    // "hel" remains.
    if (request.body.size() > length) request.body.resize(length);

    // The PIN is judged on the head: a refused request never holds its connection for a body.
    if (const PinJudgement judgement = judge_pin(host, request, peer, address, app);
        judgement.verdict != PinVerdict::accepted) {
        write_pin_refusal(fd, judgement);
        return drain_briefly(fd);
    }
    // Declared by the head: the body's share of the memory bodies may take together. The request
    // and its body end before the share is given back.
    BodyReservation reservation(host.bodies, length);
    // Too many bodies at once is a passing state, so the answer is a 503 with a time to retry and
    // not a refusal of the request itself.
    if (!reservation.granted()) {
        write_response(fd, 503, "text/plain", fmt::format(fmt::runtime(kBodiesBusyText), kBodiesBusyRetrySeconds),
                       fmt::format("Retry-After: {}\r\n", kBodiesBusyRetrySeconds));
        return drain_briefly(fd);
    }
    // Locals are destroyed in reverse order, so moving the request into one declared after the
    // reservation frees the body first.
    Request served = std::move(request);
    if (!read_body(fd, served.body, length)) return;
    // The header is only a claim and counts only together with a loopback peer. It decides about
    // the client list; the PIN has been judged without it.
    const bool host_local = trim_ascii(header(served, "x-kav-host-local")) == "1" && is_loopback_peer(peer);
    serve(fd, host, served, peer, host_local, app);
}

// Returns a copy, so callers can seal and send it without holding db_lock and blocking commits for
// that time.
kavdb::KavDbDocument host_document(HostShared& host) {
    std::lock_guard guard(host.db_lock);
    return host.document;
}

namespace {

// Commits a batch in arrival order on a copy of the host's document, writes the last result
// once, and only then makes it the host's document. A failed write fails the whole batch and
// leaves the host's document as it was.
// A commit whose document no station could load again is refused on its own; the batch goes
// on from the document before it.
void commit_batch(HostShared& host, const std::vector<PendingCommit*>& batch) {
    // Held until the vault is written, so readers wait and then see a document that is on disk.
    // queue_lock is taken inside it; a thread that holds queue_lock must therefore not ask for
    // db_lock, and commit_transaction lets go of the queue before it calls.
    std::lock_guard db(host.db_lock);
    kavdb::KavDbDocument working = host.document;
    std::vector<Result<kavdb::ChangeApplied>> results;
    results.reserve(batch.size());
    bool changed = false;
    // Each pass adds exactly one result, also when it refuses, because results are matched to the
    // batch by position at the end.
    for (const PendingCommit* pending : batch) {
        const std::uint64_t now = host.station->now_ms();
        const kavdb::StockTransactionDelta* delta = *pending->delta ? &**pending->delta : nullptr;
        const kavdb::StationIdentity* station = pending->station ? &*pending->station : nullptr;
        // Checked against the working copy, so transactions committed earlier in the same batch
        // count too.
        if (delta != nullptr &&
            kavdb::older_than_kept_transactions(working, *delta, kavdb::station_name(station, pending->label))) {
            results.push_back(std::unexpected(fmt::format(fmt::runtime(kBeyondKeptIds), delta->ledger_entry.tx_id)));
            continue;
        }
        auto next = kavdb::commit_save({
            .held = working,
            .base_revision = pending->base_revision,
            .sent = pending->document,
            .changes = pending->changes,
            .delta = delta,
            .machine_label = pending->label,
            .now_ms = now,
            .station = station,
        });
        // An error or a refusal leaves the working copy alone, and the next commit builds on the
        // state before it.
        if (!next || next->refused) {
            results.push_back(std::move(next));
            continue;
        }
        // A commit already in the document writes nothing; every other one is a write of its own.
        if (next->document.meta.revision != working.meta.revision) kavdb::stamp_write(next->document.meta, working.meta);
        // Sealing adds the container's header to the document's text and nothing else.
        if (auto refused = host.station->refuse_unloadable(next->document.to_json().size() + kavdb::kContainerHeaderBytes)) {
            results.push_back(std::unexpected(std::move(*refused)));
            continue;
        }
        // Stays true once one commit has changed something. If two commits take revision 41 to 42
        // and then 43, the vault is written once, with 43.
        changed = changed || next->document.meta.revision != working.meta.revision;
        // Copied and not moved, because the result still needs its own document for the station's
        // answer.
        working = next->document;
        results.push_back(std::move(next));
    }
    // A batch refused or already committed whole writes nothing: the vault stays as it was.
    if (!changed) {
        // The waiting threads read their results under queue_lock, so they must be set under it as
        // well.
        std::lock_guard queue(host.queue_lock);
        for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->result = std::move(results[i]);
        return;
    }
    std::optional<std::string> failure;
    auto sealed = seal_document(working);
    if (!sealed) {
        failure = sealed.error();
    } else if (auto written = host.station->write_vault(*sealed); !written) {
        failure = written.error();
    } else {
        // Reached only after a successful write, so a document that did not get to disk is never
        // served.
        host.document = std::move(working);
    }
    std::lock_guard queue(host.queue_lock);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        // Only commits that had succeeded in memory get the write's error; those refused before
        // keep their own reason, which the write has nothing to do with.
        if (failure && results[i] && !results[i]->refused) {
            batch[i]->result = std::unexpected(*failure);
        } else {
            batch[i]->result = std::move(results[i]);
        }
    }
}

}  // namespace

bool refused_as_too_large(std::string_view text) { return text.starts_with(kDocumentTooLargeStart); }
bool refused_as_beyond_kept_ids(std::string_view text) { return text.starts_with(kBeyondKeptIdsStart); }
bool refused_as_changed(std::string_view text) {
    // The sent text has its placeholders filled in, so only the part before the first brace can be
    // compared. A pattern "at {} now" would be recognised by "at ".
    const std::string_view pattern = kavdb::kChangedSinceLoaded;
    return text.starts_with(pattern.substr(0, pattern.find('{')));
}

// Exactly the limit still passes. With 3145728 bytes against a limit of 2097152, the text names 3
// and 2 MiB beside the byte counts.
std::optional<std::string> too_large_for_stations(std::uint64_t sealed_bytes, std::uint64_t limit) {
    if (sealed_bytes <= limit) return std::nullopt;
    constexpr double kMiB = 1024.0 * 1024.0;
    return fmt::format(fmt::runtime(kDocumentTooLarge), static_cast<double>(sealed_bytes) / kMiB, sealed_bytes,
                       static_cast<double>(limit) / kMiB, limit);
}

// Queues the commit and returns once it has a result, whichever thread wrote it. While one thread
// writes, others line up; when it is done, the first to wake takes them all. If B and C arrive
// during A's write, one of them writes both, and the other finds its result ready.
Result<kavdb::ChangeApplied> commit_transaction(HostShared& host, const Transaction& transaction,
                                                std::string_view client_label, const main::AppHandle* app) {
    // Lives on this thread's stack while the queue holds a pointer to it. That holds because the
    // function does not return before the result is set.
    PendingCommit mine{.base_revision = transaction.base_revision,
                       .document = transaction.document_sent ? &transaction.document : nullptr,
                       .delta = &transaction.delta, .changes = transaction.changes,
                       .label = std::string(client_label),
                       .station = transaction.station ? std::optional(*transaction.station) : std::nullopt,
                       .result = std::nullopt};
    std::unique_lock queue(host.queue_lock);
    host.queue.push_back(&mine);
    // Tested again after each wake-up: the finished batch may have held this commit, or another
    // thread may already be writing the next one.
    while (!mine.result) {
        if (host.writing) {
            host.queue_done.wait(queue);
            continue;
        }
        host.writing = true;
        // With no writer at work and no result yet, this commit is still in the queue, so the
        // batch taken here includes it.
        std::vector<PendingCommit*> batch = std::move(host.queue);
        host.queue.clear();
        // Released during the write so that new commits can queue up for the next batch.
        queue.unlock();
        commit_batch(host, batch);
        queue.lock();
        host.writing = false;
        host.queue_done.notify_all();
    }
    auto result = std::move(*mine.result);
    queue.unlock();
    // Emitted after the queue is released, so listeners cannot hold up other commits. A daemon
    // passes a null app and emits nothing.
    if (result && !result->refused && app != nullptr) {
        app->emit("vault-server-updated", fmt::format("{}", result->document.meta.revision));
    }
    return result;
}

Result<kavdb::KavDbDocument> apply_transaction(HostShared& host, const Transaction& transaction,
                                               std::string_view client_label, const main::AppHandle* app) {
    auto committed = commit_transaction(host, transaction, client_label, app);
    if (!committed) return std::unexpected(std::move(committed.error()));
    // Callers of this form know only a document or an error text, so a refusal is passed on as its
    // message.
    if (committed->refused) return std::unexpected(std::move(committed->refused->message));
    return std::move(committed->document);
}

// Drops stale entries before copying, so the list ages out on reading too and not only when a
// station reports.
std::vector<kavdb::ConnectedClientInfo> list_connected_clients(HostShared& host, std::uint64_t now) {
    std::lock_guard guard(host.clients_lock);
    std::erase_if(host.clients, [&](const kavdb::ConnectedClientInfo& c) {
        return platform::stamp_age_ms(c.last_seen_unix_ms, now) > kRegistryStaleMs;
    });
    return host.clients;
}

std::vector<kavdb::ConnectedClientInfo> record_client(HostShared& host, std::string_view label, std::string_view peer,
                                                      std::uint64_t now, std::uint64_t revision) {
    std::lock_guard guard(host.clients_lock);
    auto& clients = host.clients;
    std::erase_if(clients, [&](const kavdb::ConnectedClientInfo& c) {
        return platform::stamp_age_ms(c.last_seen_unix_ms, now) > kRegistryStaleMs;
    });
    const std::string machine_label(trim_ascii(label));
    const std::string remote_addr(peer.substr(0, peer.find(':')));
    auto found = std::ranges::find_if(clients, [&](const kavdb::ConnectedClientInfo& c) {
        return c.machine_label == machine_label && c.remote_addr == remote_addr;
    });
    // One entry for each pair of label and address: a station that asks again refreshes its line
    // instead of adding one. Two labels from one computer stay two entries.
    if (found != clients.end()) {
        found->last_seen_unix_ms = now;
        found->last_revision = revision;
    } else {
        clients.push_back({machine_label, remote_addr, now, revision});
    }
    // Most recently seen first, so that the cut below removes the stations that have been silent
    // longest.
    std::ranges::stable_sort(clients, std::greater<>{}, &kavdb::ConnectedClientInfo::last_seen_unix_ms);
    if (clients.size() > kMaxRegistryEntries) clients.resize(kMaxRegistryEntries);
    return clients;
}

// Gives the key only when it has the full length and lowercase hex digits, the form make_host_key
// writes. A missing or damaged file gives an empty text, which callers treat as having no key.
std::string read_host_key(const std::filesystem::path& data_dir) {
    auto text = platform::read_whole_file(data_dir / kHostKeyFileName);
    if (!text) return {};
    const std::string_view key = trim_ascii(*text);
    const bool hex = std::ranges::all_of(key, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
    return key.size() == kHostKeyHexLength && hex ? std::string(key) : std::string();
}

// Takes a peer with or without its port. The colon after the loopback host is part of the
// comparison, so an address that merely begins with the same digits does not match.
bool is_loopback_peer(std::string_view peer) {
    peer = trim_ascii(peer);
    return peer == "::1" || peer == main::kLoopbackHost || peer.starts_with(fmt::format("{}:", main::kLoopbackHost)) ||
           peer.starts_with("[::1]:");
}

Result<std::shared_ptr<HostShared>> start_in_process_host(const main::AppHandle* app, HostStart start) {
    // Read before `start` is moved into make_host below, since the error text and the fallback
    // need it.
    const std::uint16_t port = start.port;
    auto listener = bind_listener(port);
    if (!listener) return std::unexpected(fmt::format("LAN sunucu portu ({}) açılamadı: {}", port, listener.error()));
    const std::uint16_t bound = bound_port(listener->fd(), port);
    auto host = make_host(bound, std::move(start), false);
    try {
        std::thread([listener = std::move(*listener), host, app]() mutable {
            const std::string name = fmt::format("kavdb-host-{}", host->port);  // 15 bytes at most
            // Linux takes thread names of at most 15 bytes. "kavdb-host-" has 11, so a five-digit
            // port loses its last digit: 49152 shows as "kavdb-host-4915".
            pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            accept_loop(std::move(listener), host, app);
        }).detach();
    } catch (const std::system_error& error) {
        return std::unexpected(fmt::format("LAN sunucu iş parçacığı başlatılamadı: {}", error.what()));
    }
    return host;
}

// Binds exactly as a real start would and closes the listener on return. The answer holds for this
// moment only, as another program can take the port afterwards.
Result<void> test_port(std::uint16_t port) {
    auto listener = bind_listener(port);
    if (!listener) return std::unexpected(fmt::format("LAN sunucu portu ({}) açılamadı: {}", port, listener.error()));
    return {};
}

void stop_host(HostShared& host) {
    // The flag comes first; the connection after it only makes the blocked accept return so that
    // the loop sees it. This does not wait for the loop or for requests still being served.
    host.stop.store(true, std::memory_order_seq_cst);
    (void)connect_to_loopback(host.port, std::chrono::milliseconds(200));
}

void wake_accept_loop(std::uint16_t port) {
    std::this_thread::sleep_for(kWakeDelay);
    (void)connect_to_loopback(port, kWakeConnectTimeout);
}

// Runs the host on the calling thread and returns when it is stopped, when the port stays taken,
// or when another host already serves it.
void serve_as_daemon(HostStart start) {
    hand_large_blocks_to_the_system();
    const std::uint16_t port = start.port;
    std::optional<Socket> listener;
    for (int attempt = 1; attempt <= kDaemonBindAttempts && !listener; ++attempt) {
        auto bound = bind_listener(port);
        if (bound) {
            listener.emplace(std::move(*bound));
            break;
        }
        // The first two failures are simply retried, which leaves a host that is shutting down
        // about 300 ms to free the port.
        if (attempt >= 3) {
            // Read again on each attempt, because the host that holds the port may have written
            // its key only just now.
            const std::string key = read_host_key(start.station->data_dir());
            // An answer means that a host which accepts this PIN is already serving the port, so
            // this daemon leaves the work to it.
            if (fetch_head_local({.port = port, .pin = start.pin, .key = key})) return;
        }
        std::this_thread::sleep_for(kDaemonBindPause);
    }
    if (!listener) return;
    auto host = make_host(bound_port(listener->fd(), port), std::move(start), true);
    // Blocks until a stop is requested. Without an app there is no window to notify, hence the
    // null pointer.
    accept_loop(std::move(*listener), host, nullptr);
}

}  // namespace korva::shop_server
