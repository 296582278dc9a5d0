/*
 * Runs one HTTP/1.1 exchange per call against a LAN host and turns its answer into documents,
 * heads or commit results. Each request fills an HttpCall and goes through http_exchange, which
 * normalises the address, fixes one deadline, connects, sends and reads the answer. Commits are
 * sealed and measured against the body limit before a connection is opened. The local variants
 * take the same path to the loopback address, adding the host-local mark and the host's key.
 * Nothing is shared between calls: each opens its own socket and closes it on return.
 */
#include "shop_server/lan_client.hpp"

#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "base/app_config.hpp"
#include "json/record.hpp"
#include "json/result.hpp"
#include "kavdb/codecs.hpp"
#include "platform/text.hpp"
#include "shop_server/http_head.hpp"
#include "shop_server/lan_host.hpp"
#include "shop_server/socket_io.hpp"

namespace korva::shop_server {
namespace {

// Both connect time-outs apply to one resolved address, not to the whole exchange; connect_to
// shortens them further when less time is left.
constexpr std::chrono::milliseconds kRemoteConnectTimeout{5000};
constexpr std::chrono::milliseconds kLocalConnectTimeout{500};
constexpr std::size_t kReadPiece = 8192;
// How long a failed body write waits for an answer the host may have sent already.
constexpr std::chrono::milliseconds kEarlyAnswerWait{1000};

// Status 0 marks a failure found on this side, including an answer that arrived but could not be
// used. Failures that carry the host's own status are built directly from LanFailure.
std::unexpected<LanFailure> fail(std::string text) { return std::unexpected(LanFailure{std::move(text), 0}); }

std::string local_address(std::uint16_t port) { return fmt::format("{}:{}", main::kLoopbackHost, port); }

struct Endpoint {
    std::string host;
    std::string port;
};

// Splits at the last colon, so the colons inside a bracketed IPv6 address stay in the host:
// "[::1]:8080" gives "::1" and "8080". The brackets go because getaddrinfo takes the bare address.
// The address must already hold a port, which normalize_host_address adds when there is no colon.
Endpoint split_address(const std::string& address) {
    const auto colon = address.rfind(':');
    std::string host = address.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return {host, address.substr(colon + 1)};
}

// Tries the resolved addresses in order and keeps the first that connects. When none does, the
// error of the last attempt is the one reported.
Result<Socket> connect_to(const std::string& address, bool host_local, Clock::time_point deadline) {
    const Endpoint endpoint = split_address(address);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int resolved = getaddrinfo(endpoint.host.c_str(), endpoint.port.c_str(), &hints, &found);
    if (resolved != 0) {
        return std::unexpected(fmt::format("Sunucu adresi çözümlenemedi ({}): {}", address, gai_strerror(resolved)));
    }
    if (found == nullptr) return std::unexpected(fmt::format("Sunucu adresi bulunamadı ({}).", address));
    std::string last_error;
    Socket connected;
    for (addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        // Rounded up so that a remainder of 0.4 ms still counts as 1 ms and not as no time at all.
        // Once the deadline has passed the value is zero or negative, and the loop stops without
        // another attempt.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        const auto timeout = std::min(host_local ? kLocalConnectTimeout : kRemoteConnectTimeout, left);
        if (timeout.count() <= 0) {
            last_error = platform::system_error_text(ETIMEDOUT);
            break;
        }
        auto outcome = connect_with_timeout(*entry->ai_addr, entry->ai_addrlen, timeout);
        if (outcome.socket) {
            connected = std::move(outcome.socket);
            break;
        }
        last_error = std::move(outcome.error);
    }
    // Freed only here, after the loop, because the entries it walks belong to this list. Both
    // breaks lead here, so the list is released on success and on failure.
    freeaddrinfo(found);
    if (!connected) return std::unexpected(fmt::format("Atölye sunucusuna bağlanılamadı ({}): {}", address, last_error));
    return connected;
}

// Content-Length is written even when the body is empty. The label loses its line breaks so that
// it cannot end its header line early. "Connection: close" makes the host end the stream after its
// answer, which exchange relies on when the answer names no length.
std::string request_head(const HttpCall& call, const std::string& address) {
    std::string head = fmt::format(
        "{} {} HTTP/1.1\r\nHost: {}\r\nContent-Type: application/octet-stream\r\nContent-Length: {}\r\n"
        "X-Kav-Pin: {}\r\nX-Kav-Client-Label: {}\r\n",
        call.method, call.path, address, call.body.size(), platform::trim_unicode_whitespace(call.pin),
        strip_line_breaks(platform::trim_unicode_whitespace(call.label)));
    if (call.station != nullptr) {
        head += fmt::format("X-Kav-Station-Id: {}\r\nX-Kav-Station-Key: {}\r\n", call.station->id,
                            call.station->secret);
    }
    if (call.host_local) head += "X-Kav-Host-Local: 1\r\n";
    // An empty key sends no header at all; the host then judges the PIN as it does for other
    // stations.
    if (call.host_local && !call.host_key.empty()) head += fmt::format("X-Kav-Host-Key: {}\r\n", call.host_key);
    head += "Connection: close\r\n\r\n";
    return head;
}

struct AnswerHead {
    // A start line without a usable number keeps 500, so a garbled answer counts as a failure.
    // "HTTP/1.1 200 OK" gives 200, while a second word of 70000 is above 65535 and leaves 500.
    std::uint16_t status = 500;
    std::optional<std::uint64_t> length;
};

// The status is the start line's second word; the length the last Content-Length, none when it
// does not read as a number.
AnswerHead answer_head_of(const HttpHead& head) {
    AnswerHead answer;
    if (auto status = header_number(head.start_word(1)); status && *status <= 0xFFFF) {
        answer.status = static_cast<std::uint16_t>(*status);
    }
    if (head.fields.contains("content-length")) answer.length = header_number(head.field("content-length"));
    return answer;
}

// A read may wait for the exchange's deadline, and never longer than the silence time-out.
Clock::time_point read_deadline(Clock::time_point exchange_deadline) {
    return std::min(exchange_deadline, Clock::now() + kIoTimeout);
}

// Sends the head, then the body, and reads the answer on a connected socket the caller keeps
// ownership of. Only status 200 yields bytes; another status becomes a LanFailure carrying that
// status and the host's text.
std::expected<kavdb::Bytes, LanFailure> exchange(int fd, const HttpCall& call, const std::string& address,
                                                 Clock::time_point deadline) {
    if (auto failed = write_all(fd, request_head(call, address), deadline)) {
        return fail(fmt::format("Sunucuya istek gönderilemedi: {}", *failed));
    }
    std::optional<HeadRead> early;
    if (!call.body.empty()) {
        const std::string_view body(reinterpret_cast<const char*>(call.body.data()), call.body.size());
        if (auto failed = write_all(fd, body, deadline)) {
            // A host that refused the request on its head answers at once and stops reading: its
            // answer says more than the broken connection.
            early = read_http_head(fd, kReadPiece, kMaxHeaderBytes, std::min(deadline, Clock::now() + kEarlyAnswerWait));
            // Without a whole head in that short wait, the write error is reported, since it came
            // first and explains the failure better than the read's outcome.
            if (early->outcome != HeadRead::Outcome::complete) {
                return fail(fmt::format("Sunucuya veri gönderilemedi: {}", *failed));
            }
        }
    }
    // The early head is reused because its bytes have already left the socket and could not be
    // read again.
    HeadRead read = early ? std::move(*early) : read_http_head(fd, kReadPiece, kMaxHeaderBytes, read_deadline(deadline));
    switch (read.outcome) {
    case HeadRead::Outcome::failed: return fail(fmt::format("Sunucu yanıtı okunamadı: {}", read.error));
    case HeadRead::Outcome::closed: return fail(std::string("Sunucu bağlantıyı yanıt göndermeden kapattı."));
    case HeadRead::Outcome::too_large: return fail(std::string("Sunucu yanıt başlığı izin verilen sınırı aşıyor."));
    case HeadRead::Outcome::complete: break;
    }
    const AnswerHead head = answer_head_of(parse_http_head(read.parser.head()));
    // Reading the head can take bytes beyond its blank line; they are the start of the body and
    // must be kept.
    std::string body(read.parser.rest());
    char piece[kReadPiece];
    if (head.length) {
        // Judged on the announced length, so an oversized answer is refused before more of it is
        // read.
        if (*head.length > kMaxBodyBytes) return fail(std::string("Sunucu yanıt verisi izin verilen boyutu aşıyor."));
        if (body.size() > *head.length) body.resize(*head.length);
        while (body.size() < *head.length) {
            // Asks for no more than is missing: with 3000 of 10000 bytes present the read takes at
            // most 7000, later ones at most 8192. The deadline is renewed for each read, so a slow
            // but steady host is cut off only by the exchange's own deadline.
            const ReadOutcome got = read_some(fd, piece, std::min<std::uint64_t>(sizeof piece, *head.length - body.size()),
                                              read_deadline(deadline));
            if (got.error) return fail(fmt::format("Sunucu yanıtı okunamadı: {}", *got.error));
            // The host closed before the announced length was reached. A partial body is refused
            // here and never handed to a decoder.
            if (got.count == 0) {
                return fail(fmt::format("Sunucu yanıtı eksik kesildi ({}/{} bayt).", body.size(), *head.length));
            }
            body.append(piece, got.count);
        }
    } else {
        // Without a length, only the close of the connection marks the end of the body. The size
        // is checked before each read, so growth stops within one piece of the limit.
        while (true) {
            if (body.size() > kMaxBodyBytes) return fail(std::string("Sunucu yanıt verisi izin verilen boyutu aşıyor."));
            const ReadOutcome got = read_some(fd, piece, sizeof piece, read_deadline(deadline));
            if (got.error) return fail(fmt::format("Sunucu yanıtı okunamadı: {}", *got.error));
            if (got.count == 0) break;
            body.append(piece, got.count);
        }
        if (body.size() > kMaxBodyBytes) return fail(std::string("Sunucu yanıt verisi izin verilen boyutu aşıyor."));
    }
    if (head.status == 200) return kavdb::Bytes(body.begin(), body.end());
    const std::string text(platform::trim_unicode_whitespace(platform::valid_utf8(body)));
    // A blank error body gets a generic text instead, so the user always sees something: an empty
    // 503 reads "Sunucu hatası (HTTP 503)".
    if (!text.empty()) return std::unexpected(LanFailure{text, head.status});
    return std::unexpected(LanFailure{fmt::format("Sunucu hatası (HTTP {})", head.status), head.status});
}

// Takes the whole result of http_request and passes its error on, so a fetch is one expression
// with no check in between.
Result<kavdb::KavDbDocument> document_of(const Result<kavdb::Bytes>& body) {
    if (!body) return std::unexpected(body.error());
    return kavdb::decode_workspace_document(*body);
}

// `wording` is a format string with one place for the parse error. It is known only at run time,
// hence fmt::runtime; a transport error is passed on without it.
Result<kavdb::ShopHeadResponse> head_of(const Result<kavdb::Bytes>& body, std::string_view wording) {
    if (!body) return std::unexpected(body.error());
    const std::string_view text(reinterpret_cast<const char*>(body->data()), body->size());
    auto head = json::read_whole_text<kavdb::ShopHeadResponse>(text);
    if (!head) return std::unexpected(fmt::format(fmt::runtime(wording), head.error()));
    return std::move(*head);
}

Result<kavdb::Bytes> seal_payload(const kavdb::ShopTxPayload& payload) {
    const std::string json = payload.to_json();
    return kavdb::seal_container(kavdb::kMagicTransaction, kavdb::generate_nonce(), kavdb::bytes_of(json));
}

// The body of a transaction. The host judges what the save makes of its vault; the station only
// keeps the body within what a host takes: changes whose document beside them would not fit go
// alone, and only a body that does not fit even so is refused here, for its own size.
Result<kavdb::Bytes> sealed_transaction(std::uint64_t base_revision, const kavdb::KavDbDocument& document,
                                        const std::optional<kavdb::StockTransactionDelta>& delta,
                                        const kavdb::Changeset* changes) {
    kavdb::ShopTxPayload payload{.base_revision = base_revision, .document = document, .delta = delta,
                                 .changes = changes ? std::optional(*changes) : std::nullopt};
    auto sealed = seal_payload(payload);
    // Returned as it is when sealing failed, when the body fits, or when there are no changes that
    // could go alone. In the last case an oversized body is refused by the caller through
    // body_too_large.
    if (!sealed || sealed->size() <= kMaxBodyBytes || !changes) return sealed;
    // The payload holds its own copy, so dropping the document here leaves the caller's untouched.
    // Sealing again draws a new nonce.
    payload.document.reset();
    return seal_payload(payload);
}

// A body of exactly the limit still passes; one byte more is refused.
std::optional<std::string> body_too_large(std::uint64_t body_bytes) {
    if (body_bytes <= kMaxBodyBytes) return std::nullopt;
    return fmt::format(fmt::runtime(kBodyTooLargeToSend), body_bytes, kMaxBodyBytes);
}

// A host that read the changes answers with what became of them; an older one with its document.
Result<kavdb::ShopTxAnswer> answer_of(const kavdb::Bytes& body) {
    // The container's magic tells the two answers apart. Only when the body does not open as a
    // transaction is it decoded as a document.
    if (auto opened = kavdb::open_container(body, kavdb::kMagicTransaction)) {
        const std::string_view text(reinterpret_cast<const char*>(opened->data()), opened->size());
        auto answer = json::read_whole_text<kavdb::ShopTxAnswer>(text);
        // Once it has opened as a transaction, a parse error is final and the body is not tried as
        // a document.
        if (!answer) return std::unexpected(fmt::format("Invalid .kavdb internal payload: {}", answer.error()));
        return std::move(*answer);
    }
    auto document = kavdb::decode_workspace_document(body);
    if (!document) return std::unexpected(std::move(document.error()));
    return kavdb::ShopTxAnswer{.document = std::move(*document)};
}

}  // namespace

Result<std::string> normalize_host_address(std::string_view text) {
    std::string_view address = platform::trim_unicode_whitespace(text);
    if (address.starts_with("http://")) {
        address.remove_prefix(7);
    } else if (address.starts_with("https://")) {
        address.remove_prefix(8);
    }
    address = address.substr(0, address.find('/'));
    // The cut can leave spaces that stood before the slash, so the text is trimmed a second time.
    address = platform::trim_unicode_whitespace(address);
    if (address.empty()) return std::unexpected(std::string(kEmptyAddress));
    std::string normalized(address);
    if (normalized.find(':') == std::string::npos) normalized += fmt::format(":{}", kDefaultPort);
    return normalized;
}

// Line breaks are removed, not replaced: "a\r\nb" becomes "ab".
std::string strip_line_breaks(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c != '\r' && c != '\n') out.push_back(c);
    }
    return out;
}

std::expected<kavdb::Bytes, LanFailure> http_exchange(const HttpCall& call) {
    auto address = normalize_host_address(call.address);
    if (!address) return fail(address.error());
    // Taken before connecting, so connecting, sending and reading all draw on the same time.
    const Clock::time_point deadline = Clock::now() + call.timeout;
    auto socket = connect_to(*address, call.host_local, deadline);
    if (!socket) return fail(socket.error());
    return exchange(socket->fd(), call, *address, deadline);
}

Result<kavdb::Bytes> http_request(const HttpCall& call) {
    auto answer = http_exchange(call);
    if (!answer) return std::unexpected(std::move(answer.error().text));
    return std::move(*answer);
}

// Seals, sends and reads one commit. The failure's status lets a caller tell a refusal from a
// broken connection.
std::expected<kavdb::ShopTxAnswer, LanFailure> post_commit(const TransactionPost& post) {
    auto sealed = sealed_transaction(post.base_revision, post.document, post.delta, post.changes);
    if (!sealed) return fail(sealed.error());
    // The host would refuse it on its length and close while it is still being sent: say why.
    if (auto refused = body_too_large(sealed->size())) return std::unexpected(LanFailure{*refused, 413});
    // The call only views the sealed bytes, which therefore stay in a local until the exchange is
    // over.
    auto answer = http_exchange({.address = post.address, .method = "POST", .path = "/api/v1/tx",
                                 .pin = post.pin, .label = post.label, .body = *sealed, .station = post.station});
    if (!answer) return std::unexpected(std::move(answer.error()));
    auto read = answer_of(*answer);
    if (!read) return fail(read.error());
    return std::move(*read);
}

std::expected<kavdb::KavDbDocument, LanFailure> post_transaction(const TransactionPost& post) {
    auto answer = post_commit(post);
    if (!answer) return std::unexpected(std::move(answer.error()));
    // This refusal travels inside a 200 answer, so 200 is the status passed on with its message.
    if (answer->refused) return std::unexpected(LanFailure{answer->refused->message, 200});
    return std::move(answer->document);
}

Result<kavdb::KavDbDocument> fetch_document(std::string_view address, std::string_view pin, std::string_view label) {
    return document_of(http_request({.address = address, .method = "GET", .path = "/api/v1/db", .pin = pin, .label = label}));
}

Result<kavdb::ShopHeadResponse> fetch_head(std::string_view address, std::string_view pin, std::string_view label) {
    return head_of(http_request({.address = address, .method = "GET", .path = "/api/v1/head", .pin = pin, .label = label}),
                   "Sunucu durum yanıtı okunamadı: {}");
}

Result<kavdb::ShopTxAnswer> post_commit_local(const LocalHost& host, std::string_view label,
                                              const Transaction& transaction) {
    auto sealed = sealed_transaction(transaction.base_revision, transaction.document, transaction.delta,
                                     transaction.changes);
    if (!sealed) return std::unexpected(sealed.error());
    if (auto refused = body_too_large(sealed->size())) return std::unexpected(std::move(*refused));
    // HttpCall holds a view of the address, so the string needs a name that outlives the request.
    const std::string address = local_address(host.port);
    auto answer = http_request({.address = address, .method = "POST", .path = "/api/v1/tx", .pin = host.pin,
                                .label = label, .body = *sealed, .host_local = true, .host_key = host.key,
                                .station = transaction.station});
    if (!answer) return std::unexpected(std::move(answer.error()));
    return answer_of(*answer);
}

Result<kavdb::KavDbDocument> post_transaction_local(const LocalHost& host, std::string_view label,
                                                    const Transaction& transaction) {
    auto answer = post_commit_local(host, label, transaction);
    if (!answer) return std::unexpected(std::move(answer.error()));
    // Callers of this form get a document or a text; a refusal is turned into the text, and merges
    // and conflicts are left out.
    if (answer->refused) return std::unexpected(std::move(answer->refused->message));
    return std::move(answer->document);
}

Result<kavdb::KavDbDocument> fetch_document_local(const LocalHost& host) {
    const std::string address = local_address(host.port);
    return document_of(http_request({.address = address, .method = "GET", .path = "/api/v1/db", .pin = host.pin,
                                     .label = kHostGuiLabel, .host_local = true, .host_key = host.key}));
}

Result<kavdb::ShopHeadResponse> fetch_head_local(const LocalHost& host) {
    const std::string address = local_address(host.port);
    return head_of(http_request({.address = address, .method = "GET", .path = "/api/v1/head", .pin = host.pin,
                                 .label = kHostGuiLabel, .host_local = true, .host_key = host.key}),
                   "Yerel sunucu durum yanıtı okunamadı: {}");
}

// Success means that the host took the request, not that it has ended: it answers first and leaves
// its accept loop afterwards, so its port can stay bound a little longer.
Result<void> request_shutdown_local(const LocalHost& host) {
    const std::string address = local_address(host.port);
    auto answer = http_request({.address = address, .method = "POST", .path = "/api/v1/shutdown", .pin = host.pin,
                                .label = kHostGuiLabel, .host_local = true, .host_key = host.key});
    if (!answer) return std::unexpected(answer.error());
    return {};
}

}  // namespace korva::shop_server
