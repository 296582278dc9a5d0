// The compiled readers and writers of the workspace document.

#include "kavdb/document.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>
#include <sodium.h>

#include "json/command_args.hpp"
#include "json/record.hpp"

namespace korva::kavdb {

KORVA_JSON_RECORD_DEFINE(KavDbMeta)
KORVA_JSON_RECORD_DEFINE(CommittedTransaction)
KORVA_JSON_RECORD_DEFINE(EditStamp)
KORVA_JSON_RECORD_DEFINE(KavDbDocument)
KORVA_JSON_ARGUMENT_DEFINE(KavDbDocument)

Result<KavDbDocument> KavDbDocument::from_json_slice(std::string_view bytes) {
    return json::read_whole_text<KavDbDocument>(bytes);
}

// The 16 random bytes become 32 digits. The text starts at 33 characters because sodium_bin2hex
// also writes a closing zero, which pop_back then takes off.
std::string new_write_id() {
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::string text(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    text.pop_back();
    return text;
}

// The list is built in full before `next` is touched, so both arguments may be the same object.
// Over a document with id C and prior ids B, A, the result has a new id and the prior ids C, B, A.
void stamp_write(KavDbMeta& next, const KavDbMeta& over) {
    std::vector<std::string> prior;
    prior.reserve(kPriorWriteIdsKept);
    if (!over.write_id.empty()) prior.push_back(over.write_id);
    for (const std::string& id : over.prior_write_ids) {
        // The id of `over` counts towards the limit: with 64 prior ids already there, the newest
        // 63 stay and the oldest drops out.
        if (prior.size() >= kPriorWriteIdsKept) break;
        if (!id.empty() && id.size() <= kMaxWriteIdBytes) prior.push_back(id);
    }
    next.write_id = new_write_id();
    next.prior_write_ids = std::move(prior);
}

bool history_holds(const KavDbMeta& meta, std::string_view write_id) {
    // A document that was never stamped has an empty id, which would otherwise equal an empty
    // question and count as shared history.
    if (write_id.empty()) return false;
    return meta.write_id == write_id || std::ranges::find(meta.prior_write_ids, write_id) != meta.prior_write_ids.end();
}

namespace {

template <class Row>
std::optional<std::string> repeated_in(const std::vector<Row>& rows, std::string_view table) {
    // The set holds views into the rows' own ids, so the rows must stay unchanged while it is in
    // use.
    std::unordered_set<std::string_view> seen;
    seen.reserve(rows.size());
    for (const Row& row : rows) {
        // insert() reports false when the id is already there, so the second row with an id ends
        // the scan.
        if (!seen.insert(row.id).second) return fmt::format(kRepeatedRecordId, row.id, table);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> repeated_record_id(const KavDbDocument& document) {
    // All nine scans run before the loop starts; the order of the list only decides which table is
    // named when several hold a repeat.
    for (auto repeated : {repeated_in(document.materials_table, "materials_table"),
                          repeated_in(document.plates_table, "plates_table"),
                          repeated_in(document.offcuts_table, "offcuts_table"),
                          repeated_in(document.jobs_table, "jobs_table"),
                          repeated_in(document.draft_areas_table, "draft_areas_table"),
                          repeated_in(document.customers_table, "customers_table"),
                          repeated_in(document.roles_table, "roles_table"),
                          repeated_in(document.users_table, "users_table"),
                          repeated_in(document.audit_log_table, "audit_log_table")}) {
        if (repeated) return repeated;
    }
    return std::nullopt;
}

// With the clock at 1,000,000 the bound is 1,600,000: a row at 2,000,000 moves to 1,600,000 and
// earlier rows keep their time. Near the top of the range the sum would wrap to a small number and
// pull real rows back, so the bound stops at the maximum instead.
void bound_audit_times(std::vector<AuditLogEntry>& log, std::uint64_t holder_now_ms) {
    const std::uint64_t latest =
        holder_now_ms > UINT64_MAX - kAuditClockAllowanceMs ? UINT64_MAX : holder_now_ms + kAuditClockAllowanceMs;
    for (AuditLogEntry& row : log) row.timestamp_ms = std::min(row.timestamp_ms, latest);
}

}  // namespace korva::kavdb
