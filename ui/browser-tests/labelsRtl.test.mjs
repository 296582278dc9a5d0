// The labels dialog in Arabic, both themes and window sizes, and Arabic label sheets: mirrored
// texts and sketch, left-to-right codes that zbar still reads.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { choosePreset, decode, dialogButton, openLabels, planHall, SERIAL, useLabelSession } from './labelSession.mjs';

const labels = useLabelSession('labels-rtl');
const { shots, openWorkspace, savedFile, renderPage } = labels;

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
  await page.evaluate(() => {
    localStorage.setItem('kavopt.locale_pref.v1', 'ar');
    localStorage.setItem('korva.theme.v1', 'light');
  });
  await page.reload();
  await page.locator('[data-screen="main"]').waitFor();
  await page.waitForFunction(() => document.documentElement.dir === 'rtl');
  await page.getByRole('button', { name: /^فتح/ }).first().click();
  await page.locator('[data-tour="workflow-steps"]').waitFor();
  await page.getByRole('tab').nth(1).click();
  for (const theme of ['light', 'dark']) {
    if (theme === 'dark') {
      await page.keyboard.press('Escape');
      // The theme switch: light first, dark second.
      await page.getByRole('group', { name: / \/ / }).first().getByRole('button').nth(1).click();
      await page.waitForFunction(() => localStorage.getItem('korva.theme.v1') === 'dark');
    }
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

