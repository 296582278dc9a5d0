import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva } from './korva.mjs';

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
