/*
 * Expands the JSON record definitions for VoidRect and TargetArea in one place.
 */
#include "model/area.hpp"

#include "json/record.hpp"

namespace korva {

KORVA_JSON_RECORD_DEFINE(VoidRect)
KORVA_JSON_RECORD_DEFINE(TargetArea)

}  // namespace korva
