// The compiled readers and writers of the stock transaction delta.

#include "kavdb/delta.hpp"

#include "json/command_args.hpp"
#include "json/record.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(PlateDeduction)
KORVA_JSON_RECORD_DEFINE(OffcutDeduction)
KORVA_JSON_RECORD_DEFINE(StockTransactionDelta)
KORVA_JSON_ARGUMENT_DEFINE(StockTransactionDelta)

}  // namespace korva::kavdb
