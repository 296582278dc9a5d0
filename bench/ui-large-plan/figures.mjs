// What a step measures in the page and how its figures are summed up and printed.
import { execFileSync } from 'node:child_process';
import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';

// Runs in the page from its start: every frame's time, every long task, inputs slower than 16 ms
// to their next paint (the browser's event timing) and the last click's time. An engine without
// long-task entries (WebKit) gets `ticks`: a timer chain whose gaps over 20 ms are kept as the
// main thread's blocks, in the long tasks' place.
export function installMeters(ticks) {
  if (window.__meter) return;
  const meter = { frames: [], tasks: [], inputs: [], click: null };
  window.__meter = meter;
  const observe = (type, options, take) => {
    if (!PerformanceObserver.supportedEntryTypes?.includes(type)) return;
    new PerformanceObserver((list) => list.getEntries().forEach(take)).observe({ type, buffered: true, ...options });
  };
  observe('longtask', {}, (e) => meter.tasks.push([e.startTime, e.duration]));
  observe('event', { durationThreshold: 16 }, (e) => e.interactionId && meter.inputs.push([e.startTime, e.duration, e.interactionId]));
  addEventListener('click', (e) => (meter.click = e.timeStamp), true);
  if (ticks) {
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      if (now - last > 20) meter.tasks.push([last, now - last]);
      last = now;
      setTimeout(tick, 0);
    };
    setTimeout(tick, 0);
  }
  const loop = (t) => {
    meter.frames.push(t);
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
}

// Input to next paint per interaction: the longest of its events; an input faster than 16 ms
// leaves no entry and counts as 16. None where the engine has no event timing.
function inputToPaint(inputs, from, to, count, timed) {
  if (!timed) return { inP50: NaN, inP90: NaN, inMax: NaN };
  const byId = new Map();
  for (const [s, d, id] of inputs) if (s >= from && s <= to) byId.set(id, Math.max(byId.get(id) ?? 0, d));
  const all = [...byId.values()];
  while (all.length < count) all.push(16);
  all.sort((a, b) => a - b);
  const at = (q) => (all.length ? all[Math.min(all.length - 1, Math.floor(q * all.length))] : 0);
  return { inP50: at(0.5), inP90: at(0.9), inMax: all.length ? all[all.length - 1] : 0 };
}

// The figures of one step from the page's meter, between the page times `from` and `to`; `quiet`
// is when its inputs were drawn, where a quiet time for the saves follows them.
export function summarise({ frames, tasks, inputs }, from, to, { inputCount, timedInputs, quiet }) {
  const inside = frames.filter((t) => t >= from && t <= to);
  const gaps = inside.slice(1).map((t, i) => t - inside[i]).sort((a, b) => a - b);
  const at = (q) => (gaps.length ? gaps[Math.min(gaps.length - 1, Math.floor(q * gaps.length))] : 0);
  const own = tasks.filter(([s, d]) => s + d >= from && s <= to);
  return {
    ms: to - from,
    frames: inside.length,
    p50: at(0.5),
    p95: at(0.95),
    maxGap: gaps.length ? gaps[gaps.length - 1] : to - from,
    longTasks: own.filter(([, d]) => d > 50).length,
    longest: own.reduce((m, [, d]) => Math.max(m, d), 0),
    blocking: own.reduce((sum, [, d]) => sum + Math.max(0, d - 50), 0),
    // Once the step's inputs are drawn only the saves they armed run: the longest task that
    // starts in that quiet is the longest a save caused.
    afterLongest: quiet === undefined ? NaN : own.filter(([s]) => s >= quiet).reduce((m, [, d]) => Math.max(m, d), 0),
    ...inputToPaint(inputs, from, to, inputCount, timedInputs),
  };
}

// When the step's screen showed, counted from its start (start-up: from the navigation), and when
// its file was saved (`savedPdf`), counted from the click that asked for it, at the page's own
// time of the click. `origin` is the page's time origin, ms since the epoch.
export function showing(meter, origin, from, shown) {
  if (typeof shown === 'number') return { shown: shown - from };
  if (shown?.at) return { file: shown.at - origin - Math.max(from, meter.click ?? from) };
  return {};
}

// The first PDF in `folder` not among `before`, and the moment (this process's clock, ms since
// the epoch) its name showed. The back end writes a hidden temporary file and renames it into
// place, so a file under its final name is whole.
export async function savedPdf(folder, before, timeoutMs = 120000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const name = readdirSync(folder).find((n) => n.endsWith('.pdf') && !before.includes(n));
    if (name) return { name, at: Date.now() };
    if (Date.now() > end) throw new Error(`no PDF was saved within ${timeoutMs / 1000} s`);
    await new Promise((r) => setTimeout(r, 5));
  }
}

// A saved PDF read back by independent readers, once its step is over: its pages and size.
export function readPdf(folder, { name }) {
  const path = join(folder, name);
  const info = execFileSync('pdfinfo', [path], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  execFileSync('qpdf', ['--check', path], { stdio: 'ignore' });
  return { name, pages: Number(/Pages:\s+(\d+)/.exec(info)[1]), bytes: statSync(path).size };
}

// The full report's first page on screen in its preview; an interface that drew every page before
// showing any (before the preview drew what is seen) counts once all are drawn.
export const FIRST_PAGE_SHOWN = [
  '[data-testid="report-preview-pages"][data-kind="FULL"] [data-testid="report-page"][data-page="0"][data-shown]',
  '[data-testid="report-preview-pages"][data-kind="FULL"][aria-busy="false"] img[data-testid="report-page"]',
].join(', ');

// Runs in the page: the export stages the interface timed (performance measures "korva:…") from
// the page time `from` on, with what each counted.
export function pageStages(from) {
  return performance
    .getEntriesByType('measure')
    .filter((e) => e.name.startsWith('korva:') && e.startTime >= from)
    .map((e) => ({ stage: e.name.slice(6), ms: e.duration, ...(e.detail ?? {}) }));
}

// "pages 812 ms (4 workers, 106 pages; drawing 310 ms, encoding 2,020 ms summed over the workers),
// assemble 21 ms (6.5 MB), post 2 ms, write 390 ms".
function stagesText(stages) {
  return stages
    .map(({ stage, ms, workers, pages, drawMs, encodeMs, bytes }) => {
      const more = [];
      if (workers !== undefined) more.push(`${workers} workers, ${pages} pages; drawing ${drawMs.toFixed(0)} ms, encoding ${encodeMs.toFixed(0)} ms summed over the workers`);
      if (bytes !== undefined) more.push(`${(bytes / 1e6).toFixed(1)} MB`);
      return `${stage} ${ms.toFixed(0)} ms${more.length ? ` (${more.join('; ')})` : ''}`;
    })
    .join(', ');
}

const HEAD = ['ms', 'ms/act', 'main/act', 'frames', 'p50', 'p95', 'max gap', 'long', 'longest', 'blocking', 'after', 'in→paint p50', 'p90', 'max', 'shown', 'file', 'nodes'];
const width = (h) => (h.length > 6 ? h.length + 1 : 7);
const cell = (v, w) => (v === undefined || Number.isNaN(v) ? '-' : v.toFixed(0)).padStart(w);

export function printRows(rows) {
  console.log(`${'step'.padEnd(42)}${HEAD.map((h) => h.padStart(width(h))).join('')}`);
  for (const r of rows) {
    const cells = [r.ms, r.ms / r.perAction, r.busy / r.perAction, r.frames, r.p50, r.p95, r.maxGap, r.longTasks, r.longest, r.blocking, r.afterLongest, r.inP50, r.inP90, r.inMax, r.shown, r.file, r.nodes];
    console.log(`${r.name.padEnd(42)}${cells.map((v, i) => cell(v, width(HEAD[i]))).join('')}`);
  }
  for (const r of rows) if (r.stages?.length) console.log(`stages of ${r.name}: ${stagesText(r.stages)}`);
  // The vault saves a step sent: how many, and the bytes of each request.
  for (const r of rows) if (r.saves?.length) console.log(`saves of ${r.name}: ${r.saves.length}, ${r.saves.map((b) => `${b.toLocaleString('en')} B`).join(', ')}`);
}

const median = (values) => {
  const known = values.filter((v) => v !== undefined && !Number.isNaN(v)).sort((a, b) => a - b);
  if (!known.length) return NaN;
  return known.length % 2 ? known[(known.length - 1) / 2] : (known[known.length / 2 - 1] + known[known.length / 2]) / 2;
};

// The window's steps beside the same steps in Chromium, as medians over each engine's runs: the
// longest task (the window: its longest block), the longest frame gap, the screen showing, the
// click → file and the file's bytes per second over its write.
const BESIDE_FIGURES = [['longest', 'longest'], ['maxGap', 'max gap'], ['shown', 'shown'], ['file', 'file'], ['writeRate', 'write MB/s']];
export function printBeside(windowRuns, chromiumRuns) {
  const of = (runs, name, key) => median(runs.map((rows) => rows.find((r) => r.name === name)?.[key]));
  const cell = (v, key) => (Number.isNaN(v) ? '-' : v.toFixed(key === 'writeRate' ? 1 : 0));
  console.log('window beside Chromium, medians');
  console.log(`${'step'.padEnd(42)}${BESIDE_FIGURES.map(([, h]) => `${h}: window / Chromium`.padStart(30)).join('')}`);
  for (const { name } of windowRuns[0]) {
    const cells = BESIDE_FIGURES.map(([key]) => `${cell(of(windowRuns, name, key), key)} / ${cell(of(chromiumRuns, name, key), key)}`);
    console.log(`${name.padEnd(42)}${cells.map((c) => c.padStart(30)).join('')}`);
  }
}

// Per step over every run: the median of a figure and its lowest and highest.
const MEDIAN_FIGURES = [['ms', 'ms'], ['busyPerAction', 'main/act'], ['longest', 'longest'], ['afterLongest', 'after'], ['maxGap', 'max gap'], ['shown', 'shown'], ['file', 'file']];
export function printMedians(runs) {
  const spread = (values) => {
    const known = values.filter((v) => v !== undefined && !Number.isNaN(v)).sort((a, b) => a - b);
    if (!known.length) return '-';
    const mid = known.length % 2 ? known[(known.length - 1) / 2] : (known[known.length / 2 - 1] + known[known.length / 2]) / 2;
    return `${mid.toFixed(0)} (${known[0].toFixed(0)}–${known.at(-1).toFixed(0)})`;
  };
  const w = 20;
  console.log(`median (min–max) of ${runs.length} runs`);
  console.log(`${'step'.padEnd(42)}${MEDIAN_FIGURES.map(([, h]) => h.padStart(w)).join('')}`);
  for (const [i, first] of runs[0].entries()) {
    const same = runs.map((rows) => rows[i]).filter((r) => r?.name === first.name).map((r) => ({ ...r, busyPerAction: r.busy / r.perAction }));
    console.log(`${first.name.padEnd(42)}${MEDIAN_FIGURES.map(([key]) => spread(same.map((r) => r[key])).padStart(w)).join('')}`);
  }
}
