// The engine records and enumerations of the outputs: panels, cut trees, assembly maps, labels and
// the result.

#include "model/assembly.hpp"
#include "model/labels.hpp"
#include "model/layout.hpp"
#include "model/result.hpp"
#include "registry.hpp"

using namespace korva;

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
