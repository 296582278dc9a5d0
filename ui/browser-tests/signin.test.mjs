// A fresh station taken to a signed-in administrator: the superadmin entry (the allowing check of
// a test build), the first administrator, the sign-in, the disclaimer gate, wrong PINs and their
// lock-out, and the activity log with its CSV read back by Python's csv.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva } from './korva.mjs';
import { openAs, readVault } from './workspace.mjs';

let korva;
let browser;
const shots = join(process.env.KORVA_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'korva-screenshots'), 'signin');

before(async () => {
  mkdirSync(shots, { recursive: true });
  process.env.KORVA_SUPERADMIN_CHECK = 'allow-for-tests';
  korva = await startKorva();
  delete process.env.KORVA_SUPERADMIN_CHECK;
  browser = await startBrowser({ viewport: { width: 1280, height: 840 }, acceptDownloads: true });
});

after(async () => {
  await browser?.stop();
  await korva?.stop();
});

// Light, dark and Arabic pictures of what the page shows now.
async function looks(page, name) {
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
  await page.screenshot({ path: join(shots, `${name}-light.png`) });
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
  await page.screenshot({ path: join(shots, `${name}-dark.png`) });
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', 'light'));
}

async function typePin(page, pin) {
  await page.getByTestId('pin-input').fill(pin);
  await page.getByTestId('pin-input').press('Enter');
}

test('first start: superadmin, the first administrator, sign-in and the disclaimer gate', async () => {
  const page = await browser.context.newPage();
  await page.goto(korva.address);
  await page.locator('[data-screen="login"]').waitFor();
  assert.equal(await page.getByTestId('superadmin-entry').getAttribute('aria-pressed'), 'true');
  await page.getByTestId('first-run-notice').waitFor();
  await page.getByTestId('superadmin-verify').waitFor();
  await page.waitForFunction(() => !document.querySelector('[data-testid="superadmin-verify"]').disabled);
  await looks(page, 'login-empty');

  await page.getByTestId('superadmin-verify').click();
  await page.locator('[data-screen="systemPage"]').waitFor();
  await looks(page, 'system-page');
  await page.getByTestId('admin-name').fill('Ayla');
  await page.getByTestId('admin-pin').fill('12ab34');
  assert.equal(await page.getByTestId('admin-pin').inputValue(), '1234');
  await page.getByTestId('admin-pin-again').fill('1235');
  await page.getByTestId('create-admin').click();
  assert.equal(await page.getByTestId('create-admin-message').innerText(), 'PIN entries do not match.');
  await page.getByTestId('admin-pin-again').fill('1234');
  await page.getByTestId('create-admin').click();
  assert.match(await page.getByTestId('create-admin-message').innerText(), /Admin account "Ayla" created/);
  await page.getByTestId('admin-recovery').waitFor();
  await page.screenshot({ path: join(shots, 'system-page-created.png') });

  await page.getByTestId('exit-to-login').click();
  await page.locator('[data-screen="login"]').waitFor();
  await page.locator('[data-user-id]', { hasText: 'Ayla' }).waitFor();
  await looks(page, 'login-user');
  await typePin(page, '1234');
  await page.locator('[data-screen="main"]').waitFor();

  const gate = page.getByTestId('disclaimer-gate');
  await gate.waitFor();
  assert.equal(
    await page.locator('#disclaimer-modal-title').innerText(),
    '⚠️ Mandatory Liability Disclaimer & Manufacturing Verification',
  );
  const accept = page.getByTestId('gate-accept');
  assert.equal(await accept.isDisabled(), true);
  assert.match(await accept.innerText(), /Please Read Highlighted Clauses \([123]s\)/);
  await page.keyboard.press('Escape');
  // The key has had its turn once two frames are drawn; the mandatory gate is still there.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  assert.equal(await gate.isVisible(), true);
  await page.getByTestId('pledge-spotlight').check();
  await page.getByTestId('pledge-general').check();
  await looks(page, 'gate');
  await page.waitForFunction(() => !document.querySelector('[data-testid="gate-accept"]').disabled, null, { timeout: 6000 });
  await page.getByTestId('pledge-general').uncheck();
  assert.equal(await accept.isDisabled(), true);
  await page.getByTestId('pledge-general').check();
  await accept.click();
  await gate.waitFor({ state: 'detached' });

  // The entry reaches the vault file with the next save.
  let accepted;
  for (let i = 0; i < 40 && !accepted; i += 1) {
    await page.waitForTimeout(250);
    accepted = readVault(korva.dataDir).audit_log_table.find((e) => e.action === 'DISCLAIMER_ACCEPTED');
  }
  assert.ok(accepted, 'DISCLAIMER_ACCEPTED in the vault');
  assert.match(accepted.summary, /^Liability Disclaimer v1\.0 accepted \(Spotlight: Clauses #[1-7], #[1-7]\)$/);
  assert.equal(accepted.target_type, 'LEGAL');
  assert.equal(accepted.user_name, 'Ayla');
  await page.close();
});

test('wrong PINs: the text, three digits cannot be sent, and the sixth is locked out', async () => {
  const page = await browser.context.newPage();
  await page.goto(korva.address);
  await page.locator('[data-screen="login"]').waitFor();
  await page.getByTestId('pin-input').fill('123');
  assert.equal(await page.getByTestId('pin-submit').isDisabled(), true);
  await page.getByTestId('pin-input').press('Enter');
  assert.equal(await page.locator('[data-screen="login"]').count(), 1);

  await typePin(page, '9999');
  assert.equal(await page.getByTestId('pin-error').innerText(), 'Incorrect PIN. Please try again.');
  await page.screenshot({ path: join(shots, 'login-wrong-pin.png') });
  for (let i = 0; i < 4; i += 1) await typePin(page, '9999');
  await page.getByTestId('pin-locked').waitFor();
  assert.match(await page.getByTestId('pin-locked').innerText(), /0:(30|29|28)/);
  // A locked entry takes no digits, from the field or the keyboard.
  assert.notEqual(await page.getByTestId('pin-input').getAttribute('readonly'), null);
  await page.getByTestId('pin-input').focus();
  await page.keyboard.type('1234');
  assert.equal(await page.getByTestId('pin-input').inputValue(), '');
  assert.equal(await page.getByTestId('pin-submit').isDisabled(), true);
  await page.keyboard.press('Enter');
  await page.waitForTimeout(200);
  assert.equal(await page.locator('[data-screen="login"]').count(), 1, 'the right PIN waits for the lock too');
  await page.screenshot({ path: join(shots, 'login-locked.png') });
  // The count survives a reload of the page.
  await page.reload();
  await page.getByTestId('pin-locked').waitFor();
  await page.close();
});

test('the activity log of 500 entries shows 300 rows and exports all 500 as CSV', async () => {
  const stored = readVault(korva.dataDir);
  const ayla = stored.users_table.find((u) => u.name === 'Ayla');
  const audit = Array.from({ length: 500 }, (_, i) => ({
    id: `aud-${i}`,
    timestamp_ms: Date.parse('2026-03-01T08:00:00.000Z') - i * 1000,
    user_id: ayla.id,
    user_name: 'Ayla',
    role_name: 'Administrator',
    machine_label: 'Saw-PC',
    action: 'USER_UPDATED',
    target_type: 'USER',
    target_id: ayla.id,
    target_name: i === 0 ? null : 'Ayla',
    summary: i === 1 ? 'a "b", c' : i === 2 ? 'one\ntwo' : i === 3 ? '=1+1' : `edit ${i}`,
  }));
  const doc = { ...stored, meta: { ...stored.meta, revision: stored.meta.revision + 1 }, audit_log_table: audit };
  const page = await openAs(browser.context, korva.address, doc, ayla.id);
  await page.locator('[data-section="users"]').first().click();
  await page.locator('[data-tab-id="audit"]').first().click();
  await page.getByTestId('audit-table').waitFor();
  const count = await page.getByTestId('audit-count').innerText();
  const [shown, total] = count.split(' / ').map(Number);
  // Entries written since the load (none expected) would come on top of the 500.
  assert.equal(shown, total);
  assert.ok(total >= 500 && total <= 502, count);
  // 300 rows are shown; only those near the view are drawn, the last at the end of its box.
  assert.equal(await page.getByTestId('audit-table').getAttribute('aria-rowcount'), '301');
  assert.ok((await page.getByTestId('audit-row').count()) < 300);
  await page.getByTestId('audit-rows').evaluate((box) => (box.scrollTop = box.scrollHeight));
  await page.locator('[data-testid="audit-row"][aria-rowindex="301"]').waitFor();
  await page.screenshot({ path: join(shots, 'audit-end.png') });
  await page.getByTestId('audit-rows').evaluate((box) => (box.scrollTop = 0));
  await page.getByTestId('audit-action').selectOption('USER_UPDATED');
  assert.equal(await page.getByTestId('audit-count').innerText(), `500 / ${total}`);
  await page.screenshot({ path: join(shots, 'audit.png') });

  const [download] = await Promise.all([page.waitForEvent('download'), page.getByTestId('audit-export').click()]);
  assert.match(download.suggestedFilename(), /^korva-audit-\d{4}-\d{2}-\d{2}\.csv$/);
  const text = readFileSync(await download.path(), 'utf8');
  assert.equal(text.split('\n').length, 501 + 1, 'one physical line more for the field holding a line feed');
  const rows = JSON.parse(
    execFileSync('python3', ['-c', 'import csv,io,json,sys; print(json.dumps(list(csv.reader(io.StringIO(sys.stdin.read(), newline="")))))'], {
      input: text,
    }).toString(),
  );
  assert.equal(rows.length, 501);
  assert.deepEqual(rows[0], ['Time', 'User', 'Role', 'Station', 'Action', 'TargetType', 'TargetName', 'Summary']);
  assert.deepEqual(rows[1].slice(5), ['USER', '', 'edit 0']);
  assert.equal(rows[2][7], 'a "b", c');
  assert.equal(rows[3][7], 'one\ntwo');
  assert.equal(rows[4][7], "'=1+1");

  // Roles: a new role is numbered after the count, a clone of the administrator is ordinary.
  await page.locator('[data-tab-id="roles"]').first().click();
  await page.getByTestId('roles-tab').waitFor();
  const roleCount = await page.locator('[data-testid="roles-tab"] aside li').count();
  await page.getByTestId('new-role').click();
  assert.equal(await page.getByTestId('role-name').inputValue(), `New Role ${roleCount + 1}`);
  await page.locator('[data-testid="roles-tab"] aside li button', { hasText: 'Administrator' }).first().click();
  await page.getByTestId('clone-role').click();
  assert.equal(await page.getByTestId('role-name').inputValue(), 'Administrator (Copy)');
  assert.equal(await page.locator('[data-entry="actions:admin.system"]').isDisabled(), false);
  await page.getByTestId('role-name').fill('Office lead');
  await page.getByTestId('role-name').press('Enter');
  await page.locator('[data-testid="roles-tab"] aside li', { hasText: 'Office lead' }).waitFor();
  await page.screenshot({ path: join(shots, 'roles.png') });

  // Users: the only active administrator keeps its role and its account, and has no delete.
  await page.locator('[data-tab-id="users"]').first().click();
  await page.getByTestId('users-tab').waitFor();
  await page.locator('[data-testid="users-tab"] aside li button', { hasText: 'Ayla' }).click();
  assert.equal(await page.getByTestId('user-role').isDisabled(), true);
  assert.equal(await page.getByTestId('user-active').isDisabled(), true);
  assert.equal(await page.getByTestId('arm-delete').count(), 0);
  await page.getByTestId('new-user').click();
  assert.match(await page.getByTestId('user-name').inputValue(), /^New User \d+$/);
  await page.getByTestId('user-pin').fill('12a');
  assert.equal(await page.getByTestId('user-pin').inputValue(), '12');
  assert.equal(await page.getByTestId('user-pin-save').isDisabled(), true);
  await page.screenshot({ path: join(shots, 'users.png') });
  await page.setViewportSize({ width: 1040, height: 680 });
  await page.screenshot({ path: join(shots, 'users-1040.png') });
  await page.close();
});

test('in Arabic: the log-in, the console and the gate of a second administrator', async () => {
  const page = await browser.context.newPage();
  await page.goto(korva.address);
  await page.evaluate(() => localStorage.setItem('kavopt.locale_pref.v1', 'ar'));
  await page.reload();
  await page.locator('[data-screen="login"]').waitFor();
  assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
  await page.getByTestId('superadmin-entry').click();
  await page.waitForFunction(() => !document.querySelector('[data-testid="superadmin-verify"]').disabled);
  await looks(page, 'login-ar');
  await page.getByTestId('superadmin-verify').click();
  await page.locator('[data-screen="systemPage"]').waitFor();
  await page.getByTestId('admin-name').fill('Bora');
  await page.getByTestId('admin-pin').fill('5678');
  await page.getByTestId('admin-pin-again').fill('5678');
  await page.getByTestId('create-admin').click();
  await page.locator('[data-testid="admin-recovery"] li', { hasText: 'Bora' }).waitFor();
  await looks(page, 'system-page-ar');
  await page.getByTestId('exit-to-login').click();
  await page.locator('[data-user-id]', { hasText: 'Bora' }).click();
  await typePin(page, '5678');
  await page.getByTestId('disclaimer-gate').waitFor();
  await looks(page, 'gate-ar');
  await page.evaluate(() => localStorage.setItem('kavopt.locale_pref.v1', 'en'));
  await page.close();
});
