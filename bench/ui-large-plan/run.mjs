// The planning screens on a large plan in Chromium against the real back end: opening the saved
// plan, switching cutting patterns and assembly maps, scrolling the cut list and a new run, each
// measured by its frame gaps and long tasks. Prints one line per step; exit status 1 when a step
// stalls longer than --max-stall-ms.
import { execFileSync } from 'node:child_process';
import { cpus, loadavg } from 'node:os';
import { parseArgs } from 'node:util';
import { startBrowser, startKorva } from '../../ui/browser-tests/korva.mjs';
import { adminRole, document, openAs, probePath, user } from '../../ui/browser-tests/workspace.mjs';
import { largePlanRequest } from './plan.mjs';

const { values: opts } = parseArgs({
  options: {
    small: { type: 'boolean', default: false },
    walls: { type: 'string' },
    parts: { type: 'string' },
    switches: { type: 'string' },
    'max-stall-ms': { type: 'string', default: '250' },
    profile: { type: 'boolean', default: false },
    width: { type: 'string', default: '1280' },
    height: { type: 'string', default: '840' },
    help: { type: 'boolean', default: false },
  },
});
if (opts.help) {
  console.log('node run.mjs [--small] [--walls N] [--parts N] [--switches N] [--max-stall-ms MS] [--width PX --height PX] [--profile]');
  process.exit(0);
}
const walls = Number(opts.walls ?? (opts.small ? 8 : 42));
const parts = Number(opts.parts ?? (opts.small ? 30 : 150));
const switches = Number(opts.switches ?? (opts.small ? 5 : 30));
const maxStall = Number(opts['max-stall-ms']);

const request = largePlanRequest({ walls, parts, budgetMs: 1000 });
const started = Date.now();
const result = JSON.parse(
  execFileSync(probePath(), ['optimize', '--threads', '3'], { input: JSON.stringify(request), encoding: 'utf8', maxBuffer: 1 << 28 }),
);
const pieces = result.templates.reduce((sum, t) => sum + t.placements.length * t.repeat_count, 0);
console.log(`machine: ${cpus().length} cores, load ${loadavg().map((v) => v.toFixed(1)).join(' ')}`);
console.log(`plan: ${result.total_sheets} sheets, ${pieces} pieces, ${result.templates.length} patterns, ${result.assembly_maps.length} assembly maps, ${result.panels.length} distinct panels (engine ${Date.now() - started} ms)`);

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
const workspace = {
  ...document({ roles: [adminRole], users: [user('u-admin', 'role-admin', 'Ada Admin')] }),
  materials_table: [{ id: 'mat-ply', name: 'Plywood 18', kerf: 4, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 60, sort_order: 0 }],
  plates_table: [{ id: 'ply-2440', material_id: 'mat-ply', label: '2440×1220', width: 2440, height: 1220, edge_trim: 0, cost: 1450, max_quantity: null, enabled: true, sort_order: 0 }],
  jobs_table: [{
    id: record.id, name: record.name, created_at: NOW, material_id: 'mat-ply', material_name: 'Plywood 18', cutting_mode: 'GUILLOTINE',
    total_sheets: result.total_sheets, used_offcuts_count: 0, waste_percent: result.total_waste_percent, record_json: JSON.stringify(record),
    status: 'OPTIMIZED', customer_id: null, customer_name: null, updated_at: NOW,
  }],
};

// Every frame's time and every long task, kept in the page from the moment this runs.
function installMeters() {
  const meter = { frames: [], tasks: [] };
  window.__meter = meter;
  new PerformanceObserver((list) => {
    for (const e of list.getEntries()) meter.tasks.push([e.startTime, e.duration]);
  }).observe({ type: 'longtask' });
  const loop = (t) => {
    meter.frames.push(t);
    requestAnimationFrame(loop);
  };
  requestAnimationFrame(loop);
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

const korva = await startKorva();
const browser = await startBrowser({ viewport: { width: Number(opts.width), height: Number(opts.height) } });
const rows = [];
let failed = false;
try {
  const page = await openAs(browser.context, korva.address, workspace, 'u-admin');
  await page.evaluate(installMeters);
  const now = () => page.evaluate(() => performance.now());
  const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  // One step: what it does, then the frames and long tasks from its start to two frames after it.
  const cdp = opts.profile ? await page.context().newCDPSession(page) : null;
  if (cdp) {
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 250 });
  }
  const step = async (name, action, perAction = 1) => {
    if (cdp) await cdp.send('Profiler.start');
    const from = await now();
    await action();
    await settle();
    const to = await now();
    if (cdp) printProfile(name, (await cdp.send('Profiler.stop')).profile);
    const figures = summarise(await page.evaluate(() => window.__meter), from, to);
    const nodes = await page.evaluate(() => document.getElementsByTagName('*').length);
    rows.push({ name, perAction, nodes, ...figures });
    if (maxStall > 0 && figures.maxGap > maxStall) failed = true;
  };

  const cards = page.locator('aside button').filter({ hasText: /^T-/ });
  await step('open saved plan', async () => {
    await page.getByRole('button', { name: 'Open →' }).first().click();
    await page.getByTestId('result-figures').waitFor({ timeout: 60000 });
    await page.getByTestId('sheet-canvas').getByText(/T-1 ×/).waitFor();
  });
  const count = await cards.count();
  const picks = Array.from({ length: Math.min(switches, count) }, (_, i) => Math.floor((i * count) / Math.min(switches, count)));
  await step(`switch ${picks.length} patterns`, async () => {
    for (const i of picks) {
      await cards.nth(i).click();
      await page.getByTestId('sheet-canvas').getByText(new RegExp(`T-${i + 1} ×`)).waitFor();
    }
  }, picks.length);
  await step('zoom pattern in ×6 and out', async () => {
    const canvas = page.getByTestId('sheet-canvas');
    for (let i = 0; i < 6; i += 1) await canvas.getByRole('button', { name: 'Zoom in' }).click();
    for (let i = 0; i < 6; i += 1) await canvas.getByRole('button', { name: 'Zoom out' }).click();
  }, 12);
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
  }, areaPicks.length);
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
  }, 80);
  await step('new run to the plan shown', async () => {
    await page.getByRole('tab', { name: /Cut & Assembly Plan/ }).click();
    await page.getByRole('button', { name: /Optimize/ }).first().click();
    await page.getByTestId('run-progress').waitFor();
    await page.getByTestId('run-progress').waitFor({ state: 'detached', timeout: 120000 });
    await page.getByTestId('result-figures').waitFor();
  });
  await page.close();
} finally {
  await browser.stop();
  await korva.stop();
}

const f = (v) => v.toFixed(0).padStart(6);
console.log(`${'step'.padEnd(38)}${'ms'.padStart(7)}${'ms/act'.padStart(7)}${'frames'.padStart(7)}${'p50'.padStart(6)}${'p95'.padStart(6)}${'max gap'.padStart(8)}${'long'.padStart(5)}${'longest'.padStart(8)}${'blocking'.padStart(9)}${'nodes'.padStart(7)}`);
for (const r of rows) {
  console.log(`${r.name.padEnd(38)}${f(r.ms)} ${f(r.ms / r.perAction)} ${f(r.frames)}${f(r.p50)}${f(r.p95)}  ${f(r.maxGap)}${String(r.longTasks).padStart(5)}  ${f(r.longest)}   ${f(r.blocking)} ${f(r.nodes)}`);
}
if (failed) {
  console.log(`a step stalled: a frame gap above ${maxStall} ms`);
  process.exit(1);
}
