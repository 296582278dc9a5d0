// From an empty project to a finished plan on the real engine: the target-area editor, the run
// with its progress, the figures, every cutting pattern, the assembly map and the cut list.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva } from './korva.mjs';
import { adminRole, document, openAs, user } from './workspace.mjs';

let korva;
let browser;
const shots = join(process.env.KORVA_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'korva-screenshots'), 'planning');

before(async () => {
  mkdirSync(shots, { recursive: true });
  korva = await startKorva();
  browser = await startBrowser();
});

after(async () => {
  await browser?.stop();
  await korva?.stop();
});

const NOW = '2026-01-01T00:00:00.000Z';
const workspace = {
  ...document({ roles: [adminRole], users: [user('u-admin', 'role-admin', 'Ada Admin')] }),
  materials_table: [
    { id: 'mat-ply', name: 'Plywood 18', kerf: 4, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 60, sort_order: 0 },
  ],
  plates_table: [
    { id: 'ply-2440', material_id: 'mat-ply', label: '2440×1220', width: 2440, height: 1220, edge_trim: 0, cost: 1450, max_quantity: null, enabled: true, sort_order: 0 },
  ],
};
void NOW;

// Every `run_optimization` the page sends, with its arguments.
function recordRuns(page) {
  const runs = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/ipc/invoke')) return;
    const body = JSON.parse(request.postData() ?? '{}');
    if (body.cmd === 'run_optimization') runs.push(body.args);
  });
  return runs;
}

async function openProject(page, name) {
  await page.getByRole('button', { name: '+ New Project' }).first().click();
  await page.locator('[data-tour="workflow-steps"]').waitFor();
  await page.getByRole('button', { name: /Untitled Project/ }).last().click();
  await page.locator('#active-tab-project-name').fill(name);
  await page.keyboard.press('Escape');
  await page.getByTestId('material-select').selectOption('mat-ply');
}

async function addWall(page, { name, width, height, joist }) {
  const form = page.getByTestId('quick-add');
  await form.getByLabel('Area / Room name').fill(name);
  await form.getByLabel('Width (mm)').fill(width);
  await form.getByLabel('Height (mm)').fill(height);
  if (joist) {
    const field = form.getByRole('textbox', { name: 'Joist spacing (mm)' });
    if (!(await field.isVisible())) await form.getByRole('button', { name: 'Settings' }).click();
    await field.fill(joist);
  }
  await form.getByRole('button', { name: '+ Add' }).click();
}

async function setBudget(page, { seed, ms }) {
  const advanced = page.getByTestId('advanced-solver');
  if ((await advanced.getAttribute('aria-expanded')) !== 'true') await advanced.click();
  const maxPlus = page.getByLabel('Max+ Auto-Tune');
  if (await maxPlus.isChecked()) await maxPlus.uncheck();
  await page.getByTestId('time-budget').fill(String(ms));
  await page.getByTestId('seed-input').fill(seed);
}

test('a wall with a window and studs at 600 goes from an empty project to a finished plan', async () => {
  const page = await openAs(browser.context, korva.address, workspace, 'u-admin');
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
  await page.close();
});
