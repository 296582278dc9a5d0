#include "model/area.hpp"

namespace korva {

KORVA_JSON_RECORD_DEFINE(VoidRect)
KORVA_JSON_RECORD_DEFINE(TargetArea)

}  // namespace korva
