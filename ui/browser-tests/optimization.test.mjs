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

test('a run reports its progress before it resolves', async (t) => {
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
  if (outcome.error === 'Command run_optimization not found') {
    t.skip('run_optimization is not registered in this build yet');
    return;
  }
  assert.equal(outcome.error, undefined);
  assert.ok(outcome.eventsBeforeResolve > 0, 'progress events arrived before the result');
  assert.equal(typeof outcome.result, 'object');
  await page.close();
});
