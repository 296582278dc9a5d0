// The compiled readers and writers of the stock tables' rows.

#include "kavdb/stock_rows.hpp"

#include "json/record.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(MaterialRow)
KORVA_JSON_RECORD_DEFINE(PlateRow)
KORVA_JSON_RECORD_DEFINE(OffcutRow)

}  // namespace korva::kavdb
