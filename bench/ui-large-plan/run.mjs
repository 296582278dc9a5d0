// A workshop's real workspace against the real back end, in Chromium over the loopback transport
// or (--window) in the desktop window: start-up and sign-in with a large plan, 2,000 offcuts and
// 2,000 activity entries; opening the saved plan, switching cutting patterns and assembly maps,
// scrolling the cut list, a new run and the saves after it; "+" on an offcut, the activity-log
// search and typing in an area's width; labels and the report PDF from the click to the file.
// Each step is measured by its frame gaps, its long tasks and, per input, the time to the next
// paint. Prints one line per step per run and, with --runs N, the medians; exit status 1 when a
// step stalls longer than --max-stall-ms.
import { spawnSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { parseArgs } from 'node:util';
import { loadLine, startBusy } from './busy.mjs';
import { inChromium } from './chromium.mjs';
import { printBeside, printMedians, printRows, readPdf } from './figures.mjs';
import { inWindow } from './window.mjs';
import { benchWorkspace } from './workspace.mjs';

const { values: opts } = parseArgs({
  options: {
    small: { type: 'boolean', default: false },
    large: { type: 'boolean', default: false },
    walls: { type: 'string' },
    parts: { type: 'string' },
    switches: { type: 'string' },
    'max-stall-ms': { type: 'string', default: '250' },
    profile: { type: 'boolean', default: false },
    trace: { type: 'string' },
    ui: { type: 'string' },
    width: { type: 'string', default: '1280' },
    height: { type: 'string', default: '840' },
    offcuts: { type: 'string' },
    audit: { type: 'string' },
    'area-count': { type: 'string' },
    keys: { type: 'string' },
    window: { type: 'boolean', default: false },
    beside: { type: 'boolean', default: false },
    runs: { type: 'string', default: '1' },
    busy: { type: 'string', default: '0' },
    keep: { type: 'string' },
    help: { type: 'boolean', default: false },
  },
});
if (opts.help) {
  console.log('node run.mjs [--small | --large] [--walls N] [--parts N] [--switches N] [--offcuts N] [--audit N] [--area-count N] [--keys N] [--window [--beside]] [--runs N] [--busy N] [--keep DIR] [--max-stall-ms MS] [--width PX --height PX] [--profile] [--trace DIR] [--ui DIST]');
  process.exit(0);
}
// Node 20 keeps its WebSocket, which speaks to the window's inspector, behind a flag.
if ((opts.window || opts.beside) && typeof WebSocket === 'undefined') {
  const again = spawnSync(process.execPath, ['--experimental-websocket', ...process.argv.slice(1)], { stdio: 'inherit' });
  process.exit(again.status ?? 1);
}
// --large: four times the walls and parts, about 1,200 sheets.
const walls = Number(opts.walls ?? (opts.small ? 8 : opts.large ? 168 : 42));
const parts = Number(opts.parts ?? (opts.small ? 30 : opts.large ? 600 : 150));
const switches = Number(opts.switches ?? (opts.small ? 5 : 30));
const maxStall = Number(opts['max-stall-ms']);
const offcutCount = Number(opts.offcuts ?? (opts.small ? 200 : 2000));
const auditCount = Number(opts.audit ?? (opts.small ? 200 : 2000));
const areaCount = Number(opts['area-count'] ?? (opts.small ? 10 : 50));
const keys = Number(opts.keys ?? (opts.small ? 3 : 10));
const labelCounts = opts.small ? [3, 13] : [13, 106];
// A step that changes records is measured through the save that follows it (armed 350 ms after
// the change) and the local copy's write once edits pause for 2 s.
const SAVE_WAIT_MS = 4000;
const runs = Math.max(1, Number(opts.runs));
if (opts.beside) opts.window = true;
if (opts.window && (opts.ui || opts.trace)) throw new Error('--ui and --trace are for Chromium; the window runs the interface the program embeds');

const busy = Math.max(0, Number(opts.busy) || 0);
console.log(`before: ${loadLine(busy)}`);
const { doc, result, pieces, engineMs, labelCounts: labelled } = benchWorkspace({ walls, parts, offcutCount, auditCount, areaCount, labelCounts });
console.log(`plan: ${result.total_sheets} sheets, ${pieces} pieces, ${result.templates.length} patterns, ${result.assembly_maps.length} assembly maps, ${result.panels.length} distinct panels (engine ${engineMs} ms)`);

// Started once the plan is made, so the engine's own run is not slowed by them.
const stopBusy = startBusy(busy);
const setup = { opts, switches, keys, offcutCount, auditCount, areaCount, labelCounts: labelled, saveWaitMs: SAVE_WAIT_MS };
// --beside: the window's runs, then Chromium's on the same workspace, and the two side by side.
const engines = opts.beside ? [['window', inWindow], ['Chromium', inChromium]] : [[opts.window ? 'window' : 'Chromium', opts.window ? inWindow : inChromium]];
const byEngine = [];
let failed = false;
for (const [engine, runIn] of engines) {
  const all = [];
  for (let run = 1; run <= runs; run += 1) {
    // Every run on a fresh back end, data folder and page.
    const exportsDir = mkdtempSync(join(tmpdir(), 'korva-bench-exports-'));
    try {
      const { rows, saved, where } = await runIn(doc, { ...setup, exportsDir });
      if (runs > 1 || opts.beside) console.log(`${opts.beside ? `${engine}, ` : ''}run ${run} of ${runs}, ${loadLine(busy)}`);
      if (where) console.log(where);
      const files = saved.map((s) => readPdf(exportsDir, s));
      console.log(`saved: ${files.map((f) => `${f.name} ${f.pages} pages ${(f.bytes / 1e6).toFixed(1)} MB`).join('; ')}`);
      // Each file's bytes over its "write" stage: from the request handed over to the answer.
      rows.filter((r) => r.file !== undefined).forEach((r, i) => {
        const write = r.stages?.find((st) => st.stage === 'write');
        if (files[i] && write) r.writeRate = files[i].bytes / 1e6 / (write.ms / 1000);
      });
      printRows(rows);
      // The saved files kept for a reader to compare (run N's into DIR/run-N).
      if (opts.keep) {
        const kept = join(opts.keep, opts.beside ? `${engine}-run-${run}` : `run-${run}`);
        mkdirSync(kept, { recursive: true });
        for (const file of saved) copyFileSync(join(exportsDir, file.name), join(kept, file.name));
      }
      all.push(rows);
      if (maxStall > 0 && rows.some((r) => r.maxGap > maxStall)) failed = true;
    } finally {
      rmSync(exportsDir, { recursive: true, force: true });
    }
  }
  if (runs > 1) {
    if (opts.beside) console.log(engine);
    printMedians(all);
  }
  byEngine.push(all);
}
await stopBusy();
console.log(`after: ${loadLine(busy)}`);
if (opts.beside) printBeside(byEngine[0], byEngine[1]);
if (failed) {
  console.log(`a step stalled: a frame gap above ${maxStall} ms`);
  process.exit(1);
}
