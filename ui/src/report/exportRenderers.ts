// The page drawing the export actions use: the full report and the JPEG pattern and assembly
// images the interface draws itself.
import type { ExportRenderers } from './exportActions';
import { renderAssemblyJpgs, renderCutSheetJpgs, reportPdfBytes } from './reportRenderer';

export const exportRenderers: ExportRenderers = { reportPdfBytes, renderCutSheetJpgs, renderAssemblyJpgs };
