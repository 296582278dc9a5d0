#pragma once

// The two records stored sealed: the workspace document (KAVDB001) and the offline outbox
// (KAVOBX01), each as compact JSON text.

#include "json/result.hpp"
#include "kavdb/container.hpp"
#include "kavdb/document.hpp"
#include "kavdb/outbox.hpp"

namespace korva::kavdb {

// Opens a KAVDB001 container and reads its document; schema version 0 is refused.
Result<KavDbDocument> decode_workspace_document(ByteView container);
// A document holding a float that is not finite is refused: it could not be read back.
Result<Bytes> encode_workspace_document(const KavDbDocument& document, const Nonce& nonce);

Result<OfflineOutboxEnvelope> decode_outbox(ByteView container);
Result<Bytes> encode_outbox(const OfflineOutboxEnvelope& envelope, const Nonce& nonce);

}  // namespace korva::kavdb
