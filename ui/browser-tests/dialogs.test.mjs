// The settings screen and the system dialogs against the real back end: a setting saved into
// "app-settings.json" and back after a reload, the about and logs dialogs, and pictures of them at
// both window sizes, in both themes, in English and Arabic.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { WINDOW_SIZES, picturesInBothThemes, useSession } from './session.mjs';
import { TOUR_SEEN, adminRole, document, openAs, user } from './workspace.mjs';

const session = useSession('dialogs', { viewport: WINDOW_SIZES[0] });
const SIZES = WINDOW_SIZES;
const pictures = (page, name) => picturesInBothThemes(page, session.shots, name);

const admin = user('u-admin', 'role-admin', 'Ayla');
const doc = document({ roles: [adminRole], users: [admin] });

const openSettingsPage = async (page) => {
  await page.locator('[data-section="settings"]').first().click();
  await page.locator('[data-tour="settings-module"]').waitFor();
};

test('a setting saved on the settings page is in app-settings.json and back after a reload', async () => {
  const page = await openAs(session.browser.context, session.korva.address, doc, admin.id, TOUR_SEEN);
  await openSettingsPage(page);
  await page.getByTestId('settings-update-channel').selectOption('beta');
  await page.getByRole('tab', { name: 'Company & Labels' }).click();
  await page.getByTestId('settings-company-name').fill('Velmar Atölye');

  const file = join(session.korva.configDir, 'app-settings.json');
  let stored;
  for (let i = 0; i < 40; i += 1) {
    try {
      stored = JSON.parse(readFileSync(file, 'utf8'));
      if (stored.company.companyName === 'Velmar Atölye') break;
    } catch {
      // Not written yet.
    }
    await page.waitForTimeout(100);
  }
  assert.equal(stored.company.companyName, 'Velmar Atölye');
  assert.equal(stored.updateChannel, 'beta');

  // The file is the durable copy: with the cached copy gone the reload still finds the values.
  await page.evaluate(() => localStorage.removeItem('korva.app_settings.v1'));
  await page.reload();
  await page.locator('[data-screen="main"]').waitFor();
  await openSettingsPage(page);
  assert.equal(await page.getByTestId('settings-update-channel').inputValue(), 'beta');
  await page.getByRole('tab', { name: 'Company & Labels' }).click();
  assert.equal(await page.getByTestId('settings-company-name').inputValue(), 'Velmar Atölye');
  await page.close();
});

test('settings, about and logs dialogs in both sizes, themes and in Arabic', async () => {
  const page = await openAs(session.browser.context, session.korva.address, doc, admin.id, TOUR_SEEN);
  for (const lang of ['en', 'ar']) {
    await page.evaluate((code) => localStorage.setItem('kavopt.locale_pref.v1', code), lang);
    await page.reload();
    await page.locator('[data-screen="main"]').waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dir), lang === 'ar' ? 'rtl' : 'ltr');
    for (const size of SIZES) {
      await page.setViewportSize(size);
      const tag = `${lang}-${size.width}`;
      await openSettingsPage(page);
      await pictures(page, `settings-general-${tag}`);
      // The wide tabs where room is shortest.
      if (size === SIZES[1]) {
        for (const tab of lang === 'en' ? ['company', 'paths'] : ['paths']) {
          await page.locator(`[role="tab"][data-tab="${tab}"]`).click();
          await pictures(page, `settings-${tab}-${tag}`);
        }
        await page.locator('[role="tab"][data-tab="general"]').click();
      }

      await page.getByTestId('settings-open-about').click();
      await page.getByTestId('about-version').waitFor();
      await pictures(page, `about-${tag}`);
      if (size === SIZES[1] && lang === 'en') {
        await page.locator('[role="tab"][data-tab="licenses"]').click();
        await page.frameLocator('iframe').getByRole('heading', { name: 'Third-party notices' }).waitFor();
        await pictures(page, `about-licenses-${tag}`);
      }
      await page.keyboard.press('Escape');
      await page.getByTestId('about-version').waitFor({ state: 'detached' }).catch(() => undefined);

      await page.getByTestId('settings-open-logs').click();
      await page.getByRole('dialog').waitFor();
      await pictures(page, `logs-${tag}`);
      await page.keyboard.press('Escape');
      await page.getByRole('dialog').waitFor({ state: 'detached' });
    }
  }
  await page.evaluate(() => localStorage.removeItem('kavopt.locale_pref.v1'));
  await page.setViewportSize(SIZES[0]);
  await page.close();
});
