// What a station set aside is told on the status line, listed in the storage dialog and brought
// back from there by an administrator; the record is then in the vault file, read by korva-probe:
// a LAN client's commit its host could no longer check, and the copy of the newer history kept
// when the shared vault was put back to an older copy.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { freeLanPort, startBrowser, startKorva, until } from './korva.mjs';
import { adminRole, document, openAs, probePath, readVault, readVaultFile, user } from './workspace.mjs';

const shots = join(process.env.KORVA_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'korva-screenshots'), 'kept-aside');
const SIZES = [
  [1280, 840],
  [1040, 680],
];

let office;
let saw;
let browser;
let share;

before(async () => {
  mkdirSync(shots, { recursive: true });
  share = mkdtempSync(join(tmpdir(), 'korva-share-'));
  [office, saw] = await Promise.all([startKorva(), startKorva()]);
  browser = await startBrowser();
});

after(async () => {
  await browser?.stop();
  await Promise.all([office?.stop(), saw?.stop()]);
  if (share) rmSync(share, { recursive: true, force: true });
});

const workspace = {
  ...document({ roles: [adminRole], users: [user('u-admin', 'role-admin', 'Ada Admin')] }),
  materials_table: [{ id: 'mat-ply', name: 'Plywood 18', kerf: 4, has_grain: false, min_usable_offcut: 0 }],
  plates_table: [{ id: 'ply-2440', material_id: 'mat-ply', label: '2440x1220', width: 2440, height: 1220, edge_trim: 0, cost: 0, max_quantity: 5, enabled: true, sort_order: 0 }],
};

const openStorage = async (page) => {
  await page.locator('[data-tour="nav-sync-status"]').click();
  await page.getByTestId('storage-dialog').waitFor();
};

// Every theme in English, German and Arabic when KORVA_SHOTS_ALL is set; otherwise the screen as
// it stands at both sizes. `show` brings the screen back after a reload.
const LOOKS = [
  ['dark', 'en'],
  ['light', 'en'],
  ['dark', 'de'],
  ['light', 'ar'],
];

async function photograph(page, name, show) {
  if (!process.env.KORVA_SHOTS_ALL || !show) {
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.screenshot({ path: join(shots, `${name}-${width}.png`) });
    }
    return;
  }
  for (const [theme, language] of LOOKS) {
    await page.evaluate(([t, l]) => {
      localStorage.setItem('korva.theme.v1', t);
      localStorage.setItem('kavopt.locale_pref.v1', l);
    }, [theme, language]);
    await page.reload();
    await page.waitForFunction((dir) => document.documentElement.dir === dir, language === 'ar' ? 'rtl' : 'ltr');
    await show();
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.screenshot({ path: join(shots, `${name}-${theme}-${language}-${width}.png`) });
    }
  }
  await page.evaluate(() => {
    localStorage.removeItem('korva.theme.v1');
    localStorage.removeItem('kavopt.locale_pref.v1');
  });
  await page.reload();
  await show();
}

// The set-aside file as the outbox writes it: one queued save with its customer and transaction,
// made long before anything the host still remembers of the station.
function writeSetAside(dataDir, doc) {
  const made = Date.now() - 30 * 24 * 3600 * 1000;
  const txId = 'tx-saw-set-aside';
  const queued = {
    ...doc,
    meta: { ...doc.meta, revision: doc.meta.revision + 1 },
    plates_table: doc.plates_table.map((p) => ({ ...p, max_quantity: p.max_quantity - 2 })),
    customers_table: [...doc.customers_table, {
      id: 'cust-set-aside', name: 'Set Aside Joinery', phone: null, email: null, address: null, note: null,
      created_at: new Date(made).toISOString(), updated_at: new Date(made).toISOString(),
    }],
  };
  const envelope = {
    schema_version: 1, db_id: doc.meta.db_id, anchor_server_revision: doc.meta.revision, updated_at_ms: made,
    items: [{
      id: `obx-${made}-1`, queued_at_ms: made, document: queued,
      delta: {
        deduct_plates: [{ plate_id: 'ply-2440', count: 2 }], deduct_offcuts: [], added_offcuts: [], new_job: null, restore_plates: [], restore_offcuts: [],
        remove_offcuts: [], updated_job: null,
        ledger_entry: { tx_id: txId, revision: 0, timestamp_ms: made, machine_label: 'Saw-A', event_kind: 'JOB_COMMIT',
          consumed_plates: 2, consumed_offcuts: 0, added_offcuts: 0 },
        audit_entry: null,
      },
    }],
  };
  const file = join(dataDir, `offline-outbox.kavtx.uncheckable-${made}`);
  execFileSync(probePath(), ['call', 'encode_outbox', '--out', file], { input: JSON.stringify({ outbox: envelope }), encoding: 'utf8' });
  return { file, txId };
}

test('a set-aside commit is told, listed and brought back from the storage dialog; the record is in the host file', async () => {
  const port = await freeLanPort();
  const host = await openAs(browser.context, office.address, workspace, 'u-admin');
  const client = await openAs(browser.context, saw.address, workspace, 'u-admin');
  try {
    const started = await host.evaluate(
      ({ p, d }) => window.korvaIpc.startLanHostServer({ port: p, regeneratePin: false, seedDocument: d }),
      { p: port, d: workspace },
    );
    const pin = started.host_pin;
    assert.match(pin, /^\d{6}$/);
    await client.evaluate(() => window.korvaIpc.setMachineLabel('Saw-A'));
    await client.evaluate(({ a, p }) => window.korvaIpc.connectLanClient(a, p), { a: `127.0.0.1:${port}`, p: pin });
    const onHost = readVault(office.dataDir);
    const { txId } = writeSetAside(saw.dataDir, onHost);
    await client.reload();
    await client.locator('[data-screen="main"]').waitFor();

    // Told on the status line by the next answer, listed in the storage dialog.
    const banner = client.getByTestId('kept-aside-banner');
    await banner.waitFor({ timeout: 15000 });
    assert.match(await banner.textContent(), /1 commit could not be checked by the host and was set aside/);
    await openStorage(client);
    const entry = client.getByTestId('kept-aside-entry');
    await entry.waitFor();
    assert.match(await entry.textContent(), /Commit the host could not check/);
    assert.match(await entry.textContent(), /0 jobs, 1 stock changes/);
    await entry.scrollIntoViewIfNeeded();
    await photograph(client, 'set-aside-listed');

    // Brought back, after its confirm.
    const askToApply = async () => {
      await client.getByTestId('kept-aside-apply').click();
      await client.getByTestId('kept-aside-apply-confirm').waitFor();
    };
    await askToApply();
    const confirm = client.getByTestId('kept-aside-apply-confirm');
    await photograph(client, 'set-aside-confirm', async () => {
      await openStorage(client);
      await askToApply();
    });
    await confirm.getByRole('button', { name: 'Bring back' }).click();
    const applied = client.getByTestId('kept-aside-applied');
    await applied.waitFor({ timeout: 15000 });
    assert.match(await applied.textContent(), /Brought back: 1 customers, 0 jobs, 1 stock changes and 0 other records\./);
    assert.match(await entry.textContent(), /brought back/);
    assert.equal(await client.getByTestId('kept-aside-apply').count(), 0);
    await applied.scrollIntoViewIfNeeded();
    await photograph(client, 'set-aside-applied');

    await until(() => readVault(office.dataDir).customers_table.some((c) => c.name === 'Set Aside Joinery'), 'the customer in the host file');
    const file = readVault(office.dataDir);
    assert.ok(file.stock_ledger_table.some((e) => e.tx_id === txId), 'its transaction in the host file');
    // Its plates taken once: 5 held, 2 taken.
    assert.equal(file.plates_table.find((p) => p.id === 'ply-2440').max_quantity, 3);
    // The page holds it too, and the status line no longer tells it.
    await client.getByRole('button', { name: 'Close', exact: true }).click();
    await client.locator('[data-section="customers"]').click();
    await client.getByText('Set Aside Joinery').first().waitFor();
    assert.equal(await client.getByTestId('kept-aside-banner').count(), 0);
  } finally {
    await host.evaluate(() => window.korvaIpc.stopLanHostServer()).catch(() => undefined);
    await host.close();
    await client.close();
  }
});

// A shared vault put back to an older copy: the station's load keeps the copy of what it had seen,
// the status line says what that copy holds, and the administrator brings it back.
test('a copy of the newer history is told and brought back onto the restored shared vault', async () => {
  const file = join(share, 'workshop-shared.kavdb');
  const page = await openAs(browser.context, office.address, workspace, 'u-admin');
  try {
    await page.evaluate(({ f, d }) => window.korvaIpc.setCustomVaultPath(f, d), { f: file, d: workspace });
    const saveWith = async (name) => {
      const held = readVaultFile(file);
      const next = {
        ...held,
        meta: { ...held.meta, revision: held.meta.revision + 1 },
        customers_table: [...held.customers_table, { id: `cust-${name}`, name, phone: null, email: null, address: null, note: null, created_at: '2026-02-01T00:00:00.000Z', updated_at: '2026-02-01T00:00:00.000Z' }],
      };
      await page.evaluate((d) => window.korvaIpc.saveWorkspaceVault(d, null), next);
    };
    await saveWith('Kept Before');
    const older = join(share, 'older-copy.kavdb');
    copyFileSync(file, older);
    await saveWith('Saved After');
    // The share is put back to the older copy; the station loads it anew.
    copyFileSync(older, file);
    rmSync(older);
    await page.reload();
    await page.locator('[data-screen="main"]').waitFor();
    const banner = page.getByTestId('kept-aside-banner');
    await banner.waitFor({ timeout: 15000 });
    assert.match(await banner.textContent(), /The shared vault was restored from an older copy/);
    assert.match(await banner.textContent(), /The kept copy holds 1 customers, 0 jobs and 0 stock changes that the restored file lacks\./);
    await photograph(page, 'restored-banner');
    assert.ok(!readVaultFile(file).customers_table.some((c) => c.name === 'Saved After'));

    await openStorage(page);
    const newer = page.locator('[data-testid="kept-aside-entry"][data-kind="newer_copy"]');
    await newer.waitFor();
    assert.match(await newer.textContent(), /Copy of the newer history/);
    await newer.getByTestId('kept-aside-apply').click();
    const confirm = newer.getByTestId('kept-aside-apply-confirm');
    await confirm.waitFor();
    await confirm.getByRole('button', { name: 'Bring back' }).click();
    const applied = page.getByTestId('kept-aside-applied');
    await applied.waitFor({ timeout: 15000 });
    assert.match(await applied.textContent(), /Brought back: 1 customers, 0 jobs, 0 stock changes and 0 other records\./);
    await applied.scrollIntoViewIfNeeded();
    await photograph(page, 'restored-applied');
    const now = readVaultFile(file);
    assert.deepEqual(now.customers_table.map((c) => c.name).sort(), ['Kept Before', 'Saved After']);
    await page.getByRole('button', { name: 'Close', exact: true }).click();
    assert.equal(await page.getByTestId('kept-aside-banner').count(), 0);
  } finally {
    await page.close();
  }
});
