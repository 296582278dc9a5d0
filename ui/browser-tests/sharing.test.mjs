// Two stations sharing one workspace through the screens: a shared vault file, then a LAN host
// in one korva process and a client in another, the guard while the host is away, a save queued
// offline and delivered once the host is back.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { freeLanPort, startBrowser, startKorva, until } from './korva.mjs';
import { adminRole, document, openAs, readVault, readVaultFile, user } from './workspace.mjs';

const shots = join(process.env.KORVA_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'korva-screenshots'), 'sharing');
const SIZES = [
  [1280, 840],
  [1040, 680],
];
// Both themes in each of the six languages when KORVA_SHOTS_ALL is set; otherwise the screen as
// it stands, at both sizes, which keeps the file quick in CI.
const LOOKS = ['en', 'tr', 'de', 'fr', 'ru', 'ar'].flatMap((language) => [['dark', language], ['light', language]]);

let office;
let officePage;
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

const workspace = document({ roles: [adminRole], users: [user('u-admin', 'role-admin', 'Ada Admin')] });

const openStorage = async (page) => {
  await page.locator('[data-tour="nav-sync-status"]').click();
  await page.getByTestId('storage-dialog').waitFor();
};

const message = (page) => page.getByTestId('storage-message');



// The given screen in every theme, language and window size; `show` brings it back after a reload.
async function photograph(page, name, show) {
  if (!process.env.KORVA_SHOTS_ALL) {
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.screenshot({ path: join(shots, `${name}-${width}.png`) });
    }
    await page.setViewportSize({ width: SIZES[0][0], height: SIZES[0][1] });
    return;
  }
  for (const [theme, language] of LOOKS) {
    await page.evaluate(
      ([t, l]) => {
        localStorage.setItem('korva.theme.v1', t);
        localStorage.setItem('kavopt.locale_pref.v1', l);
      },
      [theme, language],
    );
    await page.setViewportSize({ width: SIZES[0][0], height: SIZES[0][1] });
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
  await page.setViewportSize({ width: SIZES[0][0], height: SIZES[0][1] });
  await page.reload();
  await show();
}

test('linking a shared vault file changes the status, and the file holds the workspace', async () => {
  const page = (officePage = await openAs(browser.context, office.address, workspace, 'u-admin'));
  await openStorage(page);
  const title = page.getByTestId('storage-active-title');
  assert.match(await title.textContent(), /Encrypted Local Disk/);
  const file = join(share, 'workshop-shared.kavdb');
  await page.getByTestId('storage-shared-path').fill(`  ${file} `);
  await page.getByTestId('storage-link').click();
  await message(page).getByText('Shared folder / USB .kavdb linked and synchronized.').waitFor();
  assert.match(await title.textContent(), /Shared Network \/ Cloud \/ USB/);
  assert.equal(await page.getByTestId('storage-path').textContent(), file);
  // The lower half: the file section with the folder browser and the ledger.
  await page.getByTestId('storage-browser').scrollIntoViewIfNeeded();
  await page.screenshot({ path: join(shots, 'storage-shared-file.png') });
  assert.deepEqual(
    readVaultFile(file).users_table.map((u) => u.name),
    ['Ada Admin'],
  );
  await page.getByTestId('storage-reset-local').click();
  await message(page).getByText('Switched back to default local encrypted .kavdb vault.').waitFor();
  assert.match(await title.textContent(), /Encrypted Local Disk/);
  assert.equal(await page.getByTestId('storage-shared-path').inputValue(), '');
  // The office station goes on as the LAN host of the next test.
  await page.getByRole('button', { name: 'Close', exact: true }).click();
});

test('a LAN host and a client share one workspace; a save made offline arrives when the host is back', async () => {
  const port = await freeLanPort();
  const host = officePage ?? (await openAs(browser.context, office.address, workspace, 'u-admin'));
  const client = await openAs(browser.context, saw.address, workspace, 'u-admin');
  try {
    await openStorage(host);
    await host.getByTestId('storage-port').fill(String(port));
    await host.getByTestId('storage-host-start').click();
    await message(host).getByText(`LAN Shop Server started and listening on port ${port}.`).waitFor();
    await host.getByTestId('storage-host-stop').waitFor();
    assert.match(await host.getByTestId('storage-http-notice').textContent(), /unencrypted HTTP/);
    const pin = (await host.getByTestId('storage-host-pin').textContent()).trim();
    assert.match(pin, /^\d{6}$/);
    await photograph(host, 'storage-host', () => openStorage(host));
    await host.getByRole('button', { name: 'Close', exact: true }).click();

    // The saw station connects: it is signed out and then works on the office's document.
    await openStorage(client);
    await client.getByTestId('storage-client-address').fill(`127.0.0.1:${port}`);
    await client.getByTestId('storage-client-pin').fill(`${pin.slice(0, 3)}-${pin.slice(3)}`);
    assert.equal(await client.getByTestId('storage-client-pin').inputValue(), pin);
    await client.getByTestId('storage-client-connect').click();
    await client.locator('[data-screen="login"]').waitFor();
    await client.evaluate(() => sessionStorage.setItem('korva.active_user_id.v1', 'u-admin'));
    await client.reload();
    await client.locator('[data-screen="main"]').waitFor();
    await openStorage(client);
    assert.match(await client.getByTestId('storage-active-title').textContent(), new RegExp(`Connected Client → 127\\.0\\.0\\.1:${port}`));
    await client.getByRole('button', { name: 'Close', exact: true }).click();

    // The office sees the saw station among its clients.
    await until(async () => {
      await host.locator('[data-tour="nav-sync-status"]').click();
      const text = await host.getByTestId('storage-host-card').textContent();
      await host.getByRole('button', { name: 'Close', exact: true }).click();
      return /Connected Stations \(1\)/.test(text);
    }, 'the client in the host list');

    // The host stops: the client's next poll finds it gone and the guard takes the window.
    await openStorage(host);
    await host.getByTestId('storage-host-stop').click();
    await message(host).getByText('LAN Shop Server stopped.').waitFor();
    await client.getByTestId('lan-guard').waitFor({ timeout: 15000 });
    await photograph(client, 'lan-guard', () => client.getByTestId('lan-guard').waitFor());

    // Offline from the cached copy; a new customer is saved into the outbox.
    await client.getByTestId('lan-guard-offline').click();
    await client.locator('[data-screen="main"]').waitFor();
    await client.locator('[data-section="customers"]').click();
    await client.getByRole('button', { name: '+ New Customer' }).click();
    await client.getByLabel('Customer / Company Name').fill('Queued Joinery');
    await client.getByRole('button', { name: '+ Add', exact: true }).click();
    await client.getByText('Not Dispatched to Central Server Yet (1 queued)').waitFor({ timeout: 10000 });
    await client.screenshot({ path: join(shots, 'client-offline-queued.png') });
    assert.ok(!readVault(office.dataDir).customers_table.some((c) => c.name === 'Queued Joinery'));

    // The host comes back: the queued save is delivered and lands in the office's vault file.
    await host.getByTestId('storage-host-start').click();
    await message(host).getByText(`LAN Shop Server started and listening on port ${port}.`).waitFor();
    // Delivered by the window's next poll or by the station's sync daemon, whichever is first.
    await until(() => readVault(office.dataDir).customers_table.some((c) => c.name === 'Queued Joinery'), 'the queued customer on the host');
    await client.getByText('Not Dispatched to Central Server Yet', { exact: false }).waitFor({ state: 'detached', timeout: 15000 });
    await client.locator('[data-tour="nav-sync-status"]').getByText(/Connected/).waitFor();
  } finally {
    await client.evaluate(() => window.korvaIpc.disconnectLanClient()).catch(() => undefined);
    await host.evaluate(() => window.korvaIpc.stopLanHostServer()).catch(() => undefined);
    await client.close();
    await host.close();
  }
});
