#pragma once

// The client side of the LAN protocol: one HTTP/1.1 exchange per request, and the requests the
// storage tasks, the daemons and the status make.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/result.hpp"
#include "kavdb/container.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"
#include "kavdb/wire.hpp"
#include "shop_server/transaction.hpp"

namespace korva::shop_server {

inline constexpr std::string_view kHostGuiLabel = "Host-GUI";
inline constexpr std::string_view kEmptyAddress = "Sunucu adresi boş olamaz.";
// A request the host would not read for its length alone, whatever it would make of its vault.
inline constexpr std::string_view kBodyTooLargeToSend =
    "Payload too large: this save is {} bytes as sent, more than the {} a LAN host takes in one request. Nothing "
    "was sent, and the edits stay on this station. Save fewer changes at a time, or archive or delete finished "
    "jobs, then save again.";
// One exchange (connect, request, answer) ends by then, however slowly the host trickles bytes.
inline constexpr std::chrono::seconds kExchangeTimeout{30};


Result<std::string> normalize_host_address(std::string_view text);
std::string strip_line_breaks(std::string_view text);

struct HttpCall {
    std::string_view address;
    std::string_view method;
    std::string_view path;
    std::string_view pin;
    std::string_view label;
    kavdb::ByteView body{};
    bool host_local = false;
    // The host station's own key (sent only to its own host, with host_local).
    std::string_view host_key{};
    std::chrono::milliseconds timeout = kExchangeTimeout;
    // Sent with a commit: the station's id and secret.
    const kavdb::StationIdentity* station = nullptr;
};

// A failed exchange: its text, and the host's status when it answered (0: no answer).
struct LanFailure {
    std::string text;
    std::uint16_t status = 0;
};

// The body of a 200 answer, or the error text (the host's own text for another status).
Result<kavdb::Bytes> http_request(const HttpCall& call);
std::expected<kavdb::Bytes, LanFailure> http_exchange(const HttpCall& call);

struct TransactionPost {
    std::string_view address;
    std::string_view pin;
    std::string_view label;
    std::uint64_t base_revision = 0;
    const kavdb::KavDbDocument& document;
    const std::optional<kavdb::StockTransactionDelta>& delta;
    const kavdb::Changeset* changes = nullptr;
    const kavdb::StationIdentity* station = nullptr;
};

// The failure keeps the host's status: a payload the host refused (400) is not worth retrying.
std::expected<kavdb::KavDbDocument, LanFailure> post_transaction(const TransactionPost& post);
// The same with what became of the changes it carried; a host that does not read changes answers
// with its document alone (nothing merged, no conflicts told).
std::expected<kavdb::ShopTxAnswer, LanFailure> post_commit(const TransactionPost& post);
Result<kavdb::KavDbDocument> fetch_document(std::string_view address, std::string_view pin, std::string_view label);
Result<kavdb::ShopHeadResponse> fetch_head(std::string_view address, std::string_view pin, std::string_view label);

// This computer's own host on 127.0.0.1, and the host's key that its station's window carries
// (empty when there is none: then the window is judged like any station).
struct LocalHost {
    std::uint16_t port = 0;
    std::string_view pin;
    std::string_view key;
};

// The same against the own host, marked host-local and carrying the key.
Result<kavdb::KavDbDocument> post_transaction_local(const LocalHost& host, std::string_view label,
                                                    const Transaction& transaction);
Result<kavdb::ShopTxAnswer> post_commit_local(const LocalHost& host, std::string_view label,
                                              const Transaction& transaction);
Result<kavdb::KavDbDocument> fetch_document_local(const LocalHost& host);
Result<kavdb::ShopHeadResponse> fetch_head_local(const LocalHost& host);
Result<void> request_shutdown_local(const LocalHost& host);

}  // namespace korva::shop_server
