/*
 * Defines the JSON support that the two label records declare in their header.
 */
#include "model/labels.hpp"

#include "json/command_args.hpp"
#include "json/record.hpp"

namespace korva {

KORVA_JSON_RECORD_DEFINE(PartLabel)
KORVA_JSON_RECORD_DEFINE(LabelExportOptions)
KORVA_JSON_ARGUMENT_DEFINE(LabelExportOptions)

}  // namespace korva
