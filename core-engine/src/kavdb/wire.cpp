// The compiled readers and writers of the LAN protocol's records.

#include "kavdb/wire.hpp"

#include "json/record.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(ConnectedClientInfo)
KORVA_JSON_RECORD_DEFINE(ShopTxPayload)
KORVA_JSON_RECORD_DEFINE(ShopTxAnswer)
KORVA_JSON_RECORD_DEFINE(ShopHeadResponse)

}  // namespace korva::kavdb
