import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva } from './korva.mjs';
import { plywoodWorkspace } from './projects.mjs';
import { screenshotDir } from './session.mjs';
import { openAs, TOUR_SEEN } from './workspace.mjs';

const request = JSON.parse(readFileSync(new URL('../../examples/request.json', import.meta.url), 'utf8'));

let korva;
let browser;

before(async () => {
  korva = await startKorva();
  browser = await startBrowser();
});

after(async () => {
  await browser?.stop();
  await korva?.stop();
});

test('a run reports its progress before it resolves', async () => {
  const page = await browser.context.newPage();
  await page.goto(korva.address);
  await page.waitForFunction(() => 'korvaIpc' in window);
  const outcome = await page.evaluate(async ({ sheet, areas, config }) => {
    const events = [];
    try {
      const result = await window.korvaIpc.runOptimization(sheet, areas, config, (progress) => events.push(progress));
      return { eventsBeforeResolve: events.length, phases: events.map((e) => e.phase), result };
    } catch (error) {
      return { error: String(error) };
    }
  }, request);
  assert.equal(outcome.error, undefined);
  assert.ok(outcome.eventsBeforeResolve > 0, 'progress events arrived before the result');
  assert.equal(outcome.phases[0], 'panelizing');
  assert.ok(outcome.result.total_sheets > 0);
  assert.ok(outcome.result.part_labels.length > 0, 'the plan comes labelled');
  await page.close();
});

// A page closed during a long run takes its run with it: the run ends cancelled within seconds,
// and the next page's run is not held up or joined by it.
test('a run ends with the page that started it', async () => {
  // Two hundred areas: a search that goes on until its budget or its cancel.
  const areas = Array.from({ length: 200 }, (_, i) => ({
    ...request.areas[0],
    id: `a${i}`,
    name: `Area ${i}`,
    width: 200 + ((37 * i) % 1000),
    height: 300 + ((53 * i) % 900),
    quantity: 1,
    voids: [],
  }));
  const long = { ...request, areas, config: { ...request.config, max_time_ms: 120000 } };
  const first = await browser.context.newPage();
  await first.goto(korva.address);
  await first.waitForFunction(() => 'korvaIpc' in window);
  const succeeded = (entries) => entries.filter((e) => e.summary.startsWith('Optimizasyon başarılı')).length;
  const earlierRuns = succeeded(await first.evaluate(() => window.korvaIpc.getDiagnosticLogs()));
  await first.evaluate((req) => {
    window.progressSeen = 0;
    void window.korvaIpc
      .runOptimization(req.sheet, req.areas, req.config, () => {
        window.progressSeen += 1;
      })
      .catch(() => undefined);
  }, long);
  await first.waitForFunction(() => window.progressSeen > 0, null, { timeout: 60000 });
  await first.close();

  const next = await browser.context.newPage();
  await next.goto(korva.address);
  await next.waitForFunction(() => 'korvaIpc' in window);
  const logs = () => next.evaluate(() => window.korvaIpc.getDiagnosticLogs());
  const began = Date.now();
  let entries = [];
  while (Date.now() - began < 20000) {
    entries = await logs();
    if (entries.some((e) => e.summary.startsWith('Optimizasyon iptal edildi'))) break;
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  const cancelled = entries.find((e) => e.summary.startsWith('Optimizasyon iptal edildi'));
  assert.ok(cancelled, 'the closed page\'s run was cancelled');
  // The cancelled run answers its gone page within its cancel promise.
  let ended = false;
  while (Date.now() - began < 30000 && !ended) {
    entries = await logs();
    ended = succeeded(entries) > earlierRuns;
    if (!ended) await new Promise((resolve) => setTimeout(resolve, 250));
  }
  assert.ok(ended, 'the cancelled run ended long before its two-minute budget');
  assert.ok(Date.now() - began < 30000);
  const outcome = await next.evaluate(async ({ sheet, areas, config }) => {
    try {
      return { result: await window.korvaIpc.runOptimization(sheet, areas, config, () => undefined) };
    } catch (error) {
      return { error: String(error) };
    }
  }, request);
  assert.equal(outcome.error, undefined);
  assert.ok(outcome.result.total_sheets > 0);
  await next.close();
});

// A project record as the list stores it, on the plywood of the shared workspace.
function project(id, name, areas) {
  const at = '2026-03-01T09:00:00.000Z';
  const record = {
    id, name, createdAt: at, updatedAt: at, status: 'DRAFT', statusHistory: [], customerId: null, customerName: null,
    materialId: 'mat-ply', materialName: 'Plywood 18', selectedPlateIds: ['ply-2440'], sheet: null, extraSheets: [], areas,
    cuttingMode: 'GUILLOTINE', balance: 25, stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT', courseAlignment: 'NONE', useOffcuts: true,
    maxTimeMs: 60000, autoTuneSolver: false, seedInput: '42', availableOffcutsSnapshot: [], stockSync: null, result: null,
  };
  return { id, name, created_at: at, material_id: 'mat-ply', material_name: 'Plywood 18', cutting_mode: 'GUILLOTINE', total_sheets: 0,
    used_offcuts_count: 0, waste_percent: 0, record_json: JSON.stringify(record), status: 'DRAFT', customer_id: null, customer_name: null, updated_at: at };
}

const area = (i, width, height) => ({ id: `a${i}`, name: `Area ${i}`, quantity: 1, width, height, min_piece_width: 100, allow_l_shapes: false,
  joist_axis: 'VERTICAL', voids: [], lay_direction: 'AUTO' });

// Two windows of one station, each on its own project: the first runs a long plan through its
// Optimize button and is closed mid-run. The other window's Optimize stays usable with no run
// shown, a window opened afterwards sees no run going, and the next run is the only one.
test('closing the window of a running plan leaves the other windows free to run', async () => {
  const shots = screenshotDir('optimization');
  mkdirSync(shots, { recursive: true });
  const doc = structuredClone(plywoodWorkspace);
  // Two hundred areas under a 60 s budget: a search that goes on until its budget or its cancel.
  doc.jobs_table.push(project('job-long', 'Long hall', Array.from({ length: 200 }, (_, i) => area(i, 200 + ((37 * i) % 1000), 300 + ((53 * i) % 900)))));
  doc.jobs_table.push(project('job-kitchen', 'Kitchen', [{ ...area(0, 1800, 1100), name: 'Kitchen wall' }]));
  // A further window of the station: signed in as a reload restores it, the vault left as it is.
  const window = async () => {
    const page = await browser.context.newPage();
    await page.goto(korva.address);
    await page.evaluate(() => sessionStorage.setItem('korva.active_user_id.v1', 'u-admin'));
    await page.reload();
    await page.locator('[data-screen="main"]').waitFor();
    return page;
  };
  const opened = async (name, first) => {
    const page = first ?? (await window());
    await page.setViewportSize({ width: 1280, height: 840 });
    await page.getByTestId('project-card').filter({ hasText: name }).locator('button').first().click();
    await page.locator('[data-tour="workflow-steps"]').waitFor();
    return page;
  };
  const optimize = (page) => page.getByRole('button', { name: /Optimize|Optimizing/ }).first();
  const logs = (page) => page.evaluate(() => window.korvaIpc.getDiagnosticLogs());
  const count = (entries, start) => entries.filter((e) => e.summary.startsWith(start)).length;

  const running = await opened('Long hall', await openAs(browser.context, korva.address, doc, 'u-admin', TOUR_SEEN));
  const other = await opened('Kitchen');
  const before = await logs(other);
  await optimize(running).click();
  await running.getByTestId('run-progress').waitFor({ timeout: 60000 });
  await running.screenshot({ path: join(shots, 'running-window.png') });
  await other.bringToFront();
  await other.screenshot({ path: join(shots, 'other-window-during-run.png') });
  await running.close();

  // The closed window's run is cancelled within seconds of its page going, not at its budget.
  const began = Date.now();
  let entries = await logs(other);
  while (Date.now() - began < 20000 && count(entries, 'Optimizasyon iptal edildi') === count(before, 'Optimizasyon iptal edildi')) {
    await new Promise((resolve) => setTimeout(resolve, 250));
    entries = await logs(other);
  }
  assert.ok(count(entries, 'Optimizasyon iptal edildi') > count(before, 'Optimizasyon iptal edildi'), "the closed window's run was cancelled");
  assert.equal(await optimize(other).isEnabled(), true);
  assert.match(await optimize(other).textContent(), /Optimize$/);
  assert.equal(await other.getByTestId('run-progress').count(), 0);
  await other.screenshot({ path: join(shots, 'other-window-after-close.png') });

  // A window opened now shows the long project with no run going either.
  const fresh = await opened('Long hall');
  assert.equal(await optimize(fresh).isEnabled(), true);
  assert.equal(await fresh.getByTestId('run-progress').count(), 0);
  await fresh.screenshot({ path: join(shots, 'new-window-after-close.png') });
  await fresh.close();

  // The other window's own run goes to its plan through its button.
  await optimize(other).click();
  await other.getByTestId('result-figures').waitFor({ timeout: 90000 });
  await other.screenshot({ path: join(shots, 'other-window-plan.png') });
  await other.close();
});
