// The engine records and enumerations.

#include "model/area.hpp"
#include "model/assembly.hpp"
#include "model/config.hpp"
#include "model/directions.hpp"
#include "model/labels.hpp"
#include "model/layout.hpp"
#include "model/result.hpp"
#include "model/stock.hpp"
#include "registry.hpp"

using namespace korva;

KORVA_PROBE_TYPE(StockSheet);
KORVA_PROBE_TYPE(OffcutSheet);
KORVA_PROBE_TYPE(TargetArea);
KORVA_PROBE_TYPE(VoidRect);
KORVA_PROBE_TYPE(GrainDirection);
KORVA_PROBE_TYPE(LayDirection);
KORVA_PROBE_TYPE(CutAxis);
