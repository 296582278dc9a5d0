// The offcut rule editor where a person meets it: the factory rule on the settings page (the rule
// as stored read back from the page's settings) and a material's own rule in the stock tree.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { acceptDisclaimer, plywoodWorkspace as workspace } from './projects.mjs';
import { useSession } from './session.mjs';
import { openAs } from './workspace.mjs';

const session = useSession('offcut-rule-editor');
const SHOTS = session.shots;

async function openEditor(viewport = { width: 1280, height: 840 }, lang = null) {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-admin');
  await page.setViewportSize(viewport);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  if (lang) {
    await page.evaluate((code) => localStorage.setItem('kavopt.locale_pref.v1', code), lang);
    await page.reload();
    await page.locator('[data-screen="main"]').waitFor();
  }
  await acceptDisclaimer(page);
  await page.locator('[data-section="settings"]').first().click();
  await page.locator('[role="tab"][data-tab="offcuts"]').click();
  await page.getByTestId('offcut-rule-editor').waitFor();
  return { page, errors };
}

const storedRule = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('korva.app_settings.v1')).offcutRule);

test('presets set the rule and the highlighted preset follows it', async () => {
  const { page, errors } = await openEditor();
  const workshop = page.getByRole('button', { name: 'Workshop Standard (Short ≥ 60 mm)' });
  const factory = page.getByRole('button', { name: /^Mass Production/ });
  assert.equal(await workshop.getAttribute('aria-pressed'), 'true');
  assert.equal(await page.getByTestId('offcut-sim-badge').textContent(), '✓ Keep as Offcut');
  await page.screenshot({ path: join(SHOTS, 'offcut-rule-editor-en-dark-1280.png'), fullPage: true });

  await factory.click();
  assert.deepEqual(await storedRule(page), {
    useMinShortSide: true, minShortSideMm: 150, useMinLongSide: true, minLongSideMm: 400,
    useMinArea: true, minAreaM2: 0.15, combinator: 'ALL',
  });
  assert.equal(await factory.getAttribute('aria-pressed'), 'true');
  assert.equal(await workshop.getAttribute('aria-pressed'), 'false');
  // The 85 × 900 test piece is scrap under mass production; so is every sample but the half panel.
  assert.equal(await page.getByTestId('offcut-sim-badge').textContent(), '✕ Scrap Waste');
  assert.match(await page.getByTestId('offcut-sample-420x1220').textContent(), /Keep as Offcut/);
  assert.match(await page.getByTestId('offcut-sample-45x1200').textContent(), /Scrap Waste/);
  assert.match(await page.getByTestId('offcut-rule-summary').textContent(),
    /Short side ≥ 150 mm AND Long side ≥ 400 mm AND Area ≥ 0.15 m²/);
  await page.screenshot({ path: join(SHOTS, 'offcut-rule-editor-en-factory-1280.png'), fullPage: true });
  assert.deepEqual(errors, []);
  await page.close();
});

test('limits hold while typing, and the combinator shows only for two tests or more', async () => {
  const { page } = await openEditor();
  await page.getByRole('button', { name: /^Mass Production/ }).click();
  const longSide = page.getByTestId('offcut-rule-minLongSideMm');
  const presetLong = (await storedRule(page)).minLongSideMm;
  // Above the limit the field says so and keeps what was typed; the rule keeps its value.
  await longSide.fill('25000');
  assert.equal((await storedRule(page)).minLongSideMm, presetLong);
  assert.equal(await longSide.inputValue(), '25000');
  assert.equal(await longSide.getAttribute('aria-invalid'), 'true');
  await page.getByRole('alert').filter({ hasText: 'Must be at most 20000.' }).waitFor();
  await longSide.fill('20000');
  assert.equal((await storedRule(page)).minLongSideMm, 20000);
  assert.equal(await longSide.getAttribute('aria-invalid'), null);

  const shortSide = page.getByTestId('offcut-rule-minShortSideMm');
  await shortSide.fill('12000');
  assert.equal((await storedRule(page)).minShortSideMm, 12000);
  await shortSide.fill('');
  assert.equal((await storedRule(page)).minShortSideMm, 12000);
  await page.getByRole('alert').filter({ hasText: 'Enter a number.' }).waitFor();
  await shortSide.fill('0');
  assert.equal((await storedRule(page)).minShortSideMm, 0);

  const area = page.getByTestId('offcut-rule-minAreaM2');
  await area.fill('0.123456');
  assert.equal((await storedRule(page)).minAreaM2, 0.1235);
  await area.blur();
  assert.equal(await area.inputValue(), '0.1235');
  // Typed key by key, a decimal survives its half-typed "0." step.
  await area.fill('');
  await area.pressSequentially('0.25');
  assert.equal(await area.inputValue(), '0.25');
  assert.equal((await storedRule(page)).minAreaM2, 0.25);

  await page.getByRole('button', { name: /Satisfying ANY/ }).click();
  assert.equal((await storedRule(page)).combinator, 'ANY');
  await page.getByRole('checkbox', { name: '2. Minimum Long Side' }).uncheck();
  assert.equal(await page.getByTestId('offcut-rule-combinator').count(), 1);
  assert.equal(await longSide.isDisabled(), true);
  await page.getByRole('checkbox', { name: '3. Minimum Surface Area' }).uncheck();
  assert.equal(await page.getByTestId('offcut-rule-combinator').count(), 0);
  assert.equal((await storedRule(page)).combinator, 'ANY');
  await page.getByRole('checkbox', { name: '1. Minimum Short Side' }).uncheck();
  assert.match(await page.getByTestId('offcut-rule-summary').textContent(), /No minimum thresholds active/);
  await page.close();
});

test('the editor reads in Arabic (right to left) and Turkish, light, and compact in the stock tree, at 1040 × 680', async () => {
  const lightTheme = (page) => page.evaluate(() => document.querySelectorAll('[role="group"][aria-label*=" / "] button')[0].click());
  const { page, errors } = await openEditor({ width: 1040, height: 680 }, 'ar');
  await lightTheme(page);
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'light');
  assert.equal(await page.getAttribute('html', 'dir'), 'rtl');
  await page.screenshot({ path: join(SHOTS, 'offcut-rule-editor-ar-light-1040.png'), fullPage: true });
  await page.close();

  const turkish = await openEditor({ width: 1040, height: 680 }, 'tr');
  const tr = turkish.page;
  await lightTheme(tr);
  await tr.getByRole('button', { name: /^Seri Üretim/ }).click();
  assert.match(await tr.getByTestId('offcut-rule-summary').textContent(), /VE/);
  await tr.screenshot({ path: join(SHOTS, 'offcut-rule-editor-tr-light-1040.png'), fullPage: true });
  // A material's own rule in the stock tree is the compact editor: no simulator.
  await tr.locator('[data-section="stock"]').first().click();
  await tr.getByRole('button', { name: 'Bu Malzemeye Özel' }).click();
  await tr.getByTestId('offcut-rule-editor').waitFor();
  assert.equal(await tr.getByTestId('offcut-rule-simulator').count(), 0);
  await tr.screenshot({ path: join(SHOTS, 'offcut-rule-editor-tr-compact-1040.png'), fullPage: true });
  await tr.evaluate(() => localStorage.setItem('kavopt.locale_pref.v1', 'en'));
  assert.deepEqual([...errors, ...turkish.errors], []);
  await tr.close();
});
