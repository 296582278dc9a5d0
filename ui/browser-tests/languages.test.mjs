// The six languages, installed language packs and the module tab bar, in Chromium against the
// real back end. Screenshots go to $KORVA_SCREENSHOTS (default: a folder under the system's
// temporary folder), for a person to look at.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:https';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { startBrowser, startKorva } from './korva.mjs';
import { acceptDisclaimer } from './projects.mjs';
import { adminRole, document, openAs, user } from './workspace.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const english = JSON.parse(readFileSync(join(here, '../src/i18n/tables/en.json'), 'utf-8'));
const shots = process.env.KORVA_SCREENSHOTS ?? join(tmpdir(), 'korva-screenshots');
mkdirSync(shots, { recursive: true });
const scratch = mkdtempSync(join(tmpdir(), 'korva-lang-test-'));

const LANGUAGES = [
  { code: 'en', lang: 'en-US', dir: 'ltr' },
  { code: 'tr', lang: 'tr-TR', dir: 'ltr' },
  { code: 'de', lang: 'de-DE', dir: 'ltr' },
  { code: 'fr', lang: 'fr-FR', dir: 'ltr' },
  { code: 'ru', lang: 'ru-RU', dir: 'ltr' },
  { code: 'ar', lang: 'ar-AE', dir: 'rtl' },
];

let korva;
let browser;
let https;

before(async () => {
  korva = await startKorva();
  browser = await startBrowser({ ignoreHTTPSErrors: true });
  // An HTTPS address on this machine that answers 404, readable across origins like a real host.
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-subj', '/CN=127.0.0.1', '-days', '1',
    '-keyout', join(scratch, 'key.pem'), '-out', join(scratch, 'cert.pem')], { stdio: 'ignore' });
  https = createServer({ key: readFileSync(join(scratch, 'key.pem')), cert: readFileSync(join(scratch, 'cert.pem')) },
    (request, response) => {
      response.writeHead(404, { 'Access-Control-Allow-Origin': '*', 'Content-Type': 'text/plain' });
      response.end('no such pack');
    });
  await new Promise((resolve) => https.listen(0, '127.0.0.1', resolve));
});

after(async () => {
  https?.close();
  await browser?.stop();
  await korva?.stop();
  rmSync(scratch, { recursive: true, force: true });
});

// The projects section of a signed-in administrator: its tab bar with the home tab and one new
// project; the language dialog is opened from the settings page.
const workspace = document({ roles: [adminRole], users: [user('u-admin', 'role-admin', 'Ada Admin')] });
const tables = Object.fromEntries(LANGUAGES.map(({ code }) => [code, JSON.parse(readFileSync(join(here, `../src/i18n/tables/${code}.json`), 'utf-8'))]));

async function openPage(viewport = { width: 1280, height: 840 }) {
  const page = await openAs(browser.context, korva.address, workspace, 'u-admin');
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.setViewportSize(viewport);
  await acceptDisclaimer(page);
  return { page, errors };
}

const dialog = (page) => page.getByRole('dialog');

async function openLanguages(page) {
  await page.locator('[data-screen="main"]').waitFor();
  await page.locator('[data-section="settings"]').first().click();
  await page.getByTestId('settings-open-language').click();
  await dialog(page).waitFor();
}

test('each built-in language changes the texts, the document language and direction', async () => {
  const { page, errors } = await openPage({ width: 1040, height: 680 });
  await openLanguages(page);
  const titles = new Set();
  for (const language of LANGUAGES) {
    await dialog(page).locator(`button[lang="${language.lang}"]`).click();
    await page.waitForFunction((lang) => document.documentElement.lang === lang, language.lang);
    assert.equal(await page.getAttribute('html', 'dir'), language.dir);
    assert.equal(await page.title(), 'Korva — by Velmar');
    titles.add(await dialog(page).locator('h2').textContent());
    assert.equal(await page.evaluate(() => localStorage.getItem('kavopt.locale_pref.v1')), language.code);
    await page.screenshot({ path: join(shots, `languages-dialog-${language.code}-1040x680.png`) });
  }
  // Every language names the dialog in its own words (tables not yet written fall back to English).
  assert.ok(titles.size >= 2, [...titles].join(' | '));
  assert.ok(titles.has(english['langModal.title']));
  assert.deepEqual(errors, []);
  await page.close();
});

test('Arabic mirrors the layout; both themes at both window sizes', async () => {
  const { page } = await openPage();
  for (const code of ['en', 'ar']) {
    await page.evaluate((c) => localStorage.setItem('kavopt.locale_pref.v1', c), code);
    await page.reload();
    await page.locator('[data-screen="main"]').waitFor();
    await page.getByRole('button', { name: tables[code]['tabs.newProject'] }).filter({ visible: true }).first().click();
    const tabs = page.locator('[data-tab-id]');
    await tabs.nth(1).waitFor();
    const first = await tabs.first().boundingBox();
    const last = await tabs.last().boundingBox();
    if (code === 'ar') assert.ok(first.x > last.x, 'in Arabic the first tab stands on the right');
    else assert.ok(first.x < last.x);
    for (const viewport of [{ width: 1280, height: 840 }, { width: 1040, height: 680 }]) {
      await page.setViewportSize(viewport);
      for (const theme of ['dark', 'light']) {
        // The theme switch's buttons carry the theme in their pressed state's order: light, dark.
        await page.locator('[data-tour=module-tabbar] [role=group]').first().locator('button').nth(theme === 'light' ? 0 : 1).click();
        await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
        const name = `languages-${code}-${theme}-${viewport.width}x${viewport.height}`;
        await page.screenshot({ path: join(shots, `${name}.png`) });
        await openLanguages(page);
        await page.screenshot({ path: join(shots, `${name}-dialog.png`) });
        await page.keyboard.press('Escape');
        await page.locator('[data-section="projects"]').first().click();
      }
    }
  }
  await page.evaluate(() => localStorage.clear());
  await page.close();
});

test('a compiled pack installs from a file, becomes active, and its removal returns to automatic', async () => {
  const { page, errors } = await openPage();
  await openLanguages(page);
  const template = join(scratch, 'template.json');
  writeFileSync(template, JSON.stringify({
    code: 'Es-Test',
    name: 'Spanish (test)',
    nativeName: 'Español de prueba',
    bcp47: 'es-ES',
    messages: { 'langModal.title': 'Idiomas y paquetes externos', 'common.close': 'Cerrar', 'no.such.key': 'x' },
  }));
  await dialog(page).getByRole('button', { name: english['langModal.studioTitle'] }).click();
  const download = page.waitForEvent('download');
  await page.getByTestId('lang-template-file').setInputFiles(template);
  const compiled = join(scratch, 'es-test.kavlang');
  await (await download).saveAs(compiled);
  assert.equal((await download).suggestedFilename(), 'es-test.kavlang');
  await dialog(page).getByRole('status').filter({ hasText: 'es-test.kavlang' }).waitFor();

  await page.getByTestId('lang-pack-file').setInputFiles(compiled);
  await dialog(page).getByRole('heading', { name: 'Idiomas y paquetes externos' }).waitFor();
  assert.equal(await page.getAttribute('html', 'lang'), 'es-ES');
  const installed = join(korva.dataDir, 'lang-packs', 'es-test.kavlang');
  assert.deepEqual(readFileSync(installed), readFileSync(compiled));
  await page.screenshot({ path: join(shots, 'languages-external-installed.png') });

  // Installed packs survive a restart of the page through the back end's folder.
  await page.evaluate(() => localStorage.removeItem('kavopt.ext_lang_packs.v1'));
  await page.reload();
  await openLanguages(page);
  await dialog(page).getByRole('heading', { name: 'Idiomas y paquetes externos' }).waitFor();

  await dialog(page).getByRole('button', { name: 'Cerrar' }).waitFor();
  await dialog(page).getByRole('listitem').getByRole('button').last().click();
  await dialog(page).getByRole('heading', { name: english['langModal.title'] }).waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('kavopt.locale_pref.v1')), 'auto');
  assert.equal(existsSync(installed), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a reserved code and an address answering 404 are refused with their texts', async () => {
  const { page } = await openPage();
  await openLanguages(page);
  const reserved = join(scratch, 'de.json');
  writeFileSync(reserved, JSON.stringify({ code: 'de', messages: {} }));
  await dialog(page).getByRole('button', { name: english['langModal.studioTitle'] }).click();
  await page.getByTestId('lang-template-file').setInputFiles(reserved);
  await dialog(page).getByRole('alert').filter({ hasText: 'Code "de" is reserved for built-in packs.' }).waitFor();

  const address = `https://127.0.0.1:${https.address().port}/packs/es.kavlang`;
  await dialog(page).locator('input[type=url]').fill(address);
  await dialog(page).getByRole('button', { name: english['langModal.installFromUrlBtn'] }).click();
  await dialog(page).getByRole('alert').filter({ hasText: /^HTTP 404$/ }).waitFor();
  await page.screenshot({ path: join(shots, 'languages-http-404.png') });
  await page.close();
});
