#include "kavdb/codecs.hpp"

#include <fmt/format.h>

#include "json/finite.hpp"

namespace korva::kavdb {

namespace {

// The writers cannot fail on their own; what would make the text unreadable is a float that is
// not finite, written as null and refused by the reader.
template <class R>
json::Result<std::string> payload_text(const R& record) {
    if (auto path = json::non_finite_path(record)) {
        return json::failure(fmt::format("`{}` is not a finite number", *path));
    }
    std::string out;
    out.reserve(128);
    record.to_json(out);
    return out;
}

}  // namespace

json::Result<KavDbDocument> decode_workspace_document(ByteView container) {
    auto payload = open_container(container, kMagicWorkspace);
    if (!payload) return json::failure(std::move(payload.error()));
    const std::string_view text(reinterpret_cast<const char*>(payload->data()), payload->size());
    auto document = KavDbDocument::from_json_slice(text);
    if (!document) {
        return json::failure(fmt::format("Invalid .kavdb internal payload: {}", document.error()));
    }
    if (document->meta.schema_version == 0) {
        return json::failure("Unsupported .kavdb schema version 0.");
    }
    return document;
}

json::Result<Bytes> encode_workspace_document(const KavDbDocument& document, const Nonce& nonce) {
    auto text = payload_text(document);
    if (!text) {
        return json::failure(fmt::format("Failed to serialize KavDb document: {}", text.error()));
    }
    return seal_container(kMagicWorkspace, nonce, bytes_of(*text));
}

json::Result<OfflineOutboxEnvelope> decode_outbox(ByteView container) {
    auto payload = open_container(container, kMagicOutbox);
    if (!payload) return json::failure(std::move(payload.error()));
    const std::string_view text(reinterpret_cast<const char*>(payload->data()), payload->size());
    auto envelope = OfflineOutboxEnvelope::from_json_slice(text);
    if (!envelope) {
        return json::failure(fmt::format("Invalid offline outbox payload: {}", envelope.error()));
    }
    return envelope;
}

json::Result<Bytes> encode_outbox(const OfflineOutboxEnvelope& envelope, const Nonce& nonce) {
    auto text = payload_text(envelope);
    if (!text) {
        return json::failure(fmt::format("Failed to serialize offline outbox: {}", text.error()));
    }
    return seal_container(kMagicOutbox, nonce, bytes_of(*text));
}

}  // namespace korva::kavdb
