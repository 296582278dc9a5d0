// The compiled readers and writers of the workspace document.

#include "kavdb/document.hpp"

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

}  // namespace korva::kavdb
