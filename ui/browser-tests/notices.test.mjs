// What a station tells the person in each language at 1040 × 680, in the theme the language is
// shown in here (three of each): a shared vault put back from an older copy, on the screen and in
// the storage dialog; a LAN host that is not there; a local copy the browser refuses. Each text
// is in the person's language, fills its placeholders and is not cut off.
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva, until } from './korva.mjs';
import { screenshotDir } from './session.mjs';
import { acceptedSettings, adminRole, document, openWith, readVaultFile, user } from './workspace.mjs';

const shots = screenshotDir('notices');
const LOOKS = [['en', 'dark'], ['tr', 'light'], ['de', 'dark'], ['fr', 'light'], ['ru', 'dark'], ['ar', 'light']];
const tables = Object.fromEntries(
  LOOKS.map(([lang]) => [lang, JSON.parse(readFileSync(join(dirname(fileURLToPath(import.meta.url)), '..', 'src', 'i18n', 'tables', `${lang}.json`), 'utf8'))]),
);
const admin = user('u-admin', 'role-admin', 'Ada Admin');
const settings = acceptedSettings([admin]);
const workspace = {
  ...document({ roles: [adminRole], users: [admin] }),
  materials_table: [{ id: 'mat-ply', name: 'Plywood 18', kerf: 4, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 60, sort_order: 0 }],
  plates_table: [{ id: 'ply-2440', material_id: 'mat-ply', label: '2440×1220', width: 2440, height: 1220, edge_trim: 0, cost: 1450, max_quantity: null, enabled: true, sort_order: 0 }],
  offcuts_table: [{ id: 'off-1', material_id: 'mat-ply', width: 900, height: 600, quantity: 2, has_grain: false, grain_direction: 'NONE' }],
};

let browser;
let share;
before(async () => {
  mkdirSync(shots, { recursive: true });
  share = mkdtempSync(join(tmpdir(), 'korva-notices-'));
  browser = await startBrowser({ viewport: { width: 1040, height: 680 } });
});
after(async () => {
  await browser?.stop();
  rmSync(share, { recursive: true, force: true });
});

// A user with a PIN, one per language: each is locked out on its own.
const pinHash = createHash('sha256').update(`${process.env.KORVA_PIN_HASH_PREFIX ?? 'QUBEX-KEY-R8:'}1234`).digest('hex');
const pinUsers = LOOKS.map(([lang]) => ({ ...user(`u-${lang}`, 'role-admin', `Worker ${lang}`), pin_hash: pinHash }));

// A text the person reads: filled, and shown whole (no line of it cut off at its box's edge).
async function assertReadable(locator, what) {
  const text = await locator.innerText();
  assert.doesNotMatch(text, /[{}]/, `${what}: ${text}`);
  const cut = await locator.evaluate((element) =>
    [element, ...element.querySelectorAll('*')].filter((e) => e.scrollWidth > e.clientWidth + 1 && getComputedStyle(e).overflowX !== 'visible').length,
  );
  assert.equal(cut, 0, `${what}: nothing cut off`);
  return text;
}

async function openStorage(page) {
  await page.locator('[data-tour="nav-sync-status"]').click();
  await page.getByTestId('storage-dialog').waitFor();
}

async function closeStorage(page) {
  await page.keyboard.press('Escape');
  await page.getByTestId('storage-dialog').waitFor({ state: 'detached' });
}

async function pressPlus(page, shown) {
  const row = page.getByTestId('offcut-row').first();
  await row.getByRole('button', { name: '+' }).click();
  await row.getByText(`×${shown}`).waitFor();
}

const offcutsIn = (file) => readVaultFile(file).offcuts_table.find((o) => o.id === 'off-1')?.quantity;

let pinStation;
after(async () => {
  await pinStation?.stop();
});

for (const [lang, theme] of LOOKS) {
  test(`${lang}: a PIN lock-out says why and how long`, async () => {
    pinStation ??= await startKorva();
    const doc = document({ roles: [adminRole], users: [admin, ...pinUsers] });
    const page = await openWith(browser.context, pinStation.address, { doc, settings: acceptedSettings([admin, ...pinUsers]), userId: 'u-admin', lang, theme });
    await page.evaluate(() => sessionStorage.removeItem('korva.active_user_id.v1'));
    await page.reload();
    await page.locator('[data-screen="login"]').waitFor();
    await page.locator(`[data-user-id="u-${lang}"]`).click();
    const locked = page.getByTestId('pin-locked');
    for (let i = 0; i < 8 && !(await locked.isVisible()); i += 1) {
      await page.getByTestId('pin-input').fill('9999');
      await page.getByTestId('pin-input').press('Enter');
      await page.getByTestId('pin-error').waitFor();
    }
    const text = await assertReadable(locked, `${lang} lock-out`);
    assert.match(text, /\d+:\d\d/, `${lang}: how long`);
    const wait = tables[lang]['rbac.pinLockedWait'];
    assert.ok(text.includes(wait.slice(0, wait.indexOf('{'))), `${lang}: ${text}`);
    await page.screenshot({ path: join(shots, `pin-locked-${lang}-1040-${theme}.png`) });
    await page.close();
  });


  test(`${lang}: a shared vault put back from an older copy is told on the screen and in the storage dialog`, async () => {
    const korva = await startKorva();
    try {
      const page = await openWith(browser.context, korva.address, { doc: workspace, settings, userId: 'u-admin', lang, theme });
      const file = join(share, `workshop-${lang}.kavdb`);
      await openStorage(page);
      await page.getByTestId('storage-shared-path').fill(file);
      await page.getByTestId('storage-link').click();
      await until(async () => (await page.getByTestId('storage-path').textContent()) === file, 'the shared file linked');
      await closeStorage(page);
      await page.locator('[data-section="stock"]').first().click();
      await pressPlus(page, 3);
      await until(() => offcutsIn(file) === 3, 'the first edit in the shared file');
      const older = join(share, `older-${lang}.kavdb`);
      copyFileSync(file, older);
      await pressPlus(page, 4);
      await until(() => offcutsIn(file) === 4, 'the second edit in the shared file');
      // Somebody puts the older copy back.
      copyFileSync(older, `${file}.part`);
      renameSync(`${file}.part`, file);
      await pressPlus(page, 5);
      const banner = page.getByTestId('kept-aside-banner');
      await banner.waitFor({ timeout: 30000 });
      const text = await assertReadable(banner, `${lang} banner`);
      if (lang !== 'en') assert.doesNotMatch(text, /shared vault was restored/, `${lang}: in the person's language`);
      await page.screenshot({ path: join(shots, `restored-share-${lang}-1040-${theme}.png`) });
      await openStorage(page);
      const section = page.getByTestId('kept-aside');
      await section.scrollIntoViewIfNeeded();
      await assertReadable(section, `${lang} storage dialog`);
      await assertReadable(page.getByTestId('storage-revision'), `${lang} revision badge`);
      await page.screenshot({ path: join(shots, `restored-share-dialog-${lang}-1040-${theme}.png`) });
      await page.close();
    } finally {
      await korva.stop();
    }
  });

  test(`${lang}: a LAN host that is not there is told in the person's language`, async () => {
    const korva = await startKorva();
    try {
      const page = await openWith(browser.context, korva.address, { doc: workspace, settings, userId: 'u-admin', lang, theme });
      await openStorage(page);
      // A port nothing listens on.
      await page.getByTestId('storage-client-address').fill('127.0.0.1:9');
      await page.getByTestId('storage-client-pin').fill('123456');
      await page.getByTestId('storage-client-connect').click();
      const message = page.getByTestId('storage-message');
      await until(async () => ((await message.count()) > 0 ? (await message.innerText()).trim() !== '' : false), 'the connect answered');
      const text = await assertReadable(message, `${lang} LAN message`);
      if (lang !== 'tr') assert.doesNotMatch(text, /Atölye|bağlan/, `${lang}: ${text}`);
      // The system's reason in the person's words too.
      assert.doesNotMatch(text, /Connection refused/, `${lang}: ${text}`);
      assert.match(text, /127\.0\.0\.1:9/, `${lang}: the address tried`);
      // The line at the dialog's foot leaves the button just pressed in sight.
      const [button, line] = [await page.getByTestId('storage-client-connect').boundingBox(), await message.boundingBox()];
      assert.ok(button.y + button.height <= line.y + 0.5, `${lang}: the connect button (${button.y}–${button.y + button.height}) above the line at ${line.y}`);
      await page.screenshot({ path: join(shots, `lan-host-down-${lang}-1040-${theme}.png`) });
      await page.close();
    } finally {
      await korva.stop();
    }
  });

  test(`${lang}: a local copy the browser refuses is told once, and the edits still reach the vault`, async () => {
    const korva = await startKorva();
    const own = await startBrowser({ viewport: { width: 1040, height: 680 } });
    const { context } = own;
    try {
      // A browser that keeps no copy: no worker, local storage and IndexedDB refusing it.
      await context.addInitScript(() => {
        window.Worker = class {
          constructor() {
            throw new Error('workers are off');
          }
        };
        const setItem = Storage.prototype.setItem;
        Storage.prototype.setItem = function (key, value) {
          if (key.startsWith('kavopt.vault_kavdb.v2') && !key.endsWith('.unsent')) throw new DOMException('full', 'QuotaExceededError');
          return setItem.call(this, key, value);
        };
        IDBObjectStore.prototype.put = function () {
          throw new DOMException('full', 'QuotaExceededError');
        };
      });
      const page = await openWith(context, korva.address, { doc: workspace, settings, userId: 'u-admin', lang, theme });
      await page.locator('[data-section="stock"]').first().click();
      await pressPlus(page, 3);
      const notice = page.getByText(tables[lang]['vaultSave.localCopyRefused']);
      await notice.waitFor({ timeout: 15000 });
      await assertReadable(notice, `${lang} local-copy notice`);
      await page.screenshot({ path: join(shots, `local-copy-refused-${lang}-1040-${theme}.png`) });
      await until(() => readVaultFile(join(korva.dataDir, 'workspace.kavdb')).offcuts_table[0].quantity === 3, 'the edit in the vault');
      await pressPlus(page, 4);
      await until(() => readVaultFile(join(korva.dataDir, 'workspace.kavdb')).offcuts_table[0].quantity === 4, 'the next edit in the vault');
      assert.equal(await page.getByText(tables[lang]['vaultSave.localCopyRefused']).count(), 1, 'told once');
    } finally {
      await own.stop();
      await korva.stop();
    }
  });
}
