// The page drawing the export actions use; an entry left out keeps its action off the menus
// until its renderer is part of the interface.
import type { ExportRenderers } from './exportActions';

export const exportRenderers: ExportRenderers = {};
