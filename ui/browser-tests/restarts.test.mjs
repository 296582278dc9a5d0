// The program restarted or killed while its page stays open, and two tabs of one station on one
// job: a new start's address asks for the PIN again, edits made while the program was away reach
// the vault once it is back, a failed save says why in every language, and a tab takes the other
// tab's save. Each test has its own korva (and so its own page origin and local storage).
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { startBrowser, startKorva, until } from './korva.mjs';
import { addWall, acceptDisclaimer } from './projects.mjs';
import { screenshotDir } from './session.mjs';
import { acceptedSettings, adminRole, document, openWith, readVault, storedCopy, user } from './workspace.mjs';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';

const shots = screenshotDir('restarts');
mkdirSync(shots, { recursive: true });
const scratch = mkdtempSync(join(tmpdir(), 'korva-restarts-'));
after(() => rmSync(scratch, { recursive: true, force: true }));
const PIN = '1234';
const pinHash = createHash('sha256').update(`${process.env.KORVA_PIN_HASH_PREFIX ?? 'QUBEX-KEY-R8:'}${PIN}`).digest('hex');
const admin = { ...user('u-admin', 'role-admin', 'Ada Admin'), pin_hash: pinHash };
const NOW = '2026-01-01T00:00:00.000Z';

// A saved job whose plan has `sheets` sheets of a few pieces each: the size of a large workspace.
function jobOfSheets(sheets, pieces = 12) {
  const templates = Array.from({ length: sheets }, (_, i) => ({
    template_id: `T-${i}`, repeat_count: 1, sheet_width: 2440, sheet_height: 1220, source_sheet_id: 'ply-2440', is_offcut: false, cut_count: 12,
    placements: Array.from({ length: pieces }, (_, j) => ({ panel_id: `P-${i}-${j}`, x: (j % 4) * 600, y: Math.floor(j / 4) * 400, width: 590, height: 390, rotated: false, area_id: 'area-1' })),
  }));
  const record = {
    id: 'job-big', name: `Plan of ${sheets}`, createdAt: NOW, updatedAt: NOW, status: 'READY_FOR_CUT', statusHistory: [], customerId: null, customerName: null,
    materialId: 'mat-ply', materialName: 'Plywood 18', selectedPlateIds: ['ply-2440'],
    sheet: { id: 'ply-2440', width: 2440, height: 1220, kerf: 4, edge_trim: 0, has_grain: false, cost: 1450, min_usable_offcut: 60 },
    extraSheets: [], areas: [{ id: 'area-1', name: 'Hall', quantity: 1, width: 3000, height: 2400, min_piece_width: 100, allow_l_shapes: false, voids: [] }],
    cuttingMode: 'GUILLOTINE', balance: 25, stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT', courseAlignment: 'NONE', useOffcuts: false, maxTimeMs: 1000, seedInput: '7',
    availableOffcutsSnapshot: [], stockSync: null, warehouseDispatchedAt: null, warehouseDispatchedBy: null, warehouseReturnCompletedAt: null, warehouseReturnCompletedBy: null,
    result: { total_sheets: sheets, total_waste_percent: 10, panels: [], templates, generated_offcuts: [] },
  };
  return {
    id: record.id, name: record.name, created_at: NOW, material_id: 'mat-ply', material_name: 'Plywood 18', cutting_mode: 'GUILLOTINE', total_sheets: sheets,
    used_offcuts_count: 0, waste_percent: 10, record_json: JSON.stringify(record), status: 'READY_FOR_CUT', customer_id: null, customer_name: null, updated_at: NOW,
  };
}

const workspace = (jobs = []) => ({
  ...document({ roles: [adminRole], users: [admin] }),
  materials_table: [{ id: 'mat-ply', name: 'Plywood 18', kerf: 4, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 60, sort_order: 0 }],
  plates_table: [{ id: 'ply-2440', material_id: 'mat-ply', label: '2440×1220', width: 2440, height: 1220, edge_trim: 0, cost: 1450, max_quantity: null, enabled: true, sort_order: 0 }],
  offcuts_table: [{ id: 'off-1', material_id: 'mat-ply', width: 900, height: 600, quantity: 2, has_grain: false, grain_direction: 'NONE' }],
  jobs_table: jobs,
});
const settings = acceptedSettings([admin]);
const offcutQty = (vault) => vault.offcuts_table.find((o) => o.id === 'off-1')?.quantity;

async function signIn(page) {
  await page.locator('[data-screen="login"]').waitFor();
  await page.locator('[data-user-id="u-admin"]').click();
  await page.getByTestId('pin-input').fill(PIN);
  await page.getByTestId('pin-input').press('Enter');
  await page.locator('[data-screen="main"]').waitFor();
}

async function pressPlus(page, times, shown) {
  const row = page.getByTestId('offcut-row').first();
  for (let i = 0; i < times; i += 1) await row.getByRole('button', { name: '+' }).click();
  await row.getByText(`×${shown}`).waitFor();
}

test('a new start’s address pasted into the open tab asks for the PIN and works on with the program', async () => {
  const korva = await startKorva();
  const browser = await startBrowser({ viewport: { width: 1040, height: 680 } });
  let again;
  try {
    const page = await openWith(browser.context, korva.address, { doc: workspace(), settings, userId: 'u-admin' });
    await korva.kill();
    again = await startKorva({ again: korva });
    assert.notEqual(again.address, korva.address, 'a new start has a new token');
    // Only the hash changes: without a reload the tab would speak on with the old token.
    await page.goto(again.address);
    await signIn(page);
    await page.locator('[data-section="stock"]').first().click();
    await pressPlus(page, 1, 3);
    await until(() => offcutQty(readVault(again.dataDir)) === 3, 'the edit after the new start reaches the vault');
    await page.screenshot({ path: join(shots, 'new-start-signed-in-1040-dark.png') });
  } finally {
    await browser.stop();
    await (again ?? korva).stop();
  }
});

// 1,150 sheets of 40 pieces make a copy of some 7.5 M characters, past local storage's quota;
// either is kept in IndexedDB, written by the sealing worker.
for (const [sheets, pieces] of [[301, 12], [1150, 40]]) {
  test(`edits made while the program is away reach the vault once it is back, in a workspace of ${sheets} sheets`, async () => {
    const korva = await startKorva();
    const browser = await startBrowser({ viewport: { width: 1040, height: 680 } });
    let again;
    try {
      const page = await openWith(browser.context, korva.address, { doc: workspace([jobOfSheets(sheets, pieces)]), settings, userId: 'u-admin' });
      await page.locator('[data-section="stock"]').first().click();
      await pressPlus(page, 1, 3);
      await until(() => offcutQty(readVault(korva.dataDir)) === 3, 'the first press is saved', 60000);
      await korva.kill();
      await pressPlus(page, 2, 5);
      await page.getByTestId('save-failure').waitFor();
      // Stored behind the page once the edits pause; the page could also go before that.
      await until(async () => {
        const copy = await storedCopy(page, scratch);
        return copy?.where === 'indexeddb' && offcutQty(copy.document) === 5;
      }, 'both presses in the copy kept in IndexedDB', 60000);
      assert.equal(await page.getByText('This browser refuses to keep the local copy').count(), 0);
      await page.close({ runBeforeUnload: true });

      again = await startKorva({ again: korva });
      const reopened = await browser.context.newPage();
      await reopened.goto(again.address);
      await signIn(reopened);
      await until(() => offcutQty(readVault(again.dataDir)) === 5, 'both presses made while the program was away are in the vault', 60000);
      await reopened.locator('[data-section="stock"]').first().click();
      await reopened.getByTestId('offcut-row').first().getByText('×5').waitFor();
      await reopened.screenshot({ path: join(shots, `edits-kept-after-restart-${sheets}-1040-dark.png`) });
    } finally {
      await browser.stop();
      await (again ?? korva).stop();
    }
  });
}

test('a failed save tells its reason, wait and attempt in every language', async () => {
  const browser = await startBrowser();
  try {
    for (const lang of ['en', 'tr', 'de', 'fr', 'ru', 'ar']) {
      const korva = await startKorva();
      try {
        const page = await openWith(browser.context, korva.address, { doc: workspace(), settings, userId: 'u-admin', lang, theme: lang === 'de' ? 'light' : 'dark' });
        await page.locator('[data-section="stock"]').first().click();
        await page.getByTestId('offcut-row').first().waitFor();
        await korva.kill();
        await page.getByTestId('offcut-row').first().getByRole('button', { name: '+' }).click();
        const banner = page.getByTestId('save-failure');
        await banner.waitFor();
        const text = await banner.innerText();
        assert.doesNotMatch(text, /[{}]/, `${lang}: ${text}`);
        assert.match(text, /\d/, `${lang}: the wait and the attempt are numbers`);
        assert.doesNotMatch(text, /Failed to fetch/, `${lang}: the reason in the person's language`);
        await page.screenshot({ path: join(shots, `save-failed-${lang}-1040.png`) });
        await page.close();
      } finally {
        await korva.stop();
      }
    }
  } finally {
    await browser.stop();
  }
});

test('a tab takes the other tab’s rename of the job it has open, says so, and its own save keeps it', async () => {
  const korva = await startKorva();
  const browser = await startBrowser({ viewport: { width: 1280, height: 840 } });
  try {
    const draft = { ...jobOfSheets(1), name: 'Kitchen', status: 'DRAFT' };
    const record = JSON.parse(draft.record_json);
    draft.record_json = JSON.stringify({ ...record, name: 'Kitchen', status: 'DRAFT', result: null });
    const a = await openWith(browser.context, korva.address, { doc: workspace([draft]), settings, userId: 'u-admin', width: 1280, height: 840 });
    const b = await browser.context.newPage();
    await b.setViewportSize({ width: 1040, height: 680 });
    await b.goto(korva.address);
    await b.evaluate(() => sessionStorage.setItem('korva.active_user_id.v1', 'u-admin'));
    await b.reload();
    await b.locator('[data-screen="main"]').waitFor();
    for (const page of [a, b]) {
      await acceptDisclaimer(page);
      await page.getByTestId('project-card').getByRole('button', { name: 'Open →' }).click();
      await page.locator('[data-tour="workflow-steps"]').waitFor();
    }

    await a.getByRole('button', { name: /Kitchen/ }).last().click();
    await a.locator('#active-tab-project-name').fill('Kitchen north');
    await a.keyboard.press('Escape');
    const jobName = () => JSON.parse(readVault(korva.dataDir).jobs_table.find((j) => j.id === 'job-big').record_json).name;
    await until(() => jobName() === 'Kitchen north', 'tab A’s rename is saved');
    // Tab B, untouched, shows the new name and says where it came from.
    await b.getByText('“Kitchen” was renamed “Kitchen north” at another tab or station; this tab now shows that version.').waitFor({ timeout: 5000 });
    await b.locator('[data-tour="module-tabbar"]').getByText('Kitchen north').waitFor();
    await b.screenshot({ path: join(shots, 'tab-took-rename-1040-dark.png') });

    // B's own edit then keeps A's name.
    await b.getByRole('tab', { name: /Areas|Setup/ }).first().click().catch(() => undefined);
    await addWall(b, { name: 'Pantry', width: '1200', height: '2400' });
    await until(() => {
      const saved = JSON.parse(readVault(korva.dataDir).jobs_table.find((j) => j.id === 'job-big').record_json);
      return saved.name === 'Kitchen north' && saved.areas.some((area) => area.name === 'Pantry');
    }, 'the vault holds A’s name with B’s new area');
    await a.locator('[data-tour="module-tabbar"]').getByText('Kitchen north').waitFor();

    // Each tab's save carries only what its own person changed: B's quantity keeps A's name, and
    // A's next rename keeps B's quantity.
    const quantity = b.getByTestId('areas-table').getByLabel('Qty').first();
    await quantity.fill('3');
    await quantity.press('Enter');
    const saved = () => JSON.parse(readVault(korva.dataDir).jobs_table.find((j) => j.id === 'job-big').record_json);
    await until(() => saved().areas[0].quantity === 3, 'B’s quantity is saved');
    assert.equal(saved().name, 'Kitchen north');
    await until(async () => (await a.getByTestId('areas-table').getByLabel('Qty').first().inputValue()) === '3', 'A takes B’s quantity');
    await a.getByRole('button', { name: /Kitchen north/ }).last().click();
    await a.locator('#active-tab-project-name').fill('Kitchen north 2');
    await a.keyboard.press('Escape');
    await until(() => saved().name === 'Kitchen north 2', 'A’s second rename is saved');
    assert.equal(saved().areas[0].quantity, 3, 'A’s rename keeps B’s quantity');
    await b.locator('[data-tour="module-tabbar"]').getByText('Kitchen north 2').waitFor({ timeout: 5000 });
    await b.screenshot({ path: join(shots, 'tab-kept-other-tab-edits-1040-dark.png') });
  } finally {
    await browser.stop();
    await korva.stop();
  }
});
