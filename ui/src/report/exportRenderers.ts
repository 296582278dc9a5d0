// The page drawing the export actions use: the full report and the JPEG pattern and assembly
// images the interface draws itself.
import type { ExportRenderers } from './exportActions';
import { renderAssemblyJpgs, renderCutSheetJpgs } from './reportRenderer';
import { drawReportPdfBytes } from './reportWorkers';

export const exportRenderers: ExportRenderers = { reportPdfBytes: drawReportPdfBytes, renderCutSheetJpgs, renderAssemblyJpgs };
