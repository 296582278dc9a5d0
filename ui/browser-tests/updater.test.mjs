// The updater dialog in Chromium against the real back end, pointed at an update server of the
// test's own on 127.0.0.1: the start-up check finds a release, the rail's badge opens the dialog,
// and a package that does not match its minisign signature is refused with the failure shown.
// Screenshots go to $KORVA_SCREENSHOTS/updater (default: under the system's temporary folder).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva } from './korva.mjs';
import { adminRole, document, openAs, user } from './workspace.mjs';

const shots = join(process.env.KORVA_SCREENSHOTS ?? join(process.env.TMPDIR ?? tmpdir(), 'korva-screenshots'), 'updater');
const scratch = mkdtempSync(join(tmpdir(), 'korva-updater-test-'));
const CLIENT_KEY = 'korvaupd-v01-00112233445566778899aabbccddeeff';
const PACKAGE_PIECES = 8;
const PIECE_BYTES = 384 * 1024;

let korva;
let browser;
let server;
const requests = [];
let signatureFile = '';
let packageBytes = Buffer.alloc(0);

const workspace = document({ roles: [adminRole], users: [user('u-admin', 'role-admin', 'Ada Admin')] });

function release(base) {
  return {
    version: '0.2.0',
    notes: 'Cutting plans for L-shaped areas are found faster.\nLabel sheets print the customer name.\nThe storage dialog explains LAN links.',
    pub_date: '2026-03-07T09:05:00Z',
    url: `${base}/package/korva-0.2.0.tar.gz`,
    signature: Buffer.from(signatureFile).toString('base64'),
  };
}

// The package is served in pieces with a pause between them, one byte changed on the way.
async function servePackage(response) {
  const tampered = Buffer.from(packageBytes);
  tampered[tampered.length >> 1] ^= 0x01;
  response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': String(tampered.length) });
  for (let i = 0; i < PACKAGE_PIECES; i += 1) {
    response.write(tampered.subarray(i * PIECE_BYTES, (i + 1) * PIECE_BYTES));
    await new Promise((resolve) => setTimeout(resolve, 350));
  }
  response.end();
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  // The publisher's keys, made for this run by Debian's minisign; the package signed with them.
  execFileSync('minisign', ['-G', '-W', '-p', join(scratch, 'pub.key'), '-s', join(scratch, 'sec.key')], { stdio: 'ignore' });
  packageBytes = randomBytes(PACKAGE_PIECES * PIECE_BYTES);
  writeFileSync(join(scratch, 'korva-0.2.0.tar.gz'), packageBytes);
  execFileSync('minisign', ['-S', '-s', join(scratch, 'sec.key'), '-m', join(scratch, 'korva-0.2.0.tar.gz')], { stdio: 'ignore' });
  signatureFile = readFileSync(join(scratch, 'korva-0.2.0.tar.gz.minisig'), 'utf8');

  server = createServer((request, response) => {
    requests.push({ url: request.url, key: request.headers['x-app-client-key'] ?? null });
    if (request.url.startsWith('/api/v1/updates/')) {
      response.writeHead(200, { 'Content-Type': 'application/json' });
      response.end(JSON.stringify(release(`http://127.0.0.1:${server.address().port}`)));
    } else if (request.url.startsWith('/package/')) {
      void servePackage(response);
    } else {
      response.writeHead(404);
      response.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));

  korva = await startKorva();
  const configDir = join(dirname(dirname(korva.dataDir)), 'config', 'com.tornexa.kavrellopt');
  mkdirSync(configDir, { recursive: true });
  writeFileSync(
    join(configDir, 'update-settings.json'),
    JSON.stringify({
      base_url: `http://127.0.0.1:${server.address().port}/`,
      public_key: readFileSync(join(scratch, 'pub.key'), 'utf8'),
      client_key: CLIENT_KEY,
      allow_loopback_http_for_tests: true,
    }),
  );
  browser = await startBrowser();
});

after(async () => {
  await browser?.stop();
  await korva?.stop();
  server?.close();
  rmSync(scratch, { recursive: true, force: true });
});

// The start-up check runs 2.5 s after the page starts; its find shows as the rail's badge.
async function openUpdater(page) {
  await page.getByRole('button', { name: '↑ v0.2.0' }).click({ timeout: 15000 });
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  return dialog;
}

async function look(page, { theme, lang }) {
  await page.evaluate(
    ({ theme: th, lang: code }) => {
      localStorage.setItem('korva.theme.v1', th);
      localStorage.setItem('kavopt.locale_pref.v1', code);
      localStorage.setItem('korva.desktop_tour_seen.v1', '1');
    },
    { theme, lang },
  );
  await page.reload();
  await page.locator('[data-screen="main"]').waitFor();
}

const SIZES = [
  [1280, 840],
  [1040, 680],
];

// One page for both tests: the second goes on where the first ends, in the light theme in English.
let page;

test('the found update opens from the rail in both themes, both sizes, English and Arabic', async () => {
  page = await openAs(browser.context, korva.address, workspace, 'u-admin');
  for (const [theme, lang] of [
    ['dark', 'ar'],
    ['light', 'en'],
  ]) {
    await look(page, { theme, lang });
    const dialog = await openUpdater(page);
    assert.equal(await dialog.getAttribute('aria-labelledby'), 'update-modal-title');
    assert.equal(await page.getAttribute('html', 'dir'), lang === 'ar' ? 'rtl' : 'ltr');
    assert.match(await dialog.innerText(), /v0\.1\.1 → v0\.2\.0 • /);
    assert.match(await dialog.innerText(), /Label sheets print the customer name\./);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.screenshot({ path: join(shots, `dialog-${width}x${height}-${theme}-${lang}.png`) });
    }
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
  }
  const checks = requests.filter((r) => r.url.startsWith('/api/v1/updates/'));
  assert.ok(checks.length >= 2);
  assert.match(checks[0].url, /^\/api\/v1\/updates\/stable\/linux\/[a-z0-9_]+\/0\.1\.1$/);
  assert.ok(checks.every((r) => r.key === CLIENT_KEY));
});

test('a package that does not match its signature shows progress, then the failure, and the dialog can be left', async () => {
  await page.setViewportSize({ width: 1280, height: 840 });
  const dialog = await openUpdater(page);
  await dialog.getByRole('button', { name: 'Update & Restart' }).click();
  const progress = page.getByTestId('update-progress');
  await progress.getByText(/\d+% \(\d+\.\d \/ 3\.0 MB\)/).waitFor({ timeout: 15000 });
  assert.match(await progress.innerText(), /Downloading verified update package\.\.\./);
  assert.equal(await dialog.getByRole('button', { name: 'Updating...' }).isDisabled(), true);
  assert.equal(await dialog.getByRole('button', { name: 'Later' }).isDisabled(), true);
  await page.keyboard.press('Escape');
  await page.screenshot({ path: join(shots, 'installing-1280x840-light-en.png') });
  assert.equal(await dialog.isVisible(), true);

  const failure = page.getByTestId('update-error');
  await failure.waitFor({ timeout: 20000 });
  assert.match(await failure.innerText(), /Update Installation Failed/);
  assert.match(await failure.innerText(), /The update package does not match its signature; it was not installed\./);
  assert.equal(await progress.count(), 0);
  assert.equal(await dialog.getByRole('button', { name: 'Update & Restart' }).isEnabled(), true);
  for (const [width, height] of SIZES) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: join(shots, `failed-${width}x${height}-light-en.png`) });
  }
  const download = requests.find((r) => r.url.startsWith('/package/'));
  assert.equal(download?.key, CLIENT_KEY);

  // The failure stays in the root but opening the dialog again starts clean.
  await dialog.getByRole('button', { name: 'Later' }).click();
  const again = await openUpdater(page);
  assert.equal(await again.getByTestId('update-error').count(), 0);

  await page.close();
});
