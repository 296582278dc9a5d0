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
