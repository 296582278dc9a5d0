/*
 * Expands the JSON record definitions for the three assembly records here.
 */
#include "model/assembly.hpp"

#include "json/record.hpp"

namespace korva {

KORVA_JSON_RECORD_DEFINE(AssemblyPlacement)
KORVA_JSON_RECORD_DEFINE(AssemblyMap)
KORVA_JSON_RECORD_DEFINE(SheetUsageSummary)

}  // namespace korva
