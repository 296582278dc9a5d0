// The compiled readers and writers of the workspace records.

#include <fmt/format.h>

#include "json/command_args.hpp"
#include "json/record.hpp"
#include "json/result.hpp"
#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"
#include "kavdb/outbox.hpp"
#include "kavdb/readers.hpp"
#include "kavdb/rows.hpp"
#include "kavdb/wire.hpp"

namespace korva::kavdb {

// Each line needs the record's complete type and its json_fields table, hence the includes above.
// KavDbDocument and StockTransactionDelta have a second line because they are also read as command
// arguments.
KORVA_JSON_RECORD_DEFINE(MaterialRow)
KORVA_JSON_RECORD_DEFINE(PlateRow)
KORVA_JSON_RECORD_DEFINE(OffcutRow)
KORVA_JSON_RECORD_DEFINE(JobRow)
KORVA_JSON_RECORD_DEFINE(StockLedgerEntry)
KORVA_JSON_RECORD_DEFINE(AuditLogEntry)
KORVA_JSON_RECORD_DEFINE(CustomerRow)
KORVA_JSON_RECORD_DEFINE(RoleRow)
KORVA_JSON_RECORD_DEFINE(UserRow)
KORVA_JSON_RECORD_DEFINE(KavDbMeta)
KORVA_JSON_RECORD_DEFINE(CommittedTransaction)
KORVA_JSON_RECORD_DEFINE(KavDbDocument)
KORVA_JSON_ARGUMENT_DEFINE(KavDbDocument)
KORVA_JSON_RECORD_DEFINE(PlateDeduction)
KORVA_JSON_RECORD_DEFINE(OffcutDeduction)
KORVA_JSON_RECORD_DEFINE(StockTransactionDelta)
KORVA_JSON_ARGUMENT_DEFINE(StockTransactionDelta)
KORVA_JSON_RECORD_DEFINE(OfflineQueuedCommit)
KORVA_JSON_RECORD_DEFINE(OfflineOutboxEnvelope)
KORVA_JSON_RECORD_DEFINE(ConnectedClientInfo)
KORVA_JSON_RECORD_DEFINE(ShopTxPayload)
KORVA_JSON_RECORD_DEFINE(ShopHeadResponse)

Result<KavDbDocument> KavDbDocument::from_json_slice(std::string_view bytes) {
    return json::read_whole_text<KavDbDocument>(bytes);
}

// Failure comes back in the Result, as for the document above, so the caller has to check it
// before using the envelope.
Result<OfflineOutboxEnvelope> OfflineOutboxEnvelope::from_json_slice(std::string_view bytes) {
    return json::read_whole_text<OfflineOutboxEnvelope>(bytes);
}

// Tells a missing member from a stored zero: a null pointer gives a failure, while a member
// holding 0 gives 0. A JSON null is a value with an address, so it passes the pointer test and is
// left to the codec to judge.
Result<std::uint64_t> value_to_u64(const json::Value* value) {
    if (value == nullptr) return json::failure("value is missing");
    return json::Codec<std::uint64_t>::from_value(*value);
}

}  // namespace korva::kavdb
