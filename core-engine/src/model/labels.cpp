#include "model/labels.hpp"

namespace korva {

KORVA_JSON_RECORD_DEFINE(PartLabel)
KORVA_JSON_RECORD_DEFINE(LabelExportOptions)
KORVA_JSON_ARGUMENT_DEFINE(LabelExportOptions)

}  // namespace korva
