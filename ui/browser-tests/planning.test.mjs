// From an empty project to a finished plan on the real engine: the target-area editor, the run
// with its progress, the figures, every cutting pattern, the assembly map and the cut list.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { addWall, openProject, plywoodWorkspace as workspace, reopenInArabic, setBudget } from './projects.mjs';
import { recordCalls, useSession } from './session.mjs';
import { openAs } from './workspace.mjs';

const session = useSession('planning');
const shots = session.shots;
const recordRuns = (page) => recordCalls(page, 'run_optimization');

test('a wall with a window and studs at 600 goes from an empty project to a finished plan', async () => {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-admin');
  await page.setViewportSize({ width: 1280, height: 840 });
  const runs = recordRuns(page);
  await openProject(page, 'Kitchen refit');
  await addWall(page, { name: 'Kitchen wall', width: '3600', height: '2500', joist: '600' });
  await page.getByRole('button', { name: '+ Center Shaft' }).click();
  const row = page.getByTestId('void-row').first();
  await row.getByLabel('Width (mm)').fill('1200');
  await row.getByLabel('Height (mm)').fill('1000');
  await page.screenshot({ path: join(shots, 'editor.png'), fullPage: true });
  await setBudget(page, { seed: '7', ms: 3000 });

  await page.getByRole('button', { name: /Optimize/ }).first().click();
  await page.getByTestId('run-progress').waitFor();
  await page.screenshot({ path: join(shots, 'running.png') });
  await page.getByTestId('result-figures').waitFor({ timeout: 30000 });
  await page.screenshot({ path: join(shots, 'plan.png') });

  assert.equal(runs.length, 1);
  const { sheet, areas, config } = runs[0];
  assert.equal(sheet.id, 'ply-2440');
  assert.deepEqual(
    areas.map((a) => [a.width, a.height, a.joist_spacing, a.voids.map((v) => [v.width, v.height])]),
    [[3600, 2500, 600, [[1200, 1000]]]],
  );
  assert.equal(config.seed, 7);
  assert.equal(config.max_time_ms, 3000);
  assert.equal(config.allow_notched_panels, false);

  // Every cutting pattern opens; the first one zoomed in.
  const cards = page.locator('aside button').filter({ hasText: /^T-/ });
  const count = await cards.count();
  assert.ok(count > 0, 'the plan has cutting patterns');
  for (let i = 0; i < count; i += 1) {
    await cards.nth(i).click();
    await page.getByTestId('sheet-canvas').getByText(new RegExp(`T-${i + 1} ×`)).waitFor();
  }
  await cards.first().click();
  const zoomIn = page.getByTestId('sheet-canvas').getByRole('button', { name: 'Zoom in' });
  for (let i = 0; i < 3; i += 1) await zoomIn.click();
  assert.equal(await page.getByTestId('sheet-zoom').textContent(), '173%');
  await page.screenshot({ path: join(shots, 'pattern-zoomed.png') });

  // The wall's assembly map with its mount codes.
  await page.getByRole('button', { name: 'Assembly Map', exact: true }).click();
  const map = page.getByTestId('assembly-canvas');
  await map.getByText('Kitchen wall').waitFor();
  await map.getByText(/Joists Vertical @ 600 mm/).waitFor();
  const total = Number((await map.getByText(/Total pieces:/).textContent()).replace(/\D+/g, ''));
  assert.ok(total > 0);
  await page.screenshot({ path: join(shots, 'assembly-map.png') });

  // The cut list's pieces add up to the plan's installed pieces.
  const parts = Number((await page.getByTestId('kpi-parts').locator('strong').first().textContent()).trim());
  await page.getByRole('tab', { name: /Part List/ }).click();
  const quantities = await page.getByTestId('cut-list-qty').allTextContents();
  assert.equal(quantities.map(Number).reduce((a, b) => a + b, 0), parts);
  assert.equal(parts, total);
  await page.screenshot({ path: join(shots, 'cut-list.png') });

  // The same plan in the light theme, and in Arabic (right to left) at the smallest window.
  await page.getByRole('tab', { name: /Cut & Assembly Plan/ }).click();
  await page.getByRole('button', { name: 'Light', exact: true }).click();
  await page.getByRole('button', { name: 'Assembly Map', exact: true }).click();
  await page.getByTestId('assembly-canvas').getByText('Kitchen wall').waitFor();
  await page.screenshot({ path: join(shots, 'assembly-map-light.png') });
  await page.getByRole('button', { name: 'Cutting Pattern', exact: true }).click();
  await page.screenshot({ path: join(shots, 'pattern-light.png') });
  await page.setViewportSize({ width: 1040, height: 680 });
  await reopenInArabic(page);
  await page.getByRole('tab').nth(1).click();
  await page.screenshot({ path: join(shots, 'arabic-plan-1040.png') });
  // The browser profile is shared by the tests of this file.
  await page.evaluate(() => {
    localStorage.removeItem('kavopt.locale_pref.v1');
    localStorage.removeItem('korva.theme.v1');
  });
  await page.close();
});

test('an invalid size shows the error and sends no run', async () => {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-admin');
  const runs = recordRuns(page);
  await openProject(page, 'Bad sizes');
  await addWall(page, { name: 'Wall', width: 'abc', height: '2500' });
  // The field says at once what is wrong with it, and the form refuses to add the wall.
  assert.equal(await page.getByTestId('quick-add').getByTestId('number-error').innerText(), '“abc” is not a number.');
  await page.getByTestId('quick-add-error').getByText('“abc” is not a number.').waitFor();
  assert.equal(await page.getByTestId('areas-table').count(), 0);
  const optimize = page.getByRole('button', { name: /Optimize/ }).first();
  assert.equal(await optimize.isDisabled(), true);
  await optimize.click({ force: true });
  await page.waitForTimeout(300);
  assert.equal(runs.length, 0);
  await page.close();
});

test('a long run sends the longest budget and stops with the plan it had', async () => {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-admin');
  await page.setViewportSize({ width: 1040, height: 680 });
  const runs = recordRuns(page);
  const cancels = recordCalls(page, 'cancel_optimization');
  await openProject(page, 'Long run');
  // Twelve walls with a shaft each, some repeated: a plan the engine keeps improving for many seconds.
  const widths = [4100, 3700, 5200, 2900, 6100, 3300, 4700, 3900, 5600, 2750, 4450, 3150];
  for (const [i, w] of widths.entries()) {
    await addWall(page, { name: `Wall ${i + 1}`, width: String(w), height: String(2600 + ((i * 37) % 400)), quantity: String(1 + (i % 3)) });
    await page.getByRole('button', { name: '+ Center Shaft' }).click();
  }
  // Notched panels asked for in free cut, then back to guillotine: not sent.
  await setBudget(page, { seed: '', ms: 250000 });
  await page.getByRole('button', { name: 'Free Cut (CNC)' }).click();
  await page.getByLabel('Allow notched (L-shaped) panels').check();
  await page.getByRole('button', { name: 'Guillotine (Panel Saw)' }).click();
  assert.equal(await page.getByLabel('Allow notched (L-shaped) panels').isChecked(), false);
  // A budget above the longest one is refused in its field; the stored 60 s stays and is sent.
  assert.equal(await page.getByTestId('time-budget').inputValue(), '250000');
  assert.equal(await page.getByTestId('time-budget').getAttribute('aria-invalid'), 'true');
  await page.getByRole('alert').filter({ hasText: 'Must be at most 60000.' }).waitFor();
  await page.screenshot({ path: join(shots, 'editor-1040.png') });

  await page.getByRole('button', { name: /Optimize/ }).first().click();
  await page.getByTestId('run-progress').waitFor();
  await page.getByTestId('run-best').getByText('Best so far:').waitFor({ timeout: 30000 });
  // Within one phase the completed units shown never go down, whatever order the events come in.
  const samples = [];
  for (let i = 0; i < 8; i += 1) {
    const phase = await page.getByTestId('run-phase').textContent();
    const units = /\((\d+)\/(\d+)\)/.exec(await page.getByTestId('run-elapsed').textContent());
    if (units) samples.push([phase, Number(units[1]), Number(units[2])]);
    await page.waitForTimeout(120);
  }
  for (let i = 1; i < samples.length; i += 1) {
    const [p0, c0, t0] = samples[i - 1];
    const [p1, c1, t1] = samples[i];
    if (p0 === p1 && t0 === t1) assert.ok(c1 >= c0, `progress ran backwards: ${JSON.stringify(samples)}`);
  }
  await page.screenshot({ path: join(shots, 'running-1040.png') });
  // The stopping state may last only a moment once the engine answers the cancel: watched in the page.
  await page.evaluate(() => {
    window.__sawStopping = false;
    const seen = () => {
      if ([...document.querySelectorAll('button')].some((b) => b.textContent.includes('Stopping...'))) window.__sawStopping = true;
    };
    new MutationObserver(seen).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  await page.getByRole('button', { name: 'Stop & Use Best' }).click();
  await page.getByTestId('run-progress').waitFor({ state: 'detached', timeout: 60000 });
  await page.getByTestId('result-figures').waitFor({ timeout: 30000 });
  assert.equal(await page.evaluate(() => window.__sawStopping), true);
  assert.equal(cancels.length, 1);
  assert.ok(Number(/(\d+)/.exec(await page.getByTestId('kpi-sheets').textContent())[1]) > 0);
  await page.screenshot({ path: join(shots, 'stopped-1040.png') });

  assert.equal(runs.length, 1);
  const { config } = runs[0];
  assert.equal(config.cutting_mode, 'GUILLOTINE');
  assert.equal(config.allow_notched_panels, false);
  assert.equal(config.max_time_ms, 60000);
  assert.match(String(config.seed), /^[1-9]\d{8}$/);
  await page.close();
});
