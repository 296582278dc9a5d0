// Writes the 1,200-sheet workspace of the large interface benchmark as the JSON of its
// document, for korva-bench-save-changes to read.
import { writeFileSync } from 'node:fs';
import { parseArgs } from 'node:util';
import { benchWorkspace } from '../ui-large-plan/workspace.mjs';

const { values: opts } = parseArgs({ options: { out: { type: 'string', default: 'large-workspace.json' } } });
// The sizes of `run.mjs --large`.
const { doc, result } = benchWorkspace({
  walls: 168, parts: 600, offcutCount: 2000, auditCount: 2000, areaCount: 50, labelCounts: [13, 106],
});
writeFileSync(opts.out, JSON.stringify(doc));
console.log(`${opts.out}: ${result.total_sheets} sheets, ${JSON.stringify(doc).length} bytes`);
