// The interface's own sealed copy of the workspace: sealed and stored in IndexedDB behind the page
// by its sealing worker after an edit, and read back by korva-probe, an independent reader; and the
// vault save, written and posted by the save's worker; and a save whose answer was lost, kept
// beside the copy as it went, counted once when the closed window opens again.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva, until } from './korva.mjs';
import { plywoodWorkspace } from './projects.mjs';
import { openAs, readVault, storedCopy } from './workspace.mjs';

let korva;
let browser;
const scratch = mkdtempSync(join(tmpdir(), 'korva-local-copy-'));

before(async () => {
  korva = await startKorva();
  browser = await startBrowser({ viewport: { width: 1280, height: 840 } });
});

after(async () => {
  await browser?.stop();
  await korva?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

// The stored copy as korva-probe opens it, once it is in IndexedDB, where the sealing worker
// stores it (a first start's seed copy is written in local storage); null before.
async function localCopy(page) {
  const copy = await storedCopy(page, scratch);
  return copy?.where === 'indexeddb' ? copy.document : null;
}

test('an offcut edit reaches the sealed local copy through the sealing worker', async () => {
  const doc = {
    ...plywoodWorkspace,
    offcuts_table: [
      { id: 'off-1', material_id: 'mat-ply', width: 900, height: 600, quantity: 2, has_grain: false, grain_direction: 'NONE' },
    ],
  };
  const page = await openAs(browser.context, korva.address, doc, 'u-admin');
  await page.locator('[data-section="stock"]').first().click();
  const row = page.getByTestId('offcut-row').first();
  await row.getByRole('button', { name: '+' }).click();
  await row.getByText('×3').waitFor();
  let quantity = null;
  for (let i = 0; i < 50 && quantity !== 3; i += 1) {
    await page.waitForTimeout(100);
    quantity = (await localCopy(page))?.offcuts_table.find((o) => o.id === 'off-1')?.quantity;
  }
  assert.equal(quantity, 3);
  const workers = await page.evaluate(() => performance.getEntriesByType('resource').filter((e) => /seal\.worker/.test(e.name)).length);
  assert.equal(workers, 1, 'the copy is sealed by the worker');
  await page.close();
});

test('an offcut edit reaches the vault through the save worker, the page posting no save itself', async () => {
  // Newer than the vault the test before left.
  const doc = {
    ...plywoodWorkspace,
    meta: { ...plywoodWorkspace.meta, revision: 50 },
    offcuts_table: [
      { id: 'off-2', material_id: 'mat-ply', width: 800, height: 500, quantity: 4, has_grain: false, grain_direction: 'NONE' },
    ],
  };
  const page = await openAs(browser.context, korva.address, doc, 'u-admin');
  await page.locator('[data-section="stock"]').first().click();
  const row = page.getByTestId('offcut-row').first();
  await row.getByText('×4').waitFor();
  const pageCalls = () => page.evaluate(() => performance.getEntriesByType('resource').filter((e) => e.name.endsWith('/ipc/invoke')).length);
  const calls = [];
  page.on('requestfinished', (request) => {
    if (request.url().endsWith('/ipc/invoke')) calls.push(JSON.parse(request.postData() ?? '{}').cmd);
  });
  const before = await pageCalls();
  await row.getByRole('button', { name: '+' }).click();
  let quantity = null;
  for (let i = 0; i < 50 && quantity !== 5; i += 1) {
    await page.waitForTimeout(100);
    quantity = readVault(korva.dataDir).offcuts_table.find((o) => o.id === 'off-2')?.quantity;
  }
  assert.equal(quantity, 5);
  await page.waitForTimeout(300);
  const saves = calls.filter((cmd) => cmd === 'save_workspace_vault').length;
  assert.ok(saves >= 1, 'the edit was saved');
  assert.equal(await pageCalls() - before, calls.length - saves, 'every call but the saves came from the page');
  const workers = await page.evaluate(() => performance.getEntriesByType('resource').filter((e) => /vaultSave\.worker/.test(e.name)).length);
  assert.equal(workers, 1, 'the save is made by the worker');
  await page.close();
});

test('a workspace of thousands of rows reaches the vault and the local copy whole, its rows handed to the workers in parts', async () => {
  const offcuts = Array.from({ length: 2600 }, (_, i) => ({
    id: `off-many-${i}`, material_id: 'mat-ply', width: 300 + (i % 500), height: 200, quantity: 1, has_grain: false, grain_direction: 'NONE',
  }));
  const doc = { ...plywoodWorkspace, meta: { ...plywoodWorkspace.meta, revision: 80 }, offcuts_table: offcuts };
  const page = await openAs(browser.context, korva.address, doc, 'u-admin');
  await page.locator('[data-section="stock"]').first().click();
  const row = page.getByTestId('offcut-row').first();
  await row.getByRole('button', { name: '+' }).click();
  // One offcut of the 2,600 now counts two.
  const edited = (table) => table.filter((o) => o.quantity === 2).length === 1;
  let vault = null;
  for (let i = 0; i < 100 && !(vault && edited(vault.offcuts_table)); i += 1) {
    await page.waitForTimeout(100);
    vault = readVault(korva.dataDir);
  }
  let copy = null;
  for (let i = 0; i < 100 && !(copy && edited(copy.offcuts_table)); i += 1) {
    await page.waitForTimeout(100);
    copy = await localCopy(page);
  }
  const counts = (table) => table.map((o) => `${o.id}:${o.quantity}`).sort();
  for (const [name, stored] of [['vault', vault], ['local copy', copy]]) {
    assert.ok(edited(stored.offcuts_table), `${name}: the edit is stored`);
    assert.deepEqual(stored.offcuts_table.map((o) => o.id).sort(), offcuts.map((o) => o.id).sort(), `${name}: every offcut is stored`);
  }
  assert.deepEqual(counts(copy.offcuts_table), counts(vault.offcuts_table));
  await page.close();
});

const OTHER_STATION = 'save-other-station-1';

// The same station's page opened again, as after the window was closed: the local copy and its
// unsent changes are the ones the closed page left.
async function openAgain(context, address, userId) {
  const page = await context.newPage();
  await page.goto(address);
  await page.waitForFunction(() => 'korvaIpc' in window);
  await page.evaluate((id) => sessionStorage.setItem('korva.active_user_id.v1', id), userId);
  await page.reload();
  await page.locator('[data-screen="main"]').waitFor();
  return page;
}

test('an offcut "+" whose save was written but its answer lost, the window closed before the retry got through, counts once when it opens again', async () => {
  const doc = {
    ...plywoodWorkspace,
    meta: { ...plywoodWorkspace.meta, revision: 120 },
    offcuts_table: [
      { id: 'off-lost', material_id: 'mat-ply', width: 700, height: 400, quantity: 2, has_grain: false, grain_direction: 'NONE' },
    ],
  };
  const quantity = () => readVault(korva.dataDir).offcuts_table.find((o) => o.id === 'off-lost')?.quantity;
  const page = await openAs(browser.context, korva.address, doc, 'u-admin');
  await page.locator('[data-section="stock"]').first().click();
  const row = page.getByTestId('offcut-row').first();
  await row.getByText('×2').waitFor();

  // The first save reaches the back end and its answer is lost; every retry is lost on the way.
  const ids = [];
  let written = false;
  const loseAnswers = async (route) => {
    const body = route.request().postData() ?? '';
    if (!/"cmd":"save_workspace_vault"/.test(body) || body.includes(OTHER_STATION)) return route.fallback();
    ids.push(JSON.parse(body).args?.changes?.save_id ?? null);
    if (!written) {
      await route.fetch();
      written = true;
    }
    return route.abort();
  };
  await browser.context.route('**/ipc/invoke', loseAnswers);
  await row.getByRole('button', { name: '+' }).click();
  await until(() => written, 'the first save written');
  assert.equal(quantity(), 3);
  // An edit while that save waits for an answer goes with the save after it.
  await row.getByRole('button', { name: '+' }).click();
  await row.getByText('×4').waitFor();
  await until(() => page.evaluate(() => /"new":4/.test(localStorage.getItem('kavopt.vault_kavdb.v2.unsent') ?? '')), 'the second "+" kept beside the local copy');
  // Another station writes the vault meanwhile: the page opened again finds it moved on.
  const other = await page.evaluate(
    (saveId) => window.korvaIpc.saveWorkspaceVault(null, null, {
      base: { db_id: 'db-browser-test', revision: 121 },
      stamp: Date.now(),
      save_id: saveId,
      rows: [{ table: 'materials_table', id: 'mat-ply', fields: [{ field: 'kerf', old: 4, new: 5 }], removed: false, stamp: Date.now() }],
    }),
    OTHER_STATION,
  );
  assert.equal(other.revision, 122, JSON.stringify(other));
  await page.close();
  await browser.context.unroute('**/ipc/invoke', loseAnswers);
  assert.ok(ids[0], 'the save carried its id');

  let answered = 0;
  const saveAnswered = (request) => {
    if (/"cmd":"save_workspace_vault"/.test(request.postData() ?? '')) answered += 1;
  };
  browser.context.on('requestfinished', saveAnswered);
  const again = await openAgain(browser.context, korva.address, 'u-admin');
  // Saved until nothing is left unsent: each kept save and the edits after it are through.
  await until(
    () => answered > 0 && again.evaluate(() => localStorage.getItem('kavopt.vault_kavdb.v2.unsent') === null),
    'the page opened again has saved what the closed one left',
  );
  browser.context.off('requestfinished', saveAnswered);
  assert.equal(quantity(), 4, 'each "+" counted once');
  assert.equal(readVault(korva.dataDir).materials_table[0].kerf, 5, 'the other station\'s edit stays');
  await again.close();
});
