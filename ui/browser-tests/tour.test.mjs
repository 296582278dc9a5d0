// The guided tour on a fresh station: it opens by itself after the first sign-in, walks its
// sixteen steps over the real screens (titles and spotlit anchors), does not come back after a
// reload, and follows the reading direction in Arabic.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { WINDOW_SIZES, picturesInBothThemes, useSession } from './session.mjs';
import { adminRole, document, openAs, user } from './workspace.mjs';

const session = useSession('tour', { viewport: WINDOW_SIZES[0] });
const SIZES = WINDOW_SIZES;
const pictures = (page, name) => picturesInBothThemes(page, session.shots, name);

const admin = user('u-admin', 'role-admin', 'Ayla');
const doc = document({ roles: [adminRole], users: [admin] });

// Title and spotlit anchor of every step, as an administrator who may see all sixteen, on a
// station with no projects: the steps about a project screen have nothing to point at.
const TOUR = [
  ['tabs', 'Multi-Tab Workspace & Projects List', ['module-tabbar']],
  ['workflow', 'Clean 3-Step Engineering Workflow', ['workflow-steps', 'module-tabbar']],
  ['solver', 'Stock Plates, Grain Lock & Free CNC vs. Guillotine', ['']],
  ['areas', 'Target Areas, Cutout Voids & Joist / Batten Axes', ['']],
  ['survey', '📐 Out-of-Square (Skewed) Room Survey Wizard', ['']],
  ['sheet', 'Live Cutting Layout & Saw Sequence Simulation', ['']],
  ['assembly', 'On-Site Assembly Map & 1-to-1 Mounting Codes', ['']],
  ['parts', '📑 Full Part List & 1-Click Diagram Cross-Jump', ['']],
  ['stock', '📦 Stock Catalog & Reusable Offcut Inventory', ['stock-inventory']],
  ['warehouse', '📋 Live Warehouse Dispatch & Offcut Return Queue', ['warehouse-queue']],
  ['customers', '🏢 Customers & Project Order History', ['customers-module']],
  ['users', '🛡️ Users, Workshop Roles & PIN Access Matrix', ['users-roles-module']],
  ['audit', '📜 Workshop Audit Log & Station Traceability', ['audit-log-module']],
  ['settings', '⚙️ Settings, Company Header, Offcut Rules & Theme', ['settings-module']],
  ['sync', '🔄 100% Offline Local Network Sync & Station Vault', ['nav-sync-status']],
  ['outputs', 'Workshop & Site Outputs, Barcodes & Offline Sync', ['outputs-menu', 'nav-rail']],
];

// The step on screen once its spotlight has found one of the given anchors (or none, given '').
async function tourStep(page, id, anchors) {
  const layer = page.getByTestId('guided-tour');
  await layer.waitFor();
  await page
    .waitForFunction(
      ([step, names]) => {
        const el = document.querySelector('[data-testid="guided-tour"]');
        return el?.dataset.step === step && names.includes(el.dataset.anchor ?? '');
      },
      [id, anchors],
      { timeout: 5000 },
    )
    .catch(() => undefined);
  return {
    id: await layer.getAttribute('data-step'),
    title: await page.getByTestId('tour-title').innerText(),
    anchor: await layer.getAttribute('data-anchor'),
  };
}

test('the tour opens once per station after sign-in, with its steps and their anchors', async () => {
  // This file's browser has a fresh profile: the station has never shown the tour.
  const page = await openAs(session.browser.context, session.korva.address, doc, admin.id, {});
  await page.getByTestId('guided-tour').waitFor();
  assert.equal(await page.evaluate(() => localStorage.getItem('korva.desktop_tour_seen.v1')), '1');
  for (const [index, [id, title, anchors]] of TOUR.entries()) {
    const seen = await tourStep(page, id, anchors);
    assert.equal(seen.id, id);
    assert.equal(seen.title, title);
    assert.ok(anchors.includes(seen.anchor), `${id}: anchor ${seen.anchor}`);
    // A step with nothing to point at says what it needs instead of making a project.
    assert.equal(await page.getByTestId('tour-needs-project').count(), seen.anchor === '' ? 1 : 0, `${id}: the note that a project is needed`);
    assert.equal(await page.locator('[data-tour="module-tabbar"] [data-tab-id] button:not([role="tab"])').count(), 0, `${id}: no tab was opened`);
    if (index === 0 || id === 'sync' || id === 'settings' || id === 'solver') {
      await page.waitForTimeout(250);
      await pictures(page, `tour-${id}-en-1280`);
    }
    if (index < TOUR.length - 1) await page.getByTestId('tour-next').click();
  }
  assert.equal(await page.getByTestId('tour-next').innerText(), 'Start Exploring');
  await page.getByTestId('tour-next').click();
  await page.getByTestId('guided-tour').waitFor({ state: 'detached' });

  // Not again after a reload; in Arabic the right arrow goes back.
  await page.evaluate(() => localStorage.setItem('kavopt.locale_pref.v1', 'ar'));
  await page.setViewportSize(SIZES[1]);
  await page.reload();
  await page.locator('[data-screen="main"]').waitFor();
  await page.waitForTimeout(1200);
  assert.equal(await page.getByTestId('guided-tour').count(), 0, 'the tour does not start a second time');
  await page.getByTestId('sidebar-tour-button').click();
  assert.equal((await tourStep(page, 'tabs', TOUR[0][2])).id, 'tabs');
  await page.keyboard.press('ArrowLeft');
  assert.equal((await tourStep(page, 'workflow', TOUR[1][2])).id, 'workflow');
  await pictures(page, 'tour-workflow-ar-1040');
  await page.keyboard.press('ArrowRight');
  assert.equal((await tourStep(page, 'tabs', TOUR[0][2])).id, 'tabs');
  await page.keyboard.press('Escape');
  await page.getByTestId('guided-tour').waitFor({ state: 'detached' });
  await page.close();
});

