// What keeps a workshop's records right while people use the screens as they do: numbers typed
// the way the language writes them, a cut job that is not re-planned behind the person's back,
// the tabs a new user may not open, and a PIN lock-out that holds in every window.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { acceptDisclaimer } from './projects.mjs';
import { startBrowser } from './korva.mjs';
import { WINDOW_SIZES, recordCalls, useSession } from './session.mjs';
import { acceptedSettings, adminRole, document, openWith, readVault, role, user } from './workspace.mjs';

const session = useSession('workshop-guards');
const request = JSON.parse(readFileSync(new URL('../../examples/request.json', import.meta.url), 'utf8'));
const table = (code) => JSON.parse(readFileSync(new URL(`../src/i18n/tables/${code}.json`, import.meta.url), 'utf8'));

const PIN_PREFIX = process.env.KORVA_PIN_HASH_PREFIX ?? 'QUBEX-KEY-R8:';
const pinHash = (pin) => createHash('sha256').update(PIN_PREFIX + pin).digest('hex');

const operatorRole = {
  ...role('role-op', ['projects'], ['project.optimize']),
  name: 'Cutting Operator',
  permissions: { modules: ['projects'], visible_statuses: ['DRAFT', 'READY_FOR_CUT', 'IN_CUTTING'], allowed_transitions: [], actions: ['project.optimize', 'project.write'] },
};
const people = () => [
  { ...user('u-admin', 'role-admin', 'Ada Admin'), pin_hash: pinHash('1111') },
  { ...user('u-op', 'role-op', 'Oskar Operator'), pin_hash: pinHash('2222') },
];

const MATERIAL = { id: 'mat-ply', name: 'Plywood 18', kerf: 4, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 60, sort_order: 0 };
const PLATE = { id: 'ply-2440', material_id: 'mat-ply', label: '2440×1220', width: 2440, height: 1220, edge_trim: 0, cost: 1450, max_quantity: 20, enabled: true, sort_order: 0 };

function workspace(jobs = []) {
  return { ...document({ roles: [adminRole, operatorRole], users: people() }), materials_table: [MATERIAL], plates_table: [PLATE], jobs_table: jobs };
}

// A job the engine planned on the plywood sheet, saved with its stock taken and cut since; or,
// `ready`, planned and not saved with stock yet.
async function cutDoneJob(page, ready = false) {
  const sheet = { ...request.sheet, id: PLATE.id, kerf: 4, edge_trim: 0 };
  const result = await page.evaluate(
    ({ sheet, areas, config }) => window.korvaIpc.runOptimization(sheet, areas, config),
    { sheet, areas: request.areas, config: { ...request.config, available_offcuts: [], max_time_ms: 800 } },
  );
  const used = result.templates.filter((t) => t.source_sheet_id === PLATE.id).reduce((s, t) => s + t.repeat_count, 0);
  const record = {
    id: 'run-cut', name: 'Hall wall', createdAt: '2026-03-01T08:00:00.000Z', updatedAt: '2026-03-01T08:00:00.000Z',
    status: ready ? 'READY_FOR_CUT' : 'CUT_DONE', statusHistory: [], customerId: null, customerName: null, materialId: MATERIAL.id, materialName: MATERIAL.name,
    selectedPlateIds: [PLATE.id], sheet, extraSheets: [], areas: request.areas, cuttingMode: 'GUILLOTINE', balance: 25,
    stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT', courseAlignment: 'NONE', useOffcuts: false, autoTuneSolver: false, maxTimeMs: 600, seedInput: '7',
    availableOffcutsSnapshot: [],
    stockSync: ready ? null : { applied: true, appliedAt: '2026-03-01T08:00:00.000Z', materialId: MATERIAL.id, deductedPlates: [{ plateId: PLATE.id, width: 2440, height: 1220, count: used }], deductedOffcuts: [], addedOffcuts: [] },
    warehouseDispatchedAt: null, warehouseDispatchedBy: null, warehouseReturnCompletedAt: null, warehouseReturnCompletedBy: null,
    result,
  };
  return {
    id: record.id, name: record.name, created_at: record.createdAt, material_id: MATERIAL.id, material_name: MATERIAL.name,
    cutting_mode: 'GUILLOTINE', total_sheets: result.total_sheets, used_offcuts_count: 0, waste_percent: 0,
    record_json: JSON.stringify(record), status: record.status, customer_id: null, customer_name: null, updated_at: record.updatedAt,
  };
}

async function vaultWhere(ok, tries = 60) {
  let vault;
  for (let i = 0; i < tries; i += 1) {
    try {
      vault = readVault(session.korva.dataDir);
      if (ok(vault)) return vault;
    } catch {
      // Not written yet.
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  return vault;
}

const settings = () => acceptedSettings(people());
// Each test starts from its own document, a revision past whatever the vault holds by then.
function nextRevision() {
  try {
    return readVault(session.korva.dataDir).meta.revision + 1;
  } catch {
    return 2;
  }
}
const open = (doc, opts = {}) =>
  openWith(session.browser.context, session.korva.address, { doc: { ...doc, meta: { ...doc.meta, revision: nextRevision() } }, settings: settings(), userId: 'u-admin', ...opts });

test('a kerf of 3,2 is refused in German with its reason; 3 and a price of 1.450,5 are stored as typed', async () => {
  const de = table('de');
  for (const [i, size] of WINDOW_SIZES.entries()) {
    const theme = i === 0 ? 'light' : 'dark';
    const page = await open({ ...workspace(), meta: { ...workspace().meta, revision: 10 + i } }, { ...size, theme, lang: 'de' });
    await acceptDisclaimer(page);
    await page.locator('[data-section="stock"]').first().click();
    const kerf = page.getByRole('textbox', { name: de['stock.kerfLabel'] });
    await kerf.fill('3,2');
    await kerf.press('Enter');
    const reason = page.getByTestId('number-error');
    assert.equal(await reason.innerText(), 'Nur ganze Zahlen: „3,2“ kann nicht gespeichert werden.');
    assert.equal(await kerf.inputValue(), '3,2');
    assert.equal(await kerf.getAttribute('aria-invalid'), 'true');
    await page.screenshot({ path: join(session.shots, `kerf-refused-de-${size.width}-${theme}.png`) });
    // Nothing reached the vault: the material keeps its 4 mm.
    await page.waitForTimeout(400);
    assert.equal(readVault(session.korva.dataDir).materials_table[0].kerf, 4);

    await kerf.fill('3');
    await kerf.press('Enter');
    assert.equal(await reason.count(), 0);
    // The sign is the station's own, fixed at its first start; the number follows German.
    const costLabel = new RegExp(`^${de['stock.colCost'].replace('({currency})', '')}`);
    const cost = page.getByRole('table').getByRole('textbox', { name: costLabel }).first();
    await cost.fill('1.450,5');
    await cost.press('Enter');
    const vault = await vaultWhere((v) => v.materials_table[0].kerf === 3 && v.plates_table[0].cost === 1450.5);
    assert.equal(vault.materials_table[0].kerf, 3);
    assert.equal(vault.plates_table[0].cost, 1450.5);
    // Shown again the German way.
    await page.reload();
    await page.locator('[data-section="stock"]').first().click();
    assert.equal(await page.getByRole('table').getByRole('textbox', { name: costLabel }).first().inputValue(), '1450,5');
    await page.close();
  }
});

test('in English "3,2" is not read as 32, and a negative trim is refused', async () => {
  const page = await open({ ...workspace(), meta: { ...workspace().meta, revision: 20 } }, { width: 1040, height: 680 });
  await acceptDisclaimer(page);
  await page.locator('[data-section="stock"]').first().click();
  const kerf = page.getByRole('textbox', { name: 'Saw Blade Kerf (mm)' });
  await kerf.fill('3,2');
  await kerf.press('Enter');
  assert.equal(await page.getByTestId('number-error').innerText(), 'Whole numbers only: “3,2” cannot be stored.');
  const trim = page.getByRole('table').getByRole('textbox', { name: 'Trim (mm)' }).first();
  await trim.fill('-3');
  await trim.press('Enter');
  assert.equal(await page.getByTestId('number-error').filter({ hasText: 'Cannot be negative.' }).count(), 1);
  await page.screenshot({ path: join(session.shots, 'negative-trim-en-1040-dark.png') });
  await page.waitForTimeout(400);
  const vault = readVault(session.korva.dataDir);
  assert.equal(vault.materials_table[0].kerf, 4);
  assert.equal(vault.plates_table[0].edge_trim, 0);
  await page.close();
});

test('a cut job with its stock taken is re-planned only when the person says so, and then through the save dialog', async () => {
  const first = await open({ ...workspace(), meta: { ...workspace().meta, revision: 30 } }, { width: 1280, height: 840, theme: 'light' });
  const job = await cutDoneJob(first);
  await first.close();
  const page = await open({ ...workspace([job]), meta: { ...workspace().meta, revision: 31 } }, { width: 1280, height: 840, theme: 'light' });
  await acceptDisclaimer(page);
  const runs = recordCalls(page, 'run_optimization');
  const storedPlan = () => JSON.stringify(JSON.parse(readVault(session.korva.dataDir).jobs_table.find((j) => j.id === 'run-cut').record_json).result);
  const before = storedPlan();

  await page.getByTestId('project-card').getByRole('button', { name: 'Open →' }).click();
  await page.getByRole('button', { name: /Optimize/ }).first().click();
  const ask = page.getByTestId('replan-confirm');
  await ask.waitFor();
  assert.match(await ask.innerText(), /Re-plan “Hall wall”\?/);
  assert.match(await ask.innerText(), /Stock was already taken for its current plan\./);
  await page.screenshot({ path: join(session.shots, 'replan-ask-1280-light.png') });
  await ask.getByRole('button', { name: 'Cancel' }).click();
  await page.waitForTimeout(300);
  assert.equal(runs.length, 0);

  await page.getByRole('button', { name: /Optimize/ }).first().click();
  await page.getByTestId('replan-go').click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor({ timeout: 60000 });
  assert.equal(runs.length, 1);
  assert.match(await dialog.innerText(), /Update Record/);
  await page.screenshot({ path: join(session.shots, 'replan-save-dialog-1280-light.png') });
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  // The auto-save that follows keeps the plan the stock was taken for.
  await page.waitForTimeout(1500);
  assert.equal(storedPlan(), before);
  await page.close();
});

test('a re-plan of a cut job plans on the plates the job itself holds, with none left in stock', async () => {
  const first = await open({ ...workspace(), meta: { ...workspace().meta, revision: 35 } });
  const job = await cutDoneJob(first);
  await first.close();
  // The job took every plate the stock had.
  const empty = { ...workspace([job]), plates_table: [{ ...PLATE, max_quantity: 0 }] };
  const page = await open({ ...empty, meta: { ...empty.meta, revision: 36 } }, { width: 1280, height: 840, theme: 'light' });
  await acceptDisclaimer(page);
  await page.getByTestId('project-card').getByRole('button', { name: 'Open →' }).click();
  await page.getByRole('button', { name: /Optimize/ }).first().click();
  await page.getByTestId('replan-go').click();
  const dialog = page.getByRole('dialog');
  await Promise.race([
    dialog.waitFor({ timeout: 60000 }),
    page.getByText(/no feasible packing/).waitFor({ timeout: 60000 }).then(() => assert.fail('the run found no plates')),
  ]);
  assert.match(await dialog.innerText(), /Update Record/);
  await page.screenshot({ path: join(session.shots, 'replan-held-stock-1280-light.png') });
  await dialog.getByRole('button', { name: 'Cancel' }).click();
  await page.close();
});

test('the warehouse cards say what the stock holds of the kept offcuts, and a close that would lose them asks first', async () => {
  const first = await open({ ...workspace(), meta: { ...workspace().meta, revision: 37 } });
  const row = await cutDoneJob(first);
  await first.close();
  // Twelve leftovers of one size, six of them kept at the save; the save was undone and the
  // plates went out with the dispatch, so the stock holds none of the six.
  const withKept = (id, name, status, stockSync) => {
    const record = JSON.parse(row.record_json);
    Object.assign(record, {
      id, name, status, stockSync, offcutKeep: { g1: 6 }, warehouseDispatchedAt: stockSync ? '2026-03-01T09:00:00.000Z' : null,
      result: { ...record.result, generated_offcuts: [{ id: 'g1', width: 1200, height: 600, quantity: 12, has_grain: false, note: null }] },
    });
    return { ...row, id, name, status, record_json: JSON.stringify(record) };
  };
  const cut = withKept('run-cut', 'Hall wall', 'CUT_DONE', JSON.parse(row.record_json).stockSync);
  const ready = withKept('run-ready', 'Attic floor', 'READY_FOR_CUT', null);
  const page = await open({ ...workspace([cut, ready]), meta: { ...workspace().meta, revision: 38 } }, { width: 1280, height: 840, theme: 'light' });
  await acceptDisclaimer(page);
  await page.locator('[data-section="stock"]').first().click();
  await page.locator('[data-tour="module-tabbar"]').getByRole('tab', { name: /Warehouse Queue/ }).click();
  const ret = page.getByTestId('warehouse-return');
  await ret.waitFor();
  const text = await ret.innerText();
  assert.doesNotMatch(text, /Stock Synced/);
  assert.match(text, /6 pcs to take into stock • 6 pcs discarded as scrap/);
  assert.match(await page.getByTestId('warehouse-expected').innerText(), /^Expected offcuts after cut\s*6×1200×600$/);
  await ret.getByRole('button', { name: 'Mark Done', exact: true }).click();
  const ask = ret.getByTestId('warehouse-close-confirm');
  assert.match(await ask.innerText(), /Close without taking the 6 kept pcs into stock\?/);
  await page.screenshot({ path: join(session.shots, 'warehouse-return-asks-1280-light.png') });
  await ask.getByRole('button', { name: 'Cancel' }).click();
  assert.equal(await ask.count(), 0);
  await ret.getByRole('button', { name: /Confirm Stock & Finish/ }).click();
  const vault = await vaultWhere((v) => v.offcuts_table.some((o) => o.width === 1200 && o.height === 600));
  assert.equal(vault.offcuts_table.find((o) => o.width === 1200 && o.height === 600)?.quantity, 6);
  await page.close();
});

test('a sign-in of another user closes the tabs that user’s role may not open', async () => {
  const first = await open({ ...workspace(), meta: { ...workspace().meta, revision: 40 } });
  const job = await cutDoneJob(first);
  await first.close();
  const page = await open({ ...workspace([job]), meta: { ...workspace().meta, revision: 41 } }, { width: 1040, height: 680 });
  await acceptDisclaimer(page);
  await page.getByTestId('project-card').getByRole('button', { name: 'Open →' }).click();
  await page.locator('[data-tour="workflow-steps"]').waitFor();
  await page.locator('[data-section="projects"]').first().click().catch(() => undefined);
  await page.getByRole('button', { name: '+ New Project' }).filter({ visible: true }).first().click();
  const tabs = page.locator('[data-tour="module-tabbar"]');
  await tabs.getByText('Hall wall').waitFor();

  await page.getByTitle('Switch User').first().click();
  await page.locator('[data-screen="login"]').waitFor();
  await page.locator('[data-user-id="u-op"]').click();
  await page.getByTestId('pin-input').fill('2222');
  await page.getByTestId('pin-input').press('Enter');
  await page.locator('[data-screen="main"]').waitFor();
  await acceptDisclaimer(page);
  await page.screenshot({ path: join(session.shots, 'operator-tabs-1040-dark.png') });
  assert.equal(await tabs.getByText('Hall wall').count(), 0, 'the cut-done tab is closed for the operator');
  assert.equal(await tabs.getByText(/Untitled Project/).count(), 1, 'the draft the operator may see stays');
  await page.close();
});

test('a change of user clears the administrator’s stock notice and its Undo; the operator moves no stock', async () => {
  const first = await open({ ...workspace(), meta: { ...workspace().meta, revision: 42 } });
  const job = await cutDoneJob(first, true);
  await first.close();
  const page = await open({ ...workspace([job]), meta: { ...workspace().meta, revision: 43 } }, { width: 1040, height: 680 });
  await acceptDisclaimer(page);
  await page.getByTestId('project-card').getByRole('button', { name: 'Open →' }).click();
  await page.getByRole('button', { name: /Save & Sync Stock/ }).click();
  await page.getByRole('dialog').getByRole('button', { name: 'Update Record & Apply Stock' }).click();
  const undo = page.getByRole('button', { name: 'Undo', exact: true });
  await undo.waitFor();
  const taken = await vaultWhere((v) => v.stock_ledger_table.length === 1);
  const plates = taken.plates_table[0].max_quantity;
  assert.ok(plates < PLATE.max_quantity, 'the save took plates');
  // The notice stays in the tab of the save: the projects home and a new tab do not show it.
  await page.getByRole('button', { name: '+ New Project' }).filter({ visible: true }).first().click();
  await page.locator('[data-tour="workflow-steps"]').waitFor();
  assert.equal(await undo.count(), 0, 'a new tab shows no other tab’s Undo');
  await page.locator('[data-tour="module-tabbar"]').getByText('Hall wall').click();
  await undo.waitFor();

  await page.getByTitle('Switch User').first().click();
  await page.locator('[data-user-id="u-op"]').click();
  await page.getByTestId('pin-input').fill('2222');
  await page.getByTestId('pin-input').press('Enter');
  await page.locator('[data-screen="main"]').waitFor();
  await acceptDisclaimer(page);
  await page.locator('[data-tour="module-tabbar"]').getByText('Hall wall').click();
  await page.locator('[data-tour="workflow-steps"]').waitFor();
  await page.screenshot({ path: join(session.shots, 'operator-after-switch-1040-dark.png') });
  assert.equal(await undo.count(), 0, 'the administrator’s Undo is gone');
  await page.waitForTimeout(500);
  const vault = readVault(session.korva.dataDir);
  assert.equal(vault.plates_table[0].max_quantity, plates);
  assert.equal(vault.audit_log_table.filter((a) => a.action === 'STOCK_REVERTED').length, 0);
  await page.close();
});

test('the rail counts the jobs the operator’s role may see, as the list does', async () => {
  const first = await open({ ...workspace(), meta: { ...workspace().meta, revision: 45 } });
  const job = await cutDoneJob(first);
  await first.close();
  const page = await open({ ...workspace([job]), meta: { ...workspace().meta, revision: 46 } }, { width: 1280, height: 840, theme: 'light', userId: 'u-op' });
  await acceptDisclaimer(page);
  await page.locator('[data-section="projects"]').first().click();
  const chips = page.getByRole('button', { name: /^All/ });
  await chips.first().waitFor();
  assert.match(await chips.first().innerText(), /0/);
  assert.equal((await page.locator('[data-section="projects"]').first().innerText()).replace(/\s+/g, ' ').trim(), 'Projects 0');
  assert.match((await page.locator('[data-tour="module-tabbar"]').getByRole('tab').first().innerText()).replace(/\s+/g, ' ').trim(), /Projects 0$/, 'the home tab counts as the rail does');
  await page.screenshot({ path: join(session.shots, 'operator-rail-count-1280-light.png') });
  // In each language at 1040 × 680 the home tab still counts what the role sees.
  await page.setViewportSize({ width: 1040, height: 680 });
  for (const [lang, theme] of [['en', 'dark'], ['tr', 'light'], ['de', 'dark'], ['fr', 'light'], ['ru', 'dark'], ['ar', 'light']]) {
    await page.evaluate(([l, th]) => {
      localStorage.setItem('kavopt.locale_pref.v1', l);
      localStorage.setItem('korva.theme.v1', th);
    }, [lang, theme]);
    await page.reload();
    await page.waitForFunction((dir) => document.documentElement.dir === dir, lang === 'ar' ? 'rtl' : 'ltr');
    await page.locator('[data-section="projects"]').first().click();
    const counts = [
      await page.locator('[data-section="projects"]').first().innerText(),
      await page.locator('[data-tour="module-tabbar"]').getByRole('tab').first().innerText(),
    ].map((text) => text.match(/\d+/g)?.join(' '));
    // The narrow rail shows its icons only; where it shows a count, it is the home tab's.
    assert.equal(counts[1], '0', `${lang}: the home tab`);
    assert.ok(counts[0] === undefined || counts[0] === '0', `${lang}: the rail reads ${counts[0]}`);
    await page.screenshot({ path: join(session.shots, `operator-rail-count-${lang}-1040-${theme}.png`) });
  }
  await page.close();
});

test('a second tab of the station takes the first tab’s save as it takes another station’s', async () => {
  const first = await open({ ...workspace(), meta: { ...workspace().meta, revision: 50 } }, { width: 1280, height: 840, theme: 'light' });
  await acceptDisclaimer(first);
  const second = await session.browser.context.newPage();
  await second.setViewportSize({ width: 1280, height: 840 });
  await second.goto(session.korva.address);
  await second.waitForFunction(() => 'korvaIpc' in window);
  await second.evaluate(() => sessionStorage.setItem('korva.active_user_id.v1', 'u-admin'));
  await second.reload();
  await second.locator('[data-screen="main"]').waitFor();
  await acceptDisclaimer(second);
  await second.locator('[data-section="stock"]').first().click();
  await second.locator('aside').getByText('Plywood 18').first().waitFor();

  await first.locator('[data-section="stock"]').first().click();
  const name = first.getByLabel('Material Name / Type');
  await name.fill('Birch 18');
  await name.press('Enter');
  await vaultWhere((v) => v.materials_table[0].name === 'Birch 18');
  await second.locator('aside').getByText('Birch 18').first().waitFor({ timeout: 15000 });
  await second.screenshot({ path: join(session.shots, 'second-tab-follows-1280-light.png') });
  await second.close();
  await first.close();
});

// The log-in screen of the workshop in a new page of `context`, nobody signed in.
async function loginPage(context, size = { width: 1040, height: 680 }, theme = null) {
  const page = await context.newPage();
  await page.setViewportSize(size);
  await page.goto(session.korva.address);
  await page.waitForFunction(() => 'korvaIpc' in window);
  const doc = { ...workspace(), meta: { ...workspace().meta, revision: nextRevision() } };
  await page.evaluate(async ({ d, s, theme }) => {
    await window.korvaIpc.saveWorkspaceVault(d, null);
    await window.korvaIpc.saveAppSettingsJson(s);
    localStorage.setItem('korva.app_settings.v1', s);
    localStorage.setItem('korva.desktop_tour_seen.v1', '1');
    if (theme) localStorage.setItem('korva.theme.v1', theme);
    sessionStorage.removeItem('korva.active_user_id.v1');
  }, { d: doc, s: JSON.stringify(settings()), theme });
  await page.reload();
  await page.locator('[data-screen="login"]').waitFor();
  return page;
}

async function lockOut(page, userId) {
  await page.locator(`[data-user-id="${userId}"]`).click();
  for (let i = 0; i < 5; i += 1) {
    await page.getByTestId('pin-input').fill('9999');
    await page.getByTestId('pin-input').press('Enter');
  }
  await page.getByTestId('pin-locked').waitFor();
}

const countdownSeconds = async (page) => {
  const [, m, s] = (await page.getByTestId('pin-locked').innerText()).match(/(\d+):(\d\d)/);
  return Number(m) * 60 + Number(s);
};

test('a PIN lock-out holds in a second window, takes no digits there, and is in the activity log', async () => {
  const page = await loginPage(session.browser.context);
  await lockOut(page, 'u-op');

  const second = await session.browser.context.newPage();
  await second.setViewportSize({ width: 1040, height: 680 });
  await second.goto(session.korva.address);
  await second.locator('[data-screen="login"]').waitFor();
  await second.locator('[data-user-id="u-op"]').click();
  await second.getByTestId('pin-locked').waitFor();
  await second.getByTestId('pin-input').focus();
  await second.keyboard.type('2222');
  assert.equal(await second.getByTestId('pin-input').inputValue(), '');
  assert.equal(await second.getByRole('button', { name: '2', exact: true }).isDisabled(), true);
  await second.screenshot({ path: join(session.shots, 'second-window-locked-1040-light.png') });

  const vault = await vaultWhere((v) => v.audit_log_table.some((a) => a.action === 'PIN_LOCKOUT'));
  const entry = vault.audit_log_table.find((a) => a.action === 'PIN_LOCKOUT');
  assert.ok(entry, 'the lock-out is in the activity log');
  assert.equal(entry.target_name, 'Oskar Operator');
  await second.close();
  await page.close();
});

test('a PIN lock-out is the station’s: a browser with storage of its own counts down to the same end and is refused', async () => {
  const page = await loginPage(session.browser.context);
  const other = await startBrowser();
  try {
    // The other browser has the right PIN typed before the lock-out begins.
    const second = await loginPage(other.context, { width: 1280, height: 840 }, 'light');
    await second.locator('[data-user-id="u-admin"]').click();
    await second.getByTestId('pin-input').fill('1111');
    await lockOut(page, 'u-admin');
    await second.getByTestId('pin-input').press('Enter');
    await second.getByTestId('pin-locked').waitFor();
    assert.equal(await second.locator('[data-screen="login"]').count(), 1, 'the right PIN is refused during the lock');
    const [here, there] = await Promise.all([countdownSeconds(page), countdownSeconds(second)]);
    assert.ok(Math.abs(here - there) <= 1, `one end time: ${here} s here, ${there} s in the other browser`);
    await second.screenshot({ path: join(session.shots, 'other-browser-locked-1280-light.png') });

    // A window opened during the lock is locked too.
    const third = await loginPage(other.context, { width: 1040, height: 680 }, 'dark');
    await third.locator('[data-user-id="u-admin"]').click();
    await third.getByTestId('pin-locked').waitFor();
    assert.ok(Math.abs((await countdownSeconds(third)) - (await countdownSeconds(page))) <= 1);
    await third.screenshot({ path: join(session.shots, 'new-window-locked-1040-dark.png') });
  } finally {
    await other.stop();
  }
  await page.close();
});
