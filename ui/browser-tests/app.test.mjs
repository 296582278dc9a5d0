import assert from 'node:assert/strict';
import { join } from 'node:path';
import { test } from 'node:test';
import { recordCalls, useSession } from './session.mjs';
import { adminRole, document, openAs, readVault, role, user } from './workspace.mjs';

const session = useSession('app');
const shots = session.shots;

const workspace = document({
  roles: [adminRole, role('role-keeper', ['warehouse', 'audit'])],
  users: [user('u-admin', 'role-admin', 'Ada Admin'), user('u-keeper', 'role-keeper', 'Kemal Keeper')],
});


async function newProject(page) {
  await page.locator('[data-tour="module-tabbar"]').getByRole('button', { name: '+ New Project' }).click();
  await page.locator('[data-tour="workflow-steps"]').waitFor();
}

test('a fresh station starts on the splash and then the log-in screen', async () => {
  const page = await session.browser.context.newPage();
  const screens = [];
  await page.exposeFunction('noteScreen', (name) => screens.push(name));
  await page.addInitScript(() => {
    new MutationObserver(() => {
      const screen = document.querySelector('[data-screen]')?.getAttribute('data-screen');
      if (screen && screen !== window.__lastScreen) window.noteScreen((window.__lastScreen = screen));
    }).observe(document, { subtree: true, childList: true, attributes: true });
  });
  await page.goto(session.korva.address);
  await page.locator('[data-screen="login"]').waitFor();
  assert.deepEqual(screens.filter((s, i) => s !== screens[i - 1]), ['splash', 'login']);
  await page.screenshot({ path: join(shots, 'first-start.png') });
  await page.close();
});

test('typing a project name saves one new job 600 ms later, and the vault file holds it', async () => {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-admin');
  await newProject(page);
  await page.getByRole('button', { name: /Untitled Project/ }).last().click();
  await page.locator('#active-tab-project-name').pressSequentially('Hall floor', { delay: 40 });
  await page.getByText('Auto-saved').waitFor({ timeout: 3000 });
  // The record change reaches the vault 350 ms after the job record was built.
  await page.waitForTimeout(900);
  let vault = readVault(session.korva.dataDir);
  assert.deepEqual(
    vault.jobs_table.map((job) => job.name),
    ['Hall floor'],
  );
  assert.equal(vault.audit_log_table.filter((entry) => entry.action === 'PROJECT_CREATED').length, 1);
  const created = vault.audit_log_table.find((entry) => entry.action === 'PROJECT_CREATED');
  assert.equal(created.target_name, 'Hall floor');
  assert.equal(created.user_name, 'Ada Admin');

  // A later edit updates the same record and writes no second entry.
  await page.locator('#active-tab-project-name').pressSequentially(' east');
  await page.getByText('Auto-saved').waitFor();
  await page.waitForTimeout(900);
  vault = readVault(session.korva.dataDir);
  assert.deepEqual(vault.jobs_table.map((job) => job.name), ['Hall floor east']);
  assert.equal(vault.audit_log_table.filter((entry) => entry.action === 'PROJECT_CREATED').length, 1);
  await page.screenshot({ path: join(shots, 'saved-project.png') });
  await page.close();
});

test('closing the active middle one of three tabs activates its right neighbour', async () => {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-admin');
  for (let i = 0; i < 3; i++) await newProject(page);
  const strip = page.locator('[data-tour="module-tabbar"]');
  // The home tab comes first; name the three project tabs so that each can be told apart.
  assert.equal(await strip.getByRole('tab').count(), 4);
  for (const [index, name] of ['First', 'Middle', 'Last'].entries()) {
    await strip.getByRole('tab').nth(index + 1).click();
    await page.locator('[data-popover="identity"] > button').click();
    await page.locator('#active-tab-project-name').fill(name);
    await page.keyboard.press('Escape');
  }
  await strip.getByRole('tab', { name: 'Middle' }).click();
  await strip.getByRole('tab', { name: 'Middle' }).locator('xpath=following-sibling::button[1]').click();
  assert.equal(await strip.getByRole('tab', { name: 'Last' }).getAttribute('aria-selected'), 'true');
  assert.equal(await strip.getByRole('tab', { name: 'Middle' }).count(), 0);
  await page.close();
});

test('the project tab bar reorders by dragging and closes on a middle click', async () => {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-admin');
  for (let i = 0; i < 3; i++) await newProject(page);
  const strip = page.locator('[data-tour="module-tabbar"]');
  for (const [index, name] of ['P1', 'P2', 'P3'].entries()) {
    await strip.getByRole('tab').nth(index + 1).click();
    await page.locator('[data-popover="identity"] > button').click();
    await page.locator('#active-tab-project-name').fill(name);
    await page.keyboard.press('Escape');
  }
  // The project tabs behind the pinned home tab, which always stays first.
  const order = async () => {
    const names = (await strip.getByRole('tab').allTextContents()).map((text) => text.replace(/[•\s]+$/, '').trim());
    assert.match(names[0], /^🏠/);
    return names.slice(1);
  };
  const tab = (name) => strip.locator('[data-tab-id]').filter({ has: page.getByRole('tab', { name }) });
  const home = strip.locator('[data-tab-id]').first();
  assert.deepEqual(await order(), ['P1', 'P2', 'P3']);
  await tab('P3').dragTo(tab('P1'));
  assert.deepEqual(await order(), ['P3', 'P1', 'P2']);
  // The pinned home tab neither moves nor takes a tab in front of it.
  await tab('P3').dragTo(home);
  assert.deepEqual(await order(), ['P3', 'P1', 'P2']);
  await tab('P1').click({ button: 'middle' });
  assert.deepEqual(await order(), ['P3', 'P2']);
  await home.click({ button: 'middle' });
  assert.deepEqual(await order(), ['P3', 'P2']);
  await tab('P2').getByRole('button', { name: 'Close tab' }).click();
  assert.deepEqual(await order(), ['P3']);
  await page.screenshot({ path: join(shots, 'project-tabs-reordered.png') });
  await page.close();
});

test('Ctrl+S saves the active project at once and does nothing on the projects home', async () => {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-admin');
  const saves = recordCalls(page, 'save_workspace_vault');
  await page.keyboard.press('Control+s');
  await page.waitForTimeout(800);
  assert.equal(saves.length, 0);

  await newProject(page);
  await page.keyboard.press('Control+s');
  await page.getByRole('button', { name: /Saved/ }).waitFor();
  // The manual save stands for the automatic one that its record change would start.
  await page.waitForTimeout(700);
  assert.equal(saves.length, 1);
  await page.close();
});

test('a role granting only the warehouse and the activity log shows exactly Stock and Users & Roles', async () => {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-keeper');
  const rail = page.getByRole('navigation', { name: 'Workspace Screens' });
  const items = await rail.getByRole('button').allTextContents();
  assert.deepEqual(items.map((text) => text.replace(/\d.*$/, '').trim()), ['Stock', 'Users & Roles']);
  // The warehouse keeper starts in the stock section, on the queue, the one pinned stock tab.
  assert.equal(await rail.getByRole('button', { name: /Stock/ }).getAttribute('aria-current'), 'page');
  await page.locator('[data-tour="warehouse-queue"]').waitFor();
  await page.screenshot({ path: join(shots, 'warehouse-keeper.png') });
  await page.close();
});
