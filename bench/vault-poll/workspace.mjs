// Writes the 1,200-sheet workspace of the large planning benchmark as the document JSON the
// poll benchmark seals into a shared vault: node workspace.mjs OUT.json (KORVA_PROBE names the probe).
import { writeFileSync } from 'node:fs';
import { benchWorkspace } from '../ui-large-plan/workspace.mjs';

const out = process.argv[2];
if (!out) throw new Error('node workspace.mjs OUT.json');
const { doc, result } = benchWorkspace({ walls: 168, parts: 600, offcutCount: 2000, auditCount: 2000, areaCount: 50, labelCounts: [13, 106] });
writeFileSync(out, JSON.stringify(doc));
console.log(`${out}: ${result.total_sheets} sheets`);
