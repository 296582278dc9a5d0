// The workspace records: the document and its rows, the delta, the outbox and the LAN records.

#include "kavdb/delta.hpp"
#include "kavdb/document.hpp"
#include "kavdb/outbox.hpp"
#include "kavdb/permissions.hpp"
#include "kavdb/rows.hpp"
#include "kavdb/wire.hpp"
#include "registry.hpp"

using namespace korva::kavdb;

// Makes the workspace records available to the type verbs by defining one static registrar per
// record, which stores an entry in the shared table during static initialization. The key is the
// name exactly as spelled here, without its namespace. Variable names come from the line number,
// so each registration needs its own line.
KORVA_PROBE_TYPE(KavDbDocument);
KORVA_PROBE_TYPE(KavDbMeta);
KORVA_PROBE_TYPE(MaterialRow);
KORVA_PROBE_TYPE(PlateRow);
KORVA_PROBE_TYPE(OffcutRow);
KORVA_PROBE_TYPE(JobRow);
KORVA_PROBE_TYPE(CustomerRow);
KORVA_PROBE_TYPE(StockLedgerEntry);
KORVA_PROBE_TYPE(RoleRow);
KORVA_PROBE_TYPE(RolePermissions);
KORVA_PROBE_TYPE(UserRow);
KORVA_PROBE_TYPE(UserRestrictions);
KORVA_PROBE_TYPE(AuditLogEntry);
KORVA_PROBE_TYPE(PlateDeduction);
KORVA_PROBE_TYPE(OffcutDeduction);
KORVA_PROBE_TYPE(StockTransactionDelta);
KORVA_PROBE_TYPE(OfflineQueuedCommit);
KORVA_PROBE_TYPE(OfflineOutboxEnvelope);
KORVA_PROBE_TYPE(ShopTxPayload);
KORVA_PROBE_TYPE(ShopHeadResponse);
KORVA_PROBE_TYPE(ConnectedClientInfo);
