// The labels dialog on a real plan: the label sheets the interface draws, saved through the
// back end into a pinned folder and read back by independent tools (qpdf, poppler, zbar), and the
// CSV made by the back end.
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { choosePreset, decode, dialogButton, openLabels, pdfInfo, planHall, run, SERIAL, useLabelSession } from './labelSession.mjs';
import { pagesDrawnBy } from './workspace.mjs';

const labels = useLabelSession('labels');
const { shots, openWorkspace, savedFile, renderPage } = labels;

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
  run('pdfimages', ['-j', '-f', '1', '-l', '1', letter, join(labels.exportsDir(), 'letter')]);
  const jpeg = join(labels.exportsDir(), readdirSync(labels.exportsDir()).find((f) => f.startsWith('letter') && f.endsWith('.jpg')));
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
  // Those pages were drawn by the page workers, none of which failed.
  const drawnBy = await pagesDrawnBy(page, 'labelPages');
  assert.ok(drawnBy.workers > 0, 'the label pages are drawn in workers');
  assert.equal(drawnBy.failures, 0);
  await page.close();
});
