// The compiled readers and writers of the workspace document.

#include "kavdb/document.hpp"

#include <algorithm>
#include <array>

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

std::string new_write_id() {
    std::array<unsigned char, 16> bytes{};
    randombytes_buf(bytes.data(), bytes.size());
    std::string text(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    text.pop_back();
    return text;
}

void stamp_write(KavDbMeta& next, const KavDbMeta& over) {
    std::vector<std::string> prior;
    prior.reserve(kPriorWriteIdsKept);
    if (!over.write_id.empty()) prior.push_back(over.write_id);
    for (const std::string& id : over.prior_write_ids) {
        if (prior.size() >= kPriorWriteIdsKept) break;
        if (!id.empty() && id.size() <= kMaxWriteIdBytes) prior.push_back(id);
    }
    next.write_id = new_write_id();
    next.prior_write_ids = std::move(prior);
}

bool history_holds(const KavDbMeta& meta, std::string_view write_id) {
    if (write_id.empty()) return false;
    return meta.write_id == write_id || std::ranges::find(meta.prior_write_ids, write_id) != meta.prior_write_ids.end();
}

}  // namespace korva::kavdb
