// The compiled reader and writer of a stock ledger entry.

#include "kavdb/ledger.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "json/record.hpp"

namespace korva::kavdb {

// Trimming moves only the view, and the length is measured afterwards, so 128 valid characters
// with blanks around them still pass. An id that trims to nothing passes too. The explicit ranges
// keep the test independent of the locale and leave out every non-ASCII byte.
bool is_station_tx_id(std::string_view tx_id) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!tx_id.empty() && blank(tx_id.front())) tx_id.remove_prefix(1);
    while (!tx_id.empty() && blank(tx_id.back())) tx_id.remove_suffix(1);
    return tx_id.size() <= kMaxTxIdBytes && std::ranges::all_of(tx_id, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == ':';
    });
}

// The limit is filled in from the constant that the check uses, so the two stay in step.
std::string tx_id_refusal() {
    return fmt::format("the transaction id is not one a station writes (at most {} letters, digits, '-', '_', '.' or ':')",
                       kMaxTxIdBytes);
}

KORVA_JSON_RECORD_DEFINE(StockLedgerEntry)

}  // namespace korva::kavdb
