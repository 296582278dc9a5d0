// The room-survey wizard on screen: a square room from its walls and diagonals, the check
// diagonal's verdict, the envelope with its allowance, a triangle that cannot close, the L-shaped
// room, and the surveyed area in the editor.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { openProject, plywoodWorkspace, reopenInArabic } from './projects.mjs';
import { useSession } from './session.mjs';
import { openAs } from './workspace.mjs';

const session = useSession('survey');

async function openWizard(page) {
  await page.getByRole('button', { name: '📐 Survey Skewed Room' }).first().click();
  const dialog = page.getByRole('dialog', { name: 'Skewed Room / Trilateration Survey Wizard' });
  await dialog.waitFor();
  return dialog;
}

async function fill(dialog, values) {
  for (const [key, value] of Object.entries(values)) await dialog.getByTestId(`survey-${key}`).fill(value);
}

test('a square room is solved, checked and added with its envelope', async () => {
  const page = await openAs(session.browser.context, session.korva.address, plywoodWorkspace, 'u-admin');
  await page.setViewportSize({ width: 1280, height: 840 });
  await openProject(page, 'Survey');
  const dialog = await openWizard(page);
  await dialog.getByTestId('survey-schematic').waitFor();
  await page.screenshot({ path: join(session.shots, 'schematic.png') });

  // A diagonal longer than two walls together cannot close the first triangle.
  await dialog.getByPlaceholder('e.g. Living Room').fill('Bathroom');
  await fill(dialog, { AB: '4000', BC: '3000', CD: '4000', DA: '3000', AC: '8000' });
  await dialog
    .getByTestId('survey-error')
    .getByText('Geometry cannot close at triangle ABC: sum of two sides (8000 + 3000) must exceed base (4000 mm).')
    .waitFor();
  assert.equal(await dialog.getByTestId('survey-add').isDisabled(), true);

  // The true diagonal: a right-angled 4 × 3 m room, then the check diagonal 10 mm off.
  await fill(dialog, { AC: '5000' });
  await dialog.getByTestId('survey-solved').waitFor();
  const check = dialog.getByTestId('survey-check');
  await check.getByText('Enter the check diagonal to verify your measurements.').waitFor();
  const envelope = dialog.getByTestId('survey-envelope');
  assert.equal((await envelope.locator('p').nth(1).textContent()).trim(), '4020 × 3020 mm');
  await envelope.getByText('True room 12.00 m² • envelope 12.14 m² • allowance 10 mm').waitFor();
  // The check diagonal 10 mm off: a minor difference, spread over both diagonals.
  await fill(dialog, { BD: '5010' });
  await check.getByText('⚠ Small difference of 10 mm — re-measure if precision matters.').waitFor();
  const theoretical = Number(/Theoretical check diagonal: (\d+) mm/.exec(await check.textContent())[1]);
  assert.ok(theoretical >= 5000 && theoretical <= 5010, `theoretical ${theoretical}`);
  await page.screenshot({ path: join(session.shots, 'solved.png') });

  // Zoomed in the drawing stays inside its frame; the allowance of 0 gives the room itself.
  await dialog.getByRole('button', { name: 'Zoom in' }).click();
  await dialog.getByRole('button', { name: 'Zoom in' }).click();
  assert.equal(await dialog.getByText('150%').count(), 1);
  await page.screenshot({ path: join(session.shots, 'solved-zoomed.png') });
  await fill(dialog, { BD: '' });
  await dialog.getByTestId('survey-allowance').fill('0');
  assert.equal((await envelope.locator('p').nth(1).textContent()).trim(), '4000 × 3000 mm');
  await dialog.getByTestId('survey-allowance').fill('10');

  await dialog.getByTestId('survey-add').click();
  await dialog.waitFor({ state: 'detached' });
  const table = page.getByTestId('areas-table');
  await table.getByRole('textbox', { name: 'Name' }).first().waitFor();
  assert.equal(await table.getByRole('textbox', { name: 'Name' }).first().inputValue(), 'Bathroom');
  assert.equal(await table.getByRole('textbox', { name: 'Width' }).first().inputValue(), '4020');
  assert.equal(await table.getByRole('textbox', { name: 'Height' }).first().inputValue(), '3020');
  await page.screenshot({ path: join(session.shots, 'added.png') });
  await page.close();
});

test('an L-shaped room keeps its recess as a void; Escape closes; cards, light theme and Arabic at 1040 × 680', async () => {
  const page = await openAs(session.browser.context, session.korva.address, plywoodWorkspace, 'u-admin');
  await page.setViewportSize({ width: 1040, height: 680 });
  await openProject(page, 'L room');
  let dialog = await openWizard(page);
  await dialog.getByRole('button', { name: '6 Walls (L-Shape)' }).click();
  // 5000 × 4000 with a 2000 × 1500 recess at the bottom right corner.
  const d = (x, y) => Math.hypot(x, y).toFixed(2);
  await fill(dialog, {
    AB: '5000', BC: '2500', CD: '2000', DE: '1500', EF: '3000', FA: '4000',
    AC: d(5000, 2500), AD: d(3000, 2500), AE: d(3000, 4000), DF: d(3000, 1500),
  });
  await dialog.getByTestId('survey-solved').waitFor();
  await dialog.getByTestId('survey-check').getByText(/Measurements agree/).waitFor();
  // Readings to a hundredth of a millimetre may round the envelope up by one; the recess stays a
  // void, so the envelope's area is well below its full rectangle.
  const [, w, h, area] = /(\d+) × (\d+) mm.*envelope ([\d.]+) m²/.exec(await dialog.getByTestId('survey-envelope').textContent());
  assert.ok([5020, 5021].includes(Number(w)) && [4020, 4021].includes(Number(h)), `${w} × ${h}`);
  assert.ok(Number(area) < 17.5, `envelope ${area} m²`);
  await page.screenshot({ path: join(session.shots, 'l-room-1040.png') });
  await page.keyboard.press('Escape');
  await dialog.waitFor({ state: 'detached' });

  await page.getByRole('button', { name: 'Light', exact: true }).click();
  // The wizard keeps what was typed while the editor stays open.
  dialog = await openWizard(page);
  assert.equal(await dialog.getByTestId('survey-AB').inputValue(), '5000');
  await dialog.getByRole('button', { name: '4 Walls (Quadrilateral)' }).click();
  await fill(dialog, { AB: '4000', BC: '3000', CD: '4000', DA: '3000', AC: '5000', BD: '5060' });
  await dialog.getByTestId('survey-check').getByText(/Difference of 60 mm/).waitFor();
  await page.screenshot({ path: join(session.shots, 'high-light-1040.png') });
  // Added at this width, the area shows as a card with the table's fields.
  await dialog.getByPlaceholder('e.g. Living Room').fill('Hall');
  await dialog.getByTestId('survey-add').click();
  await dialog.waitFor({ state: 'detached' });
  const card = page.getByTestId('area-card');
  await card.waitFor();
  assert.equal(await page.getByTestId('areas-table').count(), 0);
  assert.equal(await card.getByRole('textbox', { name: 'Name' }).inputValue(), 'Hall');
  assert.ok(Number(await card.getByRole('textbox', { name: 'Width' }).inputValue()) >= 4020);
  await card.getByRole('textbox', { name: 'Joists' }).fill('400');
  await card.getByRole('button', { name: 'Duplicate' }).click();
  assert.equal(await page.getByTestId('area-card').count(), 2);
  await page.screenshot({ path: join(session.shots, 'cards-light-1040.png') });

  await reopenInArabic(page);
  await page.locator('[data-tour="survey-wizard-btn"]').first().click();
  dialog = page.getByRole('dialog');
  await fill(dialog, { AB: '4000', BC: '3000', CD: '4000', DA: '3000', AC: '5000', BD: '5010' });
  await dialog.getByTestId('survey-solved').waitFor();
  await page.screenshot({ path: join(session.shots, 'arabic-1040.png') });
  await page.evaluate(() => {
    localStorage.removeItem('kavopt.locale_pref.v1');
    localStorage.removeItem('korva.theme.v1');
  });
  await page.close();
});
