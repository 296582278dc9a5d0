// The engine records and enumerations of the inputs: sheets, areas, directions and the run settings.

#include "model/area.hpp"
#include "model/config.hpp"
#include "model/directions.hpp"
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
KORVA_PROBE_TYPE(OptimizationConfig);
KORVA_PROBE_TYPE(ScoreWeights);
KORVA_PROBE_TYPE(CuttingMode);
KORVA_PROBE_TYPE(StockUsageOrder);
KORVA_PROBE_TYPE(CourseAlignmentMode);
