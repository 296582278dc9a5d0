// Two stations on one shared vault file through the real page: the saw station makes quick edits
// while another holder keeps the share's lock, and the office's customer, already saved, must
// still be in the file when the saw's saves are through; a customer one station deletes stays
// deleted when the other, not polled yet, saves an edit of another customer; a user one station
// deactivates stays inactive when the other, not polled yet, renames it.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva, until } from './korva.mjs';
import { adminRole, document, openAs, readVaultFile, user } from './workspace.mjs';

const shots = join(process.env.KORVA_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'korva-screenshots'), 'shared-file');
const ROUNDS = 4;
const LOCK_HELD_MS = 2500;

let office;
let saw;
// One browser per station, each page the front page of its own window: a page behind another
// would have its timers slowed, and so its saves.
let browsers = [];
let share;

before(async () => {
  mkdirSync(shots, { recursive: true });
  share = mkdtempSync(join(tmpdir(), 'korva-share-'));
  [office, saw] = await Promise.all([startKorva(), startKorva()]);
  browsers = await Promise.all([startBrowser(), startBrowser()]);
});

after(async () => {
  await Promise.all(browsers.map((browser) => browser.stop()));
  await Promise.all([office?.stop(), saw?.stop()]);
  if (share) rmSync(share, { recursive: true, force: true });
});

const workspace = document({ roles: [adminRole], users: [user('u-admin', 'role-admin', 'Ada Admin')] });


const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function linkSharedFile(page, file) {
  await page.locator('[data-tour="nav-sync-status"]').click();
  await page.getByTestId('storage-dialog').waitFor();
  await page.getByTestId('storage-shared-path').fill(file);
  await page.getByTestId('storage-link').click();
  await page.getByTestId('storage-message').getByText('Shared folder / USB .kavdb linked and synchronized.').waitFor();
  await page.getByRole('button', { name: 'Close', exact: true }).click();
  await page.locator('[data-section="customers"]').click();
}

// Adding opens the new customer's tab; the list is on the module's home tab.
async function addCustomer(page, name) {
  await page.locator('[data-tab-id="home"]').getByRole('tab').click();
  await page.getByRole('button', { name: '+ New Customer' }).click();
  await page.getByLabel('Customer / Company Name').fill(name);
  await page.getByRole('button', { name: '+ Add', exact: true }).click();
}

// Another holder of the share's lock, the way a station keeps it while it writes.
function holdShareLock(lockFile, ms) {
  const child = spawn('flock', ['--exclusive', lockFile, '-c', `echo held; sleep ${ms / 1000}`], { stdio: ['ignore', 'pipe', 'inherit'] });
  const held = new Promise((resolve, reject) => {
    child.stdout.once('data', resolve);
    child.once('exit', (code) => reject(new Error(`flock ended with ${code} before holding the lock`)));
  });
  const released = new Promise((resolve) => child.once('exit', resolve));
  return { held, released };
}

const customerNames = (file) => readVaultFile(file).customers_table.map((c) => c.name);

test('quick edits of one station while the share is locked keep the other station\'s saved customer', async () => {
  const file = join(share, 'workshop-shared.kavdb');
  const lockFile = join(share, '.workshop-shared.kavdb.lock');
  const a = await openAs(browsers[0].context, saw.address, workspace, 'u-admin');
  const b = await openAs(browsers[1].context, office.address, workspace, 'u-admin');
  try {
    await linkSharedFile(a, file);
    await linkSharedFile(b, file);
    const saved = [];
    for (let round = 1; round <= ROUNDS; round += 1) {
      // The office saves a customer; it is in the file, so its save was answered.
      const theirs = `Office Customer ${round}`;
      await addCustomer(b, theirs);
      await until(() => customerNames(file).includes(theirs), `${theirs} in the shared file`);
      saved.push(theirs);

      // At once, before the saw has polled: the share is locked and the saw edits twice, the second
      // edit after its first save has been sent.
      const lock = holdShareLock(lockFile, LOCK_HELD_MS);
      await lock.held;
      const mine = [`Saw Customer ${round}a`, `Saw Customer ${round}b`];
      await addCustomer(a, mine[0]);
      await pause(700);
      await addCustomer(a, mine[1]);
      saved.push(...mine);
      await lock.released;

      await until(() => mine.every((name) => customerNames(file).includes(name)), `the saw's customers of round ${round}`);
      // Time for a save that must be merged again to reach the file.
      await pause(1500);
      const names = customerNames(file);
      for (const name of saved) assert.ok(names.includes(name), `${name} was saved and must still be in the file (round ${round}): ${names.join(', ')}`);
    }

    // Both stations end up showing every customer.
    for (const page of [a, b]) {
      await page.locator('[data-tab-id="home"]').getByRole('tab').click();
      for (const name of saved) await page.getByText(name, { exact: true }).first().waitFor({ timeout: 15000 });
    }
    await a.screenshot({ path: join(shots, 'saw-station-customers.png') });
    await b.screenshot({ path: join(shots, 'office-station-customers.png') });
  } finally {
    await a.close();
    await b.close();
  }
});

const customer = (id, name) => ({
  id,
  name,
  phone: null,
  email: null,
  address: null,
  note: null,
  created_at: '2026-01-01T00:00:00.000Z',
  updated_at: '2026-01-01T00:00:00.000Z',
});

const customerCards = (page, name) => page.getByTestId('customer-card').filter({ hasText: name });

async function showCustomerList(page) {
  await page.locator('[data-section="customers"]').click();
  await page.locator('[data-tab-id="home"]').getByRole('tab').click();
}

async function openCustomer(page, name) {
  await showCustomerList(page);
  await customerCards(page, name).click();
}

// A station whose polls get no answer: it goes on working from the document it has.
async function holdPolls(page) {
  const polls = (route) => (/^\{"cmd":"check_vault_sync"/.test(route.request().postData() ?? '') ? route.abort() : route.fallback());
  await page.route('**/ipc/invoke', polls);
  return () => page.unroute('**/ipc/invoke', polls);
}

test('a customer deleted at one station stays deleted when the other station saves an edit of another', async () => {
  // Stations of their own: the others are linked to the first test's share, where a seed would be merged.
  const stations = await Promise.all([startKorva(), startKorva()]);
  const file = join(share, 'workshop-deletions.kavdb');
  const seeded = { ...workspace, customers_table: [customer('c-gone', 'Gone Joinery'), customer('c-kept', 'Kept Cabinets')] };
  const a = await openAs(browsers[0].context, stations[0].address, seeded, 'u-admin');
  const b = await openAs(browsers[1].context, stations[1].address, seeded, 'u-admin');
  try {
    await linkSharedFile(a, file);
    await until(() => ['Gone Joinery', 'Kept Cabinets'].every((name) => customerNames(file).includes(name)), 'both customers in the shared file');
    await linkSharedFile(b, file);
    // The office does not see the saw's deletion before its own save.
    const releasePolls = await holdPolls(b);
    await openCustomer(b, 'Kept Cabinets');
    await openCustomer(a, 'Gone Joinery');
    await a.getByRole('button', { name: 'Delete Customer' }).click();
    await a.getByRole('button', { name: 'Confirm', exact: true }).click();
    await until(() => !customerNames(file).includes('Gone Joinery'), 'the deletion in the shared file');
    await b.getByLabel('Notes').fill('Deliver after 10:00');
    await b.getByLabel('Notes').press('Enter');
    const note = () => readVaultFile(file).customers_table.find((c) => c.id === 'c-kept')?.note;
    await until(() => note() === 'Deliver after 10:00', "the office's note in the shared file");
    assert.deepEqual(customerNames(file), ['Kept Cabinets']);
    await releasePolls();
    // Each window polls and takes the file's document.
    for (const [page, shot] of [[a, 'deletion-saw-station.png'], [b, 'deletion-office-station.png']]) {
      await openCustomer(page, 'Kept Cabinets');
      await until(async () => (await page.getByLabel('Notes').inputValue()) === 'Deliver after 10:00', "the office's note in the window");
      await showCustomerList(page);
      await customerCards(page, 'Kept Cabinets').waitFor();
      await until(async () => (await customerCards(page, 'Gone Joinery').count()) === 0, 'the deleted customer gone from the window');
      await page.screenshot({ path: join(shots, shot) });
    }
    assert.deepEqual(customerNames(file), ['Kept Cabinets']);
  } finally {
    await a.close();
    await b.close();
    await Promise.all(stations.map((station) => station.stop()));
  }
});

// A draft job as both stations hold it before either renames it.
function draftJob(name) {
  const at = '2026-01-01T00:00:00.000Z';
  const record = {
    id: 'job-kitchen', name, createdAt: at, updatedAt: at, status: 'DRAFT', statusHistory: [], customerId: null, customerName: null,
    materialId: null, materialName: null, selectedPlateIds: [], sheet: null, extraSheets: [],
    areas: [{ id: 'area-1', name: 'Wall', quantity: 1, width: 3000, height: 2400, min_piece_width: 100, allow_l_shapes: false, voids: [] }],
    cuttingMode: 'GUILLOTINE', balance: 25, stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT', courseAlignment: 'NONE', useOffcuts: false, maxTimeMs: 1000, seedInput: '',
    availableOffcutsSnapshot: [], stockSync: null, result: null,
  };
  return { id: record.id, name, created_at: at, material_id: null, material_name: null, cutting_mode: 'GUILLOTINE', total_sheets: 0, used_offcuts_count: 0,
    waste_percent: 0, record_json: JSON.stringify(record), status: 'DRAFT', customer_id: null, customer_name: null, updated_at: at };
}

test('a job renamed at both stations: the open tab of the first takes the later name and says so', async () => {
  const stations = await Promise.all([startKorva(), startKorva()]);
  const file = join(share, 'workshop-renames.kavdb');
  const seeded = { ...workspace, jobs_table: [draftJob('Kitchen')] };
  const a = await openAs(browsers[0].context, stations[0].address, seeded, 'u-admin');
  const b = await openAs(browsers[1].context, stations[1].address, seeded, 'u-admin');
  const jobName = () => JSON.parse(readVaultFile(file).jobs_table.find((j) => j.id === 'job-kitchen').record_json).name;
  const rename = async (page, from, to) => {
    await page.getByRole('button', { name: new RegExp(from) }).last().click();
    await page.locator('#active-tab-project-name').fill(to);
    await page.keyboard.press('Escape');
  };
  try {
    await linkSharedFile(a, file);
    await until(() => jobName() === 'Kitchen', 'the job in the shared file');
    await linkSharedFile(b, file);
    for (const page of [a, b]) {
      await page.locator('[data-section="projects"]').first().click();
      await page.getByTestId('project-card').getByRole('button', { name: 'Open →' }).click();
      await page.locator('[data-tour="workflow-steps"]').waitFor();
    }
    await rename(a, 'Kitchen', 'Kitchen A');
    await until(() => jobName() === 'Kitchen A', 'the first rename in the shared file');
    await rename(b, 'Kitchen', 'Kitchen B');
    await until(() => jobName() === 'Kitchen B', 'the later rename in the shared file');
    await a.getByText('“Kitchen A” was renamed “Kitchen B” at another tab or station; this tab now shows that version.').waitFor({ timeout: 15000 });
    await a.locator('[data-tour="module-tabbar"]').getByText('Kitchen B').waitFor();
    await a.screenshot({ path: join(shots, 'rename-taken-saw-station.png') });
  } finally {
    await a.close();
    await b.close();
    await Promise.all(stations.map((station) => station.stop()));
  }
});

async function openUser(page, name) {
  await page.locator('[data-section="users"]').first().click();
  await page.locator('[data-tab-id="users"]').first().click();
  await page.getByTestId('users-tab').waitFor();
  await page.locator('[data-testid="users-tab"] aside li button', { hasText: name }).click();
}

test('a user deactivated at one station while the other renames it is inactive and renamed in both windows and the file', async () => {
  const stations = await Promise.all([startKorva(), startKorva()]);
  const file = join(share, 'workshop-users.kavdb');
  const seeded = { ...workspace, users_table: [...workspace.users_table, user('u-worker', 'role-admin', 'Wes Worker')] };
  const a = await openAs(browsers[0].context, stations[0].address, seeded, 'u-admin');
  const b = await openAs(browsers[1].context, stations[1].address, seeded, 'u-admin');
  const worker = () => readVaultFile(file).users_table.find((u) => u.id === 'u-worker');
  try {
    await linkSharedFile(a, file);
    await until(() => worker()?.active === true, 'the user in the shared file');
    await linkSharedFile(b, file);
    // The office renames from the document it had before the saw's deactivation.
    const releasePolls = await holdPolls(b);
    await openUser(a, 'Wes Worker');
    await a.getByTestId('user-active').uncheck();
    await until(() => worker()?.active === false, 'the deactivation in the shared file');
    await openUser(b, 'Wes Worker');
    assert.equal(await b.getByTestId('user-active').isChecked(), true, 'the office has not seen the deactivation');
    await b.getByTestId('user-name').fill('Wes Cutter');
    await b.getByTestId('user-name').press('Enter');
    await until(() => worker()?.name === 'Wes Cutter', "the office's rename in the shared file");
    assert.equal(worker().active, false, 'the stale rename leaves the user inactive');
    // The office took the file's merged document and says so in one line.
    await b.getByTestId('save-notice').getByText('Saved. Changes other stations made meanwhile are merged in and shown here.').waitFor();
    await releasePolls();
    await b.screenshot({ path: join(shots, 'user-rename-merged-office-station.png') });
    for (const [page, shot] of [[a, 'user-deactivated-renamed-saw-station.png'], [b, 'user-deactivated-renamed-office-station.png']]) {
      await until(async () => (await page.locator('[data-testid="users-tab"] aside li button', { hasText: 'Wes Cutter' }).count()) === 1, 'the new name in the window', 20000);
      await openUser(page, 'Wes Cutter');
      await until(async () => !(await page.getByTestId('user-active').isChecked()), 'the user inactive in the window', 20000);
      assert.match(await page.locator('[data-testid="users-tab"] aside li button', { hasText: 'Wes Cutter' }).locator('span.line-through').innerText(), /Wes Cutter/);
      await page.screenshot({ path: join(shots, shot) });
    }
    assert.deepEqual({ name: worker().name, active: worker().active }, { name: 'Wes Cutter', active: false });
  } finally {
    await a.close();
    await b.close();
    await Promise.all(stations.map((station) => station.stop()));
  }
});
