#pragma once

// The LAN protocol's own records: a station's transaction, the host's status answer and the
// stations listed in it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"

namespace korva::kavdb {

// One station in the host's registry.
struct ConnectedClientInfo {
    std::string machine_label;
    // The peer's address up to its first ':', or "unknown".
    std::string remote_addr;
    std::uint64_t last_seen_unix_ms = 0;
    std::uint64_t last_revision = 0;

    friend bool operator==(const ConnectedClientInfo&, const ConnectedClientInfo&) = default;

    static constexpr std::string_view json_name = "ConnectedClientInfo";
    static constexpr auto json_fields() {
        using S = ConnectedClientInfo;
        return std::tuple{
            json::field("machine_label", &S::machine_label),
            json::field("remote_addr", &S::remote_addr),
            json::field("last_seen_unix_ms", &S::last_seen_unix_ms),
            json::field("last_revision", &S::last_revision),
        };
    }
    KORVA_JSON_RECORD(ConnectedClientInfo)
};

// The body of a LAN transaction.
struct ShopTxPayload {
    std::uint64_t base_revision = 0;
    // Left out only beside changes whose document would make the body more than a host takes:
    // a host that does not read changes then refuses the body rather than write it.
    std::optional<KavDbDocument> document;
    std::optional<StockTransactionDelta> delta;
    // What the station changed since the document it took: the host applies these onto what it
    // holds now; the document beside them is for hosts that do not read them.
    std::optional<Changeset> changes;

    friend bool operator==(const ShopTxPayload&, const ShopTxPayload&) = default;

    static constexpr std::string_view json_name = "ShopTxPayload";
    // `changes` came later: read and written by key only.
    static constexpr std::size_t json_array_length = 3;
    static constexpr auto json_fields() {
        using S = ShopTxPayload;
        return std::tuple{
            json::field("base_revision", &S::base_revision),
            json::field("document", &S::document, json::defaulted, json::omit_when_none),
            json::field("delta", &S::delta, json::defaulted),
            json::field("changes", &S::changes, json::defaulted, json::omit_when_none),
        };
    }
    KORVA_JSON_RECORD(ShopTxPayload)
};

// The host's answer to a transaction that carried changes (sealed as a transaction): the document
// it holds now, whether other stations' changes are in it, the fields that kept another
// station's later edit, or the stock the commit was refused for (then nothing was committed and
// `document` is the host's as it was).
struct ShopTxAnswer {
    KavDbDocument document;
    bool merged = false;
    std::vector<ChangeConflict> conflicts;
    std::optional<SaveRefusal> refused;

    friend bool operator==(const ShopTxAnswer&, const ShopTxAnswer&) = default;

    static constexpr std::string_view json_name = "ShopTxAnswer";
    static constexpr auto json_fields() {
        using S = ShopTxAnswer;
        return std::tuple{
            json::field("document", &S::document),
            json::field("merged", &S::merged, json::defaulted),
            json::field("conflicts", &S::conflicts, json::defaulted, json::omit_when_empty),
            json::field("refused", &S::refused, json::defaulted, json::omit_when_none),
        };
    }
    KORVA_JSON_RECORD(ShopTxAnswer)
};

// The host's status answer.
struct ShopHeadResponse {
    bool ok = true;
    std::uint64_t revision = 0;
    std::uint64_t updated_at_ms = 0;
    std::string host_label;
    std::vector<ConnectedClientInfo> connected_clients;
    std::optional<std::string> daemon_build_id;
    bool daemon_mode = false;

    friend bool operator==(const ShopHeadResponse&, const ShopHeadResponse&) = default;

    static constexpr std::string_view json_name = "ShopHeadResponse";
    static constexpr auto json_fields() {
        using S = ShopHeadResponse;
        return std::tuple{
            json::field("ok", &S::ok),
            json::field("revision", &S::revision),
            json::field("updated_at_ms", &S::updated_at_ms),
            json::field("host_label", &S::host_label),
            json::field("connected_clients", &S::connected_clients),
            json::field("daemon_build_id", &S::daemon_build_id, json::defaulted),
            json::field("daemon_mode", &S::daemon_mode, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(ShopHeadResponse)
};

}  // namespace korva::kavdb
