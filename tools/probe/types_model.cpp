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
KORVA_PROBE_TYPE(OptimizationConfig);
KORVA_PROBE_TYPE(ScoreWeights);
KORVA_PROBE_TYPE(CuttingMode);
KORVA_PROBE_TYPE(StockUsageOrder);
KORVA_PROBE_TYPE(CourseAlignmentMode);
KORVA_PROBE_TYPE(PanelSpec);
KORVA_PROBE_TYPE(PlacedPiece);
KORVA_PROBE_TYPE(CuttingTemplate);
KORVA_PROBE_TYPE(GuillotineNode);
KORVA_PROBE_TYPE(AssemblyMap);
KORVA_PROBE_TYPE(AssemblyPlacement);
KORVA_PROBE_TYPE(SheetUsageSummary);
KORVA_PROBE_TYPE(PartLabel);
KORVA_PROBE_TYPE(LabelExportOptions);
KORVA_PROBE_TYPE(LabelFormatPreset);
KORVA_PROBE_TYPE(LabelSortOrder);
KORVA_PROBE_TYPE(LabelUnitSystem);
KORVA_PROBE_TYPE(LabelLanguage);
KORVA_PROBE_TYPE(OptimizationResult);
KORVA_PROBE_TYPE(OptimizationProgress);
