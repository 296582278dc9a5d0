// Every text and control of the main screens reaches WCAG AA contrast in both themes, measured on
// the screenshots' pixels (contrast.mjs): the project list, a project being set up, its plan, the
// stock, users and roles, and the sign-in screen.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { contrastOf } from './contrast.mjs';
import { addWall, openProject, plywoodWorkspace, setBudget } from './projects.mjs';
import { useSession } from './session.mjs';
import { openAs, TOUR_SEEN } from './workspace.mjs';

const SCALE = 2;
const session = useSession('contrast', { deviceScaleFactor: SCALE, viewport: { width: 1280, height: 840 } });

// Both themes through the switch in the module tab bar; `label-light.png` and `label-dark.png`.
async function inBothThemes(page, label, faults, judged = {}) {
  for (const [index, theme] of [[0, 'light'], [1, 'dark']]) {
    await page.evaluate((i) => document.querySelectorAll('[role="group"][aria-label*=" / "] button')[i].click(), index);
    await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
    await page.waitForTimeout(250);
    await page.screenshot({ path: join(session.shots, `${label}-${theme}.png`) });
    const { faults: found, measured } = await contrastOf(page, `${label} ${theme}`, SCALE);
    faults.push(...found);
    for (const m of measured) (judged[`${m.text} ${theme}`] ??= []).push(m.ratio);
  }
}

const open = () => openAs(session.browser.context, session.korva.address, plywoodWorkspace, 'u-admin', TOUR_SEEN);

test('the main screens reach AA contrast in both themes, on their pixels', async () => {
  const faults = [];
  const page = await open();
  await page.setViewportSize({ width: 1280, height: 840 });
  await inBothThemes(page, 'projects', faults);

  await openProject(page, 'Hall panels');
  await addWall(page, { name: 'Hall', width: '1800', height: '1100', quantity: '3' });
  await page.getByTestId('quick-add').getByLabel('Area / Room name').fill('Kitchen');
  const setup = {};
  await inBothThemes(page, 'setup', faults, setup);
  // The quick-add button the dark theme once showed at 1.92:1 is among the texts judged.
  assert.ok(setup['+ Add dark'] && setup['+ Add light'], Object.keys(setup).join(' | '));

  await setBudget(page, { seed: '3', ms: 800 });
  await page.getByRole('button', { name: /Optimize/ }).first().click();
  await page.getByTestId('result-figures').waitFor({ timeout: 60000 });
  await inBothThemes(page, 'plan', faults);

  await page.locator('[data-section="stock"]').click();
  await page.getByTestId('material-editor').or(page.locator('[data-section="stock"][aria-current]')).first().waitFor();
  await inBothThemes(page, 'stock', faults);

  await page.locator('[data-section="users"]').click();
  await page.getByText('Administrator').first().waitFor();
  const users = {};
  await inBothThemes(page, 'users', faults, users);
  // So is the administrator role's star, once 2.67:1 in the light theme.
  assert.ok(users['★ light'] && users['★ dark'], Object.keys(users).join(' | '));
  await page.close();

  // Signed out: the sign-in screen.
  const signIn = await open();
  await signIn.evaluate(() => sessionStorage.removeItem('korva.active_user_id.v1'));
  await signIn.reload();
  await signIn.locator('[data-screen="login"]').waitFor();
  for (const [theme, label] of [['light', 'sign-in-light'], ['dark', 'sign-in-dark']]) {
    await signIn.evaluate((t) => localStorage.setItem('korva.theme.v1', t), theme);
    await signIn.reload();
    await signIn.locator('[data-screen="login"]').waitFor();
    await signIn.waitForTimeout(250);
    await signIn.screenshot({ path: join(session.shots, `${label}.png`) });
    faults.push(...(await contrastOf(signIn, label.replace('-', ' '), SCALE)).faults);
  }
  await signIn.close();
  assert.deepEqual(faults, []);
});
