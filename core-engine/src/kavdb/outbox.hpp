#pragma once

// The offline outbox of a LAN client: saves queued while the host could not be reached.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/field_table.hpp"
#include "json/result.hpp"
#include "kavdb/changeset.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"

namespace korva::kavdb {

// One queued save.
struct OfflineQueuedCommit {
    std::string id;
    std::uint64_t queued_at_ms = 0;
    KavDbDocument document;
    std::optional<StockTransactionDelta> delta;
    // What the station changed, as the save carried it: applied onto whatever the host holds
    // when the queue is sent, however long after.
    std::optional<Changeset> changes;

    friend bool operator==(const OfflineQueuedCommit&, const OfflineQueuedCommit&) = default;

    static constexpr std::string_view json_name = "OfflineQueuedCommit";
    // `changes` came later: read and written by key only.
    static constexpr std::size_t json_array_length = 4;
    static constexpr auto json_fields() {
        using S = OfflineQueuedCommit;
        return std::tuple{
            json::field("id", &S::id),
            json::field("queued_at_ms", &S::queued_at_ms),
            json::field("document", &S::document),
            json::field("delta", &S::delta, json::defaulted),
            json::field("changes", &S::changes, json::defaulted, json::omit_when_none),
        };
    }
    KORVA_JSON_RECORD(OfflineQueuedCommit)
};

// The payload of the outbox file.
struct OfflineOutboxEnvelope {
    std::uint32_t schema_version = 0;
    std::string db_id;
    std::uint64_t anchor_server_revision = 0;
    std::uint64_t updated_at_ms = 0;
    // Oldest first.
    std::vector<OfflineQueuedCommit> items;

    friend bool operator==(const OfflineOutboxEnvelope&, const OfflineOutboxEnvelope&) = default;

    // A stored payload: one envelope, then only whitespace (nesting budget 128).
    static Result<OfflineOutboxEnvelope> from_json_slice(std::string_view bytes);

    static constexpr std::string_view json_name = "OfflineOutboxEnvelope";
    static constexpr auto json_fields() {
        using S = OfflineOutboxEnvelope;
        return std::tuple{
            json::field("schema_version", &S::schema_version),
            json::field("db_id", &S::db_id),
            json::field("anchor_server_revision", &S::anchor_server_revision),
            json::field("updated_at_ms", &S::updated_at_ms),
            json::field("items", &S::items, json::defaulted),
        };
    }
    KORVA_JSON_RECORD(OfflineOutboxEnvelope)
};

}  // namespace korva::kavdb
