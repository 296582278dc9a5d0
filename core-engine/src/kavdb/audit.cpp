// The compiled reader and writer of an audit log entry.

#include "kavdb/audit.hpp"

#include "json/record.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(AuditLogEntry)

}  // namespace korva::kavdb
