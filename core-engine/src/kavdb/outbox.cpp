// The compiled readers and writers of the offline outbox.

#include "kavdb/outbox.hpp"

#include "json/record.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(OfflineQueuedCommit)
KORVA_JSON_RECORD_DEFINE(OfflineOutboxEnvelope)

Result<OfflineOutboxEnvelope> OfflineOutboxEnvelope::from_json_slice(std::string_view bytes) {
    return json::read_whole_text<OfflineOutboxEnvelope>(bytes);
}

}  // namespace korva::kavdb
