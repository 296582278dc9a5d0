#include "kavdb/codecs.hpp"

#include <fmt/format.h>

#include "json/finite.hpp"
#include "json/result.hpp"

namespace korva::kavdb {

namespace {

// The payload of a sound container read as one whole record; a reader failure is put after
// `invalid_text` ("Invalid .kavdb internal payload").
template <class R>
Result<R> open_record(ByteView container, std::string_view magic,
                            std::string_view invalid_text) {
    auto payload = open_container(container, magic);
    if (!payload) return json::failure(std::move(payload.error()));
    const std::string_view text(reinterpret_cast<const char*>(payload->data()), payload->size());
    auto record = R::from_json_slice(text);
    if (!record) return json::failure(fmt::format("{}: {}", invalid_text, record.error()));
    return record;
}

// The record as compact JSON, sealed. The writer cannot fail on its own; what would make the
// text unreadable is a float that is not finite, written as null and refused by the reader.
template <class R>
Result<Bytes> seal_record(const R& record, std::string_view magic, const Nonce& nonce,
                                std::string_view failed_text) {
    if (auto path = json::non_finite_path(record)) {
        return json::failure(fmt::format("{}: `{}` is not a finite number", failed_text, *path));
    }
    std::string out;
    out.reserve(128);
    record.to_json(out);
    return seal_container(magic, nonce, bytes_of(out));
}

}  // namespace

Result<KavDbDocument> decode_workspace_document(ByteView container) {
    auto document =
        open_record<KavDbDocument>(container, kMagicWorkspace, "Invalid .kavdb internal payload");
    if (document && document->meta.schema_version == 0) {
        return json::failure("Unsupported .kavdb schema version 0.");
    }
    return document;
}

Result<Bytes> encode_workspace_document(const KavDbDocument& document, const Nonce& nonce) {
    return seal_record(document, kMagicWorkspace, nonce, "Failed to serialize KavDb document");
}

Result<OfflineOutboxEnvelope> decode_outbox(ByteView container) {
    return open_record<OfflineOutboxEnvelope>(container, kMagicOutbox,
                                              "Invalid offline outbox payload");
}

Result<Bytes> encode_outbox(const OfflineOutboxEnvelope& envelope, const Nonce& nonce) {
    return seal_record(envelope, kMagicOutbox, nonce, "Failed to serialize offline outbox");
}

}  // namespace korva::kavdb
