/*
 * Instantiates the JSON support declared for the two stock records.
 */
#include "model/stock.hpp"

#include "json/command_args.hpp"
#include "json/record.hpp"

namespace korva {

KORVA_JSON_RECORD_DEFINE(StockSheet)
KORVA_JSON_RECORD_DEFINE(OffcutSheet)
KORVA_JSON_ARGUMENT_DEFINE(StockSheet)

}  // namespace korva
