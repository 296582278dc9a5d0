// Dialogs a person reaches from another one: the offcut rules settings from a plan's offcut panel,
// and the language dialog from the disclaimer gate opened by hand. Each must open on top, on the
// right tab, and answer clicks.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { addWall, openProject, plywoodWorkspace as workspace, setBudget } from './projects.mjs';
import { WINDOW_SIZES, useSession } from './session.mjs';
import { openAs } from './workspace.mjs';

const session = useSession('reachable-dialogs', { viewport: WINDOW_SIZES[0] });

test("the offcut panel's rules button opens the settings on the offcut rules", async () => {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-admin');
  await openProject(page, 'Hall');
  await addWall(page, { name: 'Hall wall', width: '3000', height: '2500' });
  await setBudget(page, { seed: '3', ms: 1500 });
  await page.getByRole('button', { name: /Optimize/ }).first().click();
  await page.getByTestId('result-figures').waitFor({ timeout: 30000 });

  await page.getByTestId('result-figures').getByRole('button', { name: /^Offcuts/ }).click();
  const panel = page.getByTestId('offcut-panel');
  await panel.waitFor();
  await panel.getByRole('button', { name: '⚙ Offcut Rules' }).click();
  const dialog = page.getByRole('dialog').filter({ hasText: 'Factory Offcut & Scrap Acceptance Rules' });
  await dialog.waitFor();
  assert.equal(await dialog.getByRole('tab', { name: 'Offcut & Waste Rules' }).getAttribute('aria-selected'), 'true');
  await page.screenshot({ path: join(session.shots, 'offcut-rules-from-panel.png') });
  await page.close();
});

test('the language dialog opened from the gate stands above it and changes the language', async () => {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-admin');
  for (const size of WINDOW_SIZES) {
    await page.setViewportSize(size);
    await page.locator('[data-section="settings"]').first().click();
    await page.getByTestId('settings-reconfirm').click();
    const gate = page.getByTestId('disclaimer-gate');
    await gate.waitFor();
    await gate.getByRole('button', { name: /^🌐/ }).click();
    const languages = page.getByRole('dialog', { name: /^Language & External Packs/ });
    await languages.waitFor();
    await page.screenshot({ path: join(session.shots, `gate-language-${size.width}.png`) });
    // A click on a covered button fails here: the dialog must be the topmost layer.
    await languages.getByRole('button', { name: /Deutsch/ }).click({ timeout: 3000 });
    await page.waitForFunction(() => document.documentElement.lang.startsWith('de'));
    await page.keyboard.press('Escape');
    await page.evaluate(() => localStorage.setItem('kavopt.locale_pref.v1', 'en'));
    await page.reload();
    await page.locator('[data-screen="main"]').waitFor();
  }
  await page.close();
});
