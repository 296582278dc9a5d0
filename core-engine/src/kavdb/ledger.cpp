// The compiled reader and writer of a stock ledger entry.

#include "kavdb/ledger.hpp"

#include "json/record.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(StockLedgerEntry)

}  // namespace korva::kavdb
