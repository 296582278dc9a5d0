// The labels dialog on a real plan: the label sheets the interface draws, saved through the
// back end into a pinned folder and read back by independent tools (qpdf, poppler, zbar), the
// CSV made by the back end, and the dialog in English and Arabic, both themes and window sizes.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { addWall, openProject, plywoodWorkspace as workspace } from './projects.mjs';
import { useSession } from './session.mjs';
import { openAs, TOUR_SEEN } from './workspace.mjs';

const session = useSession('labels');
const shots = session.shots;
let exportsDir;
before(() => {
  exportsDir = mkdtempSync(join(tmpdir(), 'korva-labels-'));
});
after(() => exportsDir && rmSync(exportsDir, { recursive: true, force: true }));

const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8' });
const SERIAL = /^A1\.\d+-\d+$/;

// Serial codes zbar finds in a picture.
function decode(file) {
  let out = '';
  try {
    out = run('zbarimg', ['--quiet', '--raw', '-Sdisable', '-Scode128.enable', file]);
  } catch (error) {
    // zbarimg ends with 4 when it finds nothing.
    if (error.status !== 4) throw error;
  }
  return out.split('\n').map((s) => s.trim()).filter((s) => s !== '');
}

async function savedFile(name) {
  const path = join(exportsDir, name);
  for (let i = 0; i < 300 && !existsSync(path); i += 1) await new Promise((r) => setTimeout(r, 100));
  assert.ok(existsSync(path), `${name} was saved; the folder holds ${readdirSync(exportsDir).join(', ')}`);
  return path;
}

function pdfInfo(path) {
  run('qpdf', ['--check', path]);
  const info = run('pdfinfo', [path]);
  return { pages: Number(/Pages:\s+(\d+)/.exec(info)[1]), size: /Page size:\s+([^\n]+)/.exec(info)[1].trim() };
}

// A page rendered to PNG: at 300 dpi for zbar, at a lower one for looking at it.
function renderPage(pdf, page, dpi, stem) {
  const out = join(shots, stem);
  run('pdftoppm', ['-r', String(dpi), '-f', String(page), '-l', String(page), '-singlefile', '-png', pdf, out]);
  return `${out}.png`;
}

// The browser profile is shared by the tests of this file: each names its language and theme.
// Labels are saved into a pinned folder without asking.
const openWorkspace = ({ locale = 'en', theme = 'dark' } = {}) =>
  openAs(session.browser.context, session.korva.address, workspace, 'u-admin', { ...TOUR_SEEN, 'kavopt.locale_pref.v1': locale, 'korva.theme.v1': theme }, {
    exportRules: { labels: { directory: exportsDir, dontAskAgain: true } },
  });

// Whole sheets (one uncut label each) or a smaller wall that the plan cuts from sheets.
async function planHall(page, { width = '2440', height = '1220', quantity = '31' } = {}) {
  await openProject(page, 'Hall panels');
  await addWall(page, { name: 'Hall', width, height, quantity });
  const advanced = page.getByTestId('advanced-solver');
  if ((await advanced.getAttribute('aria-expanded')) !== 'true') await advanced.click();
  const maxPlus = page.getByLabel('Max+ Auto-Tune');
  if (await maxPlus.isChecked()) await maxPlus.uncheck();
  await page.getByTestId('time-budget').fill('1000');
  await page.getByTestId('seed-input').fill('3');
  await page.getByRole('button', { name: /Optimize/ }).first().click();
  await page.getByTestId('result-figures').waitFor({ timeout: 60000 });
}

async function openLabels(page) {
  await page.locator('[data-popover="outputs"] > button').click();
  await page.getByRole('menuitem').nth(2).click();
  await page.getByTestId('labels-dialog').waitFor();
}

const choosePreset = (page, id) => page.locator(`[data-preset="${id}"]`).click();
const dialogButton = (page, index) => page.getByRole('dialog').locator('footer button').nth(index);

test('the labels of a plan print as sheets that qpdf, poppler and zbar read back', async () => {
  const page = await openWorkspace();
  await page.setViewportSize({ width: 1280, height: 840 });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await planHall(page);
  await openLabels(page);
  const dialog = page.getByRole('dialog');
  await dialog.getByText('International Part Labeling Studio (31 Labels)').waitFor();
  assert.match(await page.getByTestId('labels-summary').textContent(), /31 labels • 31 pages/);
  await page.screenshot({ path: join(shots, 'dialog-en-dark-1280.png') });

  // The search keeps the matching rows; clearing it brings the list back.
  const rows = page.getByTestId('labels-rows').getByRole('row');
  const firstSerial = (await rows.first().getByRole('cell').first().textContent()).trim();
  assert.match(firstSerial, SERIAL);
  await dialog.getByRole('searchbox').fill(firstSerial);
  await dialog.getByText(/^Label List \(\d+\)$/).waitFor();
  assert.ok((await rows.count()) >= 1);
  for (const cell of await rows.locator('[role="cell"]:first-child').allTextContents()) assert.ok(cell.includes(firstSerial));
  await dialog.getByRole('searchbox').fill('');
  await dialog.getByText('Label List (31)').waitFor();

  // Letter sheets with barcodes: 31 labels make two pages of 612 × 792 points.
  await dialog.getByLabel('Include Code-128 barcode').check();
  await choosePreset(page, 'US_LETTER_AVERY5160');
  assert.match(await page.getByTestId('labels-summary').textContent(), /31 labels • 2 pages/);
  await dialogButton(page, 1).click();
  const letter = await savedFile('labels_us_letter_avery5160_EN_31pcs.pdf');
  assert.deepEqual(pdfInfo(letter), { pages: 2, size: '612 x 792 pts (letter)' });
  // The page picture itself, a JPEG, carries 30 readable barcodes; the second page one.
  run('pdfimages', ['-j', '-f', '1', '-l', '1', letter, join(exportsDir, 'letter')]);
  const jpeg = join(exportsDir, readdirSync(exportsDir).find((f) => f.startsWith('letter') && f.endsWith('.jpg')));
  const onFirst = decode(jpeg);
  assert.equal(new Set(onFirst).size, 30, onFirst.join(' '));
  assert.ok(onFirst.every((s) => SERIAL.test(s)), onFirst.join(' '));
  const onSecond = decode(renderPage(letter, 2, 300, 'letter-p2-300dpi'));
  assert.equal(onSecond.length, 1);
  assert.ok(!onFirst.includes(onSecond[0]));
  renderPage(letter, 1, 110, 'letter-p1-en');

  // The CSV comes from the back end, one row per label under its header.
  await dialogButton(page, 0).click();
  const csv = await savedFile('labels_EN_31pcs.csv');
  const csvRows = JSON.parse(run('python3', ['-c', 'import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], encoding="utf-8-sig")))))', csv]));
  assert.equal(csvRows.length, 32);
  assert.ok(csvRows.flat().includes(firstSerial));

  // The barcode choice is kept for next time.
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('korva.app_settings.v1')));
  assert.equal(stored.defaultShowBarcode, true);
  await page.setViewportSize({ width: 1040, height: 680 });
  await page.screenshot({ path: join(shots, 'dialog-en-dark-1040.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('in Arabic the dialog mirrors and the labels print right to left with left-to-right codes', async () => {
  const page = await openWorkspace();
  await page.setViewportSize({ width: 1040, height: 680 });
  await planHall(page, { width: '1000', height: '500', quantity: '2' });
  await openLabels(page);
  await page.getByRole('dialog').getByLabel('Include Code-128 barcode').check();
  await page.getByRole('dialog').getByLabel('Company Name').fill('Tornexa Joinery');
  await page.getByRole('dialog').getByLabel('Subtitle / Phone / Address').fill('+90 555 000 00 00');
  await page.keyboard.press('Escape');
  await page.screenshot({ path: join(shots, 'plan-en-dark-1040.png') });
  for (const theme of ['light', 'dark']) {
    await page.evaluate((t) => {
      localStorage.setItem('kavopt.locale_pref.v1', 'ar');
      localStorage.setItem('korva.theme.v1', t);
    }, theme);
    await page.reload();
    await page.locator('[data-screen="main"]').waitFor();
    await page.waitForFunction(() => document.documentElement.dir === 'rtl');
    await page.getByRole('button', { name: /^فتح/ }).first().click();
    await page.locator('[data-tour="workflow-steps"]').waitFor();
    await page.getByRole('tab').nth(1).click();
    await openLabels(page);
    for (const [w, h] of [[1040, 680], [1280, 840]]) {
      await page.setViewportSize({ width: w, height: h });
      await page.screenshot({ path: join(shots, `dialog-ar-${theme}-${w}.png`) });
    }
  }

  const count = Number(/\d+/.exec(await page.getByRole('dialog').locator('h2').textContent())[0]);
  // Arabic labels: the band, the mirrored column and sketch; codes still read by zbar.
  for (const [preset, stem] of [['THERMAL100X70', 'thermal100x70'], ['THERMAL100X50', 'thermal100x50'], ['ISO_A4_AVERY_L7160', 'iso_a4_avery_l7160']]) {
    await choosePreset(page, preset);
    await dialogButton(page, 1).click();
    const pdf = await savedFile(`labels_${stem}_AR_${count}pcs.pdf`);
    if (preset === 'ISO_A4_AVERY_L7160') {
      renderPage(pdf, 1, 110, `${stem}-p1-ar`);
      continue;
    }
    const found = decode(renderPage(pdf, 1, 300, `${stem}-p1-ar-300dpi`));
    assert.equal(found.length, 1);
    assert.match(found[0], SERIAL);
  }
  await page.close();
});

test('thermal labels of cut pieces: one a page, each barcode read at 300 dpi; light theme', async () => {
  const page = await openWorkspace({ theme: 'light' });
  await planHall(page, { width: '1000', height: '500', quantity: '3' });
  await openLabels(page);
  for (const [w, h] of [[1280, 840], [1040, 680]]) {
    await page.setViewportSize({ width: w, height: h });
    await page.screenshot({ path: join(shots, `dialog-en-light-${w}.png`) });
  }
  const dialog = page.getByRole('dialog');
  const count = Number(/\((\d+) Labels\)/.exec(await dialog.locator('h2').textContent())[1]);
  const serials = (await page.getByTestId('labels-rows').locator('[role="row"] [role="cell"]:first-child').allTextContents()).map((s) => s.trim());
  assert.equal(serials.length, count);
  await dialog.getByLabel('Include Code-128 barcode').check();
  await dialogButton(page, 1).click();
  const thermal = await savedFile(`labels_thermal100x50_EN_${count}pcs.pdf`);
  assert.deepEqual(pdfInfo(thermal), { pages: count, size: '283.46 x 141.73 pts' });
  for (let i = 1; i <= count; i += 1) assert.deepEqual(decode(renderPage(thermal, i, 300, `thermal100x50-p${i}-en-300dpi`)), [serials[i - 1]]);
  await page.close();
});
