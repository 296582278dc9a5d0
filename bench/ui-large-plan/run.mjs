// A workshop's real workspace in Chromium against the real back end: start-up and sign-in with a
// large plan, 2,000 offcuts and 2,000 activity entries; opening the saved plan, switching cutting
// patterns and assembly maps, scrolling the cut list, a new run and the saves after it; "+" on an
// offcut, the activity-log search and typing in an area's width. Each step is measured by its frame
// gaps, its long tasks and, per input, the time to the next paint. Prints one line per step; exit
// status 1 when a step stalls longer than --max-stall-ms.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { extname, join } from 'node:path';
import { cpus, loadavg, tmpdir } from 'node:os';
import { parseArgs } from 'node:util';
import { startBrowser, startKorva } from '../../ui/browser-tests/korva.mjs';
import { adminRole, document, openAs, probePath, TOUR_SEEN, user } from '../../ui/browser-tests/workspace.mjs';
import { largePlanRequest } from './plan.mjs';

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
    help: { type: 'boolean', default: false },
  },
});
if (opts.help) {
  console.log('node run.mjs [--small | --large] [--walls N] [--parts N] [--switches N] [--offcuts N] [--audit N] [--area-count N] [--keys N] [--max-stall-ms MS] [--width PX --height PX] [--profile] [--trace DIR] [--ui DIST]');
  process.exit(0);
}
// --large: four times the walls and parts, about 1,200 sheets.
const walls = Number(opts.walls ?? (opts.small ? 8 : opts.large ? 168 : 42));
const parts = Number(opts.parts ?? (opts.small ? 30 : opts.large ? 600 : 150));
const switches = Number(opts.switches ?? (opts.small ? 5 : 30));
const maxStall = Number(opts['max-stall-ms']);
const offcutCount = Number(opts.offcuts ?? (opts.small ? 200 : 2000));
const auditCount = Number(opts.audit ?? (opts.small ? 200 : 2000));
const areaCount50 = Number(opts['area-count'] ?? (opts.small ? 10 : 50));
const keys = Number(opts.keys ?? (opts.small ? 3 : 10));
const labelCounts = opts.small ? [3, 13] : [13, 106];
// A step that changes records is measured through the save that follows it (armed 350 ms after
// the change) and the local copy's write once edits pause for 2 s.
const SAVE_WAIT_MS = 4000;
const PIN = '1234';
const pinHash = createHash('sha256').update(`${process.env.KORVA_PIN_HASH_PREFIX ?? 'QUBEX-KEY-R8:'}${PIN}`).digest('hex');

const request = largePlanRequest({ walls, parts, budgetMs: 1000 });
const started = Date.now();
const result = JSON.parse(
  execFileSync(probePath(), ['optimize', '--threads', '3'], { input: JSON.stringify(request), encoding: 'utf8', maxBuffer: 1 << 28 }),
);
const pieces = result.templates.reduce((sum, t) => sum + t.placements.length * t.repeat_count, 0);
console.log(`machine: ${cpus().length} cores, load ${loadavg().map((v) => v.toFixed(1)).join(' ')}`);
console.log(`plan: ${result.total_sheets} sheets, ${pieces} pieces, ${result.templates.length} patterns, ${result.assembly_maps.length} assembly maps, ${result.panels.length} distinct panels (engine ${Date.now() - started} ms)`);

// Small plans for the label and report steps: cabinet parts of one piece each, a label each.
const labelPlans = labelCounts.map((count) => {
  const base = largePlanRequest({ walls: 0, parts: count, budgetMs: 300 });
  const req = { ...base, areas: base.areas.map((a) => ({ ...a, quantity: 1 })) };
  const planned = JSON.parse(execFileSync(probePath(), ['optimize', '--threads', '2'], { input: JSON.stringify(req), encoding: 'utf8', maxBuffer: 1 << 26 }));
  const labels = planned.templates.reduce((sum, t) => sum + t.placements.length * t.repeat_count, 0);
  return { count: labels, request: req, result: planned };
});

const NOW = '2026-01-01T00:00:00.000Z';
const record = {
  id: 'job-large', name: 'Large plan', createdAt: NOW, updatedAt: NOW, status: 'OPTIMIZED', statusHistory: [],
  customerId: null, customerName: null, materialId: 'mat-ply', materialName: 'Plywood 18', selectedPlateIds: ['ply-2440'],
  sheet: request.sheet, extraSheets: [], areas: request.areas, cuttingMode: 'GUILLOTINE', balance: 25,
  applyEdgeTrim: false, allowNotchedPanels: false, stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT', courseAlignment: 'NONE',
  useOffcuts: false, autoTuneSolver: false, maxTimeMs: 1000, seedInput: '7', availableOffcutsSnapshot: [], stockSync: null,
  warehouseDispatchedAt: null, warehouseDispatchedBy: null, warehouseReturnCompletedAt: null, warehouseReturnCompletedBy: null,
  result,
};
const jobRow = (rec, res) => ({
  id: rec.id, name: rec.name, created_at: NOW, material_id: 'mat-ply', material_name: 'Plywood 18', cutting_mode: 'GUILLOTINE',
  total_sheets: res?.total_sheets ?? 0, used_offcuts_count: 0, waste_percent: res?.total_waste_percent ?? 0, record_json: JSON.stringify(rec),
  status: rec.status, customer_id: null, customer_name: null, updated_at: NOW,
});
// A second project with only its areas, for typing in the area editor.
const areasRecord = {
  ...record, id: 'job-areas', name: 'Fifty areas', status: 'DRAFT', result: null,
  areas: request.areas.slice(0, areaCount50).map((a, i) => ({ ...a, id: `area-${i + 1}`, name: `Room ${i + 1}` })),
};
const labelRecords = labelPlans.map((plan, i) => ({
  ...record, id: `job-labels-${i}`, name: `Labels ${plan.count}`, sheet: plan.request.sheet, areas: plan.request.areas, result: plan.result,
}));
const admin = { ...user('u-admin', 'role-admin', 'Ada Admin'), pin_hash: pinHash };
const workspace = {
  ...document({ roles: [adminRole], users: [admin] }),
  materials_table: [{ id: 'mat-ply', name: 'Plywood 18', kerf: 4, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 60, sort_order: 0 }],
  plates_table: [{ id: 'ply-2440', material_id: 'mat-ply', label: '2440×1220', width: 2440, height: 1220, edge_trim: 0, cost: 1450, max_quantity: null, enabled: true, sort_order: 0 }],
  offcuts_table: Array.from({ length: offcutCount }, (_, i) => ({
    id: `off-${i}`, material_id: 'mat-ply', width: 300 + ((i * 37) % 1500), height: 200 + ((i * 53) % 900), quantity: 1 + (i % 4),
    has_grain: false, grain_direction: 'NONE', note: i % 5 === 0 ? `Rack ${1 + (i % 9)}` : null, source_label: 'Manual Stock Entry',
    created_at: '2026-02-01T09:00:00.000Z',
  })),
  jobs_table: [jobRow(record, result), jobRow(areasRecord, null), ...labelRecords.map((r) => jobRow(r, r.result))],
  audit_log_table: Array.from({ length: auditCount }, (_, i) => ({
    id: `aud-${i}`, timestamp_ms: Date.parse('2026-03-01T08:00:00.000Z') - i * 60000, user_id: 'u-admin', user_name: 'Ada Admin',
    role_name: 'Administrator', machine_label: 'Saw-PC', action: ['JOB_OPTIMIZED', 'STOCK_UPDATED', 'LOGIN', 'JOB_SAVED'][i % 4],
    target_type: 'JOB', target_id: 'job-large', target_name: 'Large plan', summary: `edit ${i} of the large plan`,
  })),
};

// Every frame's time and every long task, kept in the page from the moment this runs.
// Inputs slower than 16 ms to their next paint are kept by the browser's event timing.
function installMeters() {
  const meter = { frames: [], tasks: [], inputs: [] };
  window.__meter = meter;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) meter.tasks.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask', buffered: true });
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) if (e.interactionId) meter.inputs.push([e.startTime, e.duration, e.interactionId]);
  }).observe({ type: 'event', durationThreshold: 16, buffered: true });
  const loop = (t) => {
    meter.frames.push(t);
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
}

// Input to next paint per interaction: the longest of its events; an input faster than 16 ms
// leaves no entry and counts as 16.
function inputToPaint(inputs, from, to, count) {
  const byId = new Map();
  for (const [s, d, id] of inputs) if (s >= from && s <= to) byId.set(id, Math.max(byId.get(id) ?? 0, d));
  const all = [...byId.values()];
  while (all.length < count) all.push(16);
  all.sort((a, b) => a - b);
  const at = (q) => (all.length ? all[Math.min(all.length - 1, Math.floor(q * all.length))] : 0);
  return { inP50: at(0.5), inP90: at(0.9), inMax: all.length ? all[all.length - 1] : 0 };
}

function summarise({ frames, tasks }, from, to) {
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
    longTasks: own.length,
    longest: own.reduce((m, [, d]) => Math.max(m, d), 0),
    blocking: own.reduce((sum, [, d]) => sum + Math.max(0, d - 50), 0),
  };
}

// The functions that took the most time of their own during a step (with --profile).
function printProfile(name, profile) {
  const self = new Map();
  const dt = (profile.endTime - profile.startTime) / 1000 / Math.max(1, profile.samples.length);
  for (const node of profile.nodes) {
    const { functionName, url, lineNumber, columnNumber } = node.callFrame;
    if (!url && ['(idle)', '(program)', '(garbage collector)'].includes(functionName) === false && !functionName) continue;
    const key = `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}:${columnNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + node.hitCount * dt);
  }
  const top = [...self].filter(([k]) => !k.startsWith('(idle)')).sort((a, b) => b[1] - a[1]).slice(0, 12);
  console.log(`profile of "${name}":`);
  for (const [key, ms] of top) console.log(`  ${ms.toFixed(0).padStart(6)} ms  ${key}`);
}

// A DevTools trace of a step (with --trace DIR): the file to open in DevTools, and per long task
// of the page's main thread the kinds of work with the most time of their own.
const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'toplevel', 'v8.execute', 'blink.user_timing', 'loading', 'disabled-by-default-devtools.timeline.invalidationTracking'];
function printTrace(name, events) {
  const threads = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
  const main = events.filter((e) => e.ph === 'X' && threads.get(`${e.pid}:${e.tid}`) === 'CrRendererMain').sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const tasks = main.filter((e) => e.name === 'RunTask' && e.dur > 50_000);
  console.log(`trace of "${name}": ${tasks.length} task(s) over 50 ms`);
  for (const task of tasks) {
    const inside = main.filter((e) => e !== task && e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur);
    const own = new Map();
    const stack = [{ end: task.ts + task.dur, key: '(task)', start: task.ts, children: 0 }];
    const close = (until) => {
      while (stack.length > 1 && stack[stack.length - 1].end <= until) {
        const done = stack.pop();
        own.set(done.key, (own.get(done.key) ?? 0) + (done.end - done.start - done.children));
        stack[stack.length - 1].children += done.end - done.start;
      }
    };
    for (const e of inside) {
      close(e.ts);
      const data = e.args?.data ?? {};
      const what = data.functionName || data.type || (data.url ? data.url.split('/').pop() : '');
      const key = what ? `${e.name} ${what}${data.lineNumber ? `:${data.lineNumber}` : ''}` : e.name;
      stack.push({ end: e.ts + e.dur, key, start: e.ts, children: 0 });
    }
    close(Infinity);
    const top = stack[0];
    own.set('(task)', task.dur - top.children);
    const list = [...own].sort((a, b) => b[1] - a[1]).slice(0, 8);
    console.log(`  task ${(task.dur / 1000).toFixed(0)} ms at ${((task.ts - events.find((e) => e.ts > 0).ts) / 1000).toFixed(0)} ms: ${list.map(([k, v]) => `${k} ${(v / 1000).toFixed(0)}`).join(' · ')}`);
  }
}

const exportsDir = mkdtempSync(join(tmpdir(), 'korva-bench-exports-'));
// The first PDF in the exports folder that was not there before, once it is whole.
async function newPdf(before) {
  for (let i = 0; i < 1200; i += 1) {
    const name = readdirSync(exportsDir).find((n) => n.endsWith('.pdf') && !before.includes(n));
    if (name) {
      const path = join(exportsDir, name);
      try {
        const info = execFileSync('pdfinfo', [path], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
        execFileSync('qpdf', ['--check', path], { stdio: 'ignore' });
        return { name, pages: Number(/Pages:\s+(\d+)/.exec(info)[1]), bytes: statSync(path).size };
      } catch {
        // Still being written.
      }
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error('no PDF was saved within 60 s');
}

const korva = await startKorva();
const browser = await startBrowser({ viewport: { width: Number(opts.width), height: Number(opts.height) } });
const rows = [];
let failed = false;
try {
  await browser.context.addInitScript(installMeters);
  if (opts.ui) {
    // The interface from a build folder instead of the one the program embeds: a change to the
    // interface is measured without building the program again.
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2', '.svg': 'image/svg+xml', '.png': 'image/png', '.json': 'application/json' };
    await browser.context.route(`${new URL(korva.address).origin}/**`, (route) => {
      const path = new URL(route.request().url()).pathname;
      const file = join(opts.ui, path === '/' ? 'index.html' : path);
      if (route.request().method() !== 'GET' || !file.startsWith(opts.ui) || !existsSync(file) || path.startsWith('/ipc')) return route.continue();
      return route.fulfill({ body: readFileSync(file), contentType: types[extname(file)] ?? 'application/octet-stream' });
    });
  }
  const page = await openAs(browser.context, korva.address, workspace, 'u-admin', TOUR_SEEN, {
    exportRules: Object.fromEntries(['labels', 'pdf_report'].map((c) => [c, { directory: exportsDir, dontAskAgain: true }])),
  });
  const now = () => page.evaluate(() => performance.now());
  const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  // One step: what it does, then the frames and long tasks from its start to two frames after it.
  const cdp = opts.profile ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 250 });
  }
  // `inputs` is the number of person's inputs in the step (clicks, keys); `from` a start other
  // than now (start-up counts from the navigation); `after` a quiet time kept in the step, for
  // work that follows what is drawn (saves).
  const tracer = opts.trace ? await page.context().newCDPSession(page) : null;
  if (tracer) mkdirSync(opts.trace, { recursive: true });
  const stopTrace = async (name) => {
    const complete = new Promise((resolve) => tracer.once('Tracing.tracingComplete', resolve));
    await tracer.send('Tracing.end');
    const { stream } = await complete;
    const parts = [];
    for (;;) {
      const chunk = await tracer.send('IO.read', { handle: stream, size: 1 << 22 });
      parts.push(chunk.base64Encoded ? Buffer.from(chunk.data, 'base64') : Buffer.from(chunk.data));
      if (chunk.eof) break;
    }
    await tracer.send('IO.close', { handle: stream });
    const text = Buffer.concat(parts).toString('utf8');
    writeFileSync(join(opts.trace, `${name.replace(/[^a-z0-9]+/gi, '-').replace(/^-|-$/g, '')}.json`), text);
    const parsed = JSON.parse(text);
    printTrace(name, Array.isArray(parsed) ? parsed : parsed.traceEvents);
  };
  const step = async (name, action, { perAction = 1, inputs = perAction, from: start, after = 0 } = {}) => {
    if (cdp) await cdp.send('Profiler.start');
    if (tracer) await tracer.send('Tracing.start', { transferMode: 'ReturnAsStream', traceConfig: { includedCategories: TRACE_CATEGORIES } });
    const from = start ?? (await now());
    const shown = await action();
    await settle();
    if (after > 0) await page.waitForTimeout(after);
    const to = await now();
    if (cdp) printProfile(name, (await cdp.send('Profiler.stop')).profile);
    if (tracer) await stopTrace(name);
    const meter = await page.evaluate(() => window.__meter);
    const figures = summarise(meter, from, to);
    const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);
    // The screen's showing counted from the step's start (start-up: from the navigation).
    rows.push({ name, perAction, nodes, shown: typeof shown === 'number' ? shown - from : shown, ...figures, ...inputToPaint(meter.inputs, from, to, inputs) });
    if (maxStall > 0 && figures.maxGap > maxStall) failed = true;
  };
  // The page's clock when the element first shows, checked every frame.
  const shownAt = (selector) =>
    page.waitForFunction((sel) => (document.querySelector(sel) ? performance.now() : null), selector, { polling: 'raf', timeout: 60000 }).then((h) => h.jsonValue());
  const section = (id) => page.locator(`[data-section="${id}"]`).first().click();
  const projectCard = '[data-testid="project-card"]';

  await step('start-up with the workspace', async () => {
    await page.reload({ waitUntil: 'commit' });
    return shownAt(`[data-screen="main"] ${projectCard}`);
  }, { from: 0, inputs: 0, after: 1000 });

  await page.evaluate(() => sessionStorage.removeItem('korva.active_user_id.v1'));
  await page.reload();
  await page.locator('[data-screen="login"]').waitFor();
  await page.locator('[data-user-id="u-admin"]').first().click();
  await page.getByTestId('pin-input').fill(PIN);
  await settle();
  await step('sign-in', async () => {
    await page.getByTestId('pin-input').press('Enter');
    return shownAt(`[data-screen="main"] ${projectCard}`);
  }, { after: SAVE_WAIT_MS });

  const cards = page.locator('aside button').filter({ hasText: /^T-/ });
  await step('open saved plan', async () => {
    await page.locator(projectCard, { hasText: 'Large plan' }).getByRole('button', { name: 'Open →' }).click();
    await page.getByTestId('result-figures').waitFor({ timeout: 60000 });
    await page.getByTestId('sheet-canvas').getByText(/T-1 ×/).waitFor();
  });
  // The cards are drawn in slices after the first pattern: counted once their number holds.
  await cards.first().waitFor();
  let count = 0;
  for (let held = 0; held < 3; ) {
    const seen = await cards.count();
    held = seen === count ? held + 1 : 0;
    count = seen;
    await page.waitForTimeout(100);
  }
  const picks = Array.from({ length: Math.min(switches, count) }, (_, i) => Math.floor((i * count) / Math.min(switches, count)));
  await step(`switch ${picks.length} patterns`, async () => {
    for (const i of picks) {
      await cards.nth(i).click();
      await page.getByTestId('sheet-canvas').getByText(new RegExp(`T-${i + 1} ×`)).waitFor();
    }
  }, { perAction: picks.length });
  await step('zoom pattern in ×6 and out', async () => {
    const canvas = page.getByTestId('sheet-canvas');
    for (let i = 0; i < 6; i += 1) await canvas.getByRole('button', { name: 'Zoom in' }).click();
    for (let i = 0; i < 6; i += 1) await canvas.getByRole('button', { name: 'Zoom out' }).click();
  }, { perAction: 12 });
  await step('open assembly maps', async () => {
    await page.getByRole('button', { name: 'Assembly Map', exact: true }).click();
    await page.getByTestId('assembly-canvas').getByText(/Total pieces:/).waitFor();
  });
  const areaCards = page.locator('aside button').filter({ hasText: /^A\d+:/ });
  const areaCount = await areaCards.count();
  const areaPicks = Array.from({ length: Math.min(switches, areaCount) }, (_, i) => Math.floor((i * areaCount) / Math.min(switches, areaCount)));
  await step(`switch ${areaPicks.length} assembly maps`, async () => {
    for (const i of areaPicks) {
      const card = areaCards.nth(i);
      const name = (await card.locator('span.truncate').first().textContent()).replace(/^A\d+: /, '');
      await card.click();
      await page.getByTestId('assembly-canvas').getByText(name, { exact: true }).first().waitFor();
    }
  }, { perAction: areaPicks.length });
  await step('open cut list', async () => {
    await page.getByRole('tab', { name: /Part List/ }).click();
    await page.getByTestId('cut-list-rows').waitFor();
  });
  const list = page.getByTestId('cut-list-rows');
  const box = await list.boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + Math.min(box.height / 2, 100));
  await step('scroll cut list to the end and back', async () => {
    for (let i = 0; i < 40; i += 1) {
      await page.mouse.wheel(0, 240);
      await page.waitForTimeout(16);
    }
    await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    for (let i = 0; i < 40; i += 1) {
      await page.mouse.wheel(0, -240);
      await page.waitForTimeout(16);
    }
  }, { perAction: 80, inputs: 0 });
  await step('new run to the plan shown', async () => {
    await page.getByRole('tab', { name: /Cut & Assembly Plan/ }).click();
    await page.getByRole('button', { name: /Optimize/ }).first().click();
    await page.getByTestId('run-progress').waitFor();
    await page.getByTestId('run-progress').waitFor({ state: 'detached', timeout: 120000 });
    await page.getByTestId('result-figures').waitFor();
  }, { inputs: 2 });
  // The run's end: its activity entry, the automatic save and the vault saves after the plan shows.
  await step('run end and saves, 5 s', async () => {}, { inputs: 0, after: 5000 });

  // One key at a time, each until the next frame.
  const typeKeys = async (locator, text) => {
    for (const key of text) {
      await locator.press(key === ' ' ? 'Space' : key);
      await settle();
    }
  };
  const digits = Array.from({ length: keys }, (_, i) => String((i % 9) + 1)).join('');

  await section('projects');
  await page.locator('[data-tour="module-tabbar"]').getByRole('tab', { name: /Projects/ }).click();
  await page.locator(projectCard, { hasText: 'Fifty areas' }).getByRole('button', { name: 'Open →' }).click();
  await page.locator('[data-tour="workflow-steps"] [role="tab"]').first().click();
  await page.getByTestId('areas-table').waitFor();
  // The middle area, scrolled into view first where the table draws only the rows in view.
  const table = page.getByTestId('areas-table');
  const middle = `Room ${Math.floor(areaCount50 / 2) + 1}`;
  await table.evaluate((t, at) => {
    const box = t.parentElement;
    box.scrollTop = box.scrollHeight * at - box.clientHeight / 2;
  }, Math.floor(areaCount50 / 2) / areaCount50);
  await settle();
  const rowAt = await table.evaluate((t, name) => [...t.querySelectorAll('tbody tr')].findIndex((tr) => tr.querySelector('input')?.value === name), middle);
  const width = table.locator('tbody tr').nth(rowAt).getByLabel('Width (mm)');
  await width.click();
  await width.press('End');
  await step(`area width, ${keys} keys (${areaCount50} areas)`, () => typeKeys(width, digits), { perAction: keys, after: SAVE_WAIT_MS });

  await section('stock');
  await page.getByTestId('offcut-row').first().waitFor();
  const plus = page.getByTestId('offcut-row').first().getByRole('button', { name: '+' });
  await step(`offcut "+" ×${keys} (${offcutCount} offcuts)`, async () => {
    for (let i = 0; i < keys; i += 1) {
      await plus.click();
      await settle();
    }
  }, { perAction: keys, after: SAVE_WAIT_MS });

  await section('users');
  await step(`open activity log (${auditCount} entries)`, async () => {
    await page.locator('[data-tab-id="audit"]').first().click();
    await page.getByTestId('audit-table').waitFor();
  });
  const search = page.getByTestId('audit-search');
  await search.click();
  // Every entry matches the search: the 300 rows shown stay.
  const words = 'of the large plan'.slice(0, keys);
  await step(`activity search, ${words.length} keys`, () => typeKeys(search, words), { perAction: words.length });
  await search.fill('');
  await settle();
  const log = page.getByTestId('audit-table');
  const logBox = await log.boundingBox();
  await page.mouse.move(logBox.x + logBox.width / 2, logBox.y + Math.min(logBox.height / 2, 200));
  await step('scroll activity log, 40 steps down and up', async () => {
    for (const dy of [240, -240]) {
      for (let i = 0; i < 20; i += 1) {
        await page.mouse.wheel(0, dy);
        await page.waitForTimeout(16);
      }
    }
  }, { perAction: 40, inputs: 0 });

  // Labels and the report: from the click to the file saved and read back whole (pdfinfo, qpdf).
  const openProjectCard = async (name) => {
    await section('projects');
    await page.locator('[data-tour="module-tabbar"]').getByRole('tab', { name: /Projects/ }).click();
    await page.locator(projectCard, { hasText: name }).getByRole('button', { name: 'Open →' }).click();
    await page.getByTestId('result-figures').waitFor({ timeout: 60000 });
  };
  const outputs = async (item) => {
    await page.locator('[data-popover="outputs"] > button').click();
    await page.getByRole('menuitem').nth(item).click();
  };
  const saved = [];
  for (const plan of labelPlans) {
    await openProjectCard(`Labels ${plan.count}`);
    await outputs(2);
    await page.getByTestId('labels-dialog').waitFor();
    await page.locator('[data-preset="THERMAL100X50"]').click();
    const before = readdirSync(exportsDir);
    let file;
    await step(`labels, ${plan.count} thermal, click → file`, async () => {
      await page.getByRole('dialog').locator('footer button').nth(1).click();
      file = await newPdf(before);
    });
    saved.push(file);
    await page.keyboard.press('Escape');
    await page.getByTestId('labels-dialog').waitFor({ state: 'detached' });
  }
  await outputs(0);
  const preview = page.getByRole('dialog');
  await step(`report preview, ${labelPlans.at(-1).count} pieces`, async () => {
    await preview.getByTestId('report-kind-FULL').click();
    await preview.locator('[data-testid="report-preview-pages"][data-kind="FULL"][aria-busy="false"]').waitFor({ timeout: 120000 });
  });
  const before = readdirSync(exportsDir);
  let report;
  await step('report PDF, click → file', async () => {
    await preview.getByTestId('report-save').click();
    report = await newPdf(before);
  });
  saved.push(report);
  console.log(`saved: ${saved.map((f) => `${f.name} ${f.pages} pages ${(f.bytes / 1e6).toFixed(1)} MB`).join('; ')}`);
  await page.close();
} finally {
  await browser.stop();
  await korva.stop();
  rmSync(exportsDir, { recursive: true, force: true });
}

const f = (v) => v.toFixed(0).padStart(6);
const head = ['ms', 'ms/act', 'frames', 'p50', 'p95', 'max gap', 'long', 'longest', 'blocking', 'in→paint p50', 'p90', 'max', 'shown', 'nodes'];
console.log(`${'step'.padEnd(40)}${head.map((h) => h.padStart(h.length > 6 ? h.length + 1 : 7)).join('')}`);
for (const r of rows) {
  const cells = [r.ms, r.ms / r.perAction, r.frames, r.p50, r.p95, r.maxGap, r.longTasks, r.longest, r.blocking, r.inP50, r.inP90, r.inMax, r.shown ?? NaN, r.nodes];
  console.log(`${r.name.padEnd(40)}${cells.map((v, i) => (Number.isNaN(v) ? '-' : v.toFixed(0)).padStart(head[i].length > 6 ? head[i].length + 1 : 7)).join('')}`);
}
if (failed) {
  console.log(`a step stalled: a frame gap above ${maxStall} ms`);
  process.exit(1);
}
