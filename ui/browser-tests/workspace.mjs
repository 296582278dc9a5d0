// Workspace documents for the browser tests: one written through the back end before the page
// starts, and the vault file read back through korva-probe, an independent reader of the
// sealed container.
import { execFileSync } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

export function probePath() {
  const probe = process.env.KORVA_PROBE ?? join(dirname(process.env.KORVA_BINARY ?? ''), '../../../tools/probe/korva-probe');
  if (!existsSync(probe)) throw new Error(`korva-probe not found at ${probe}; set KORVA_PROBE`);
  return probe;
}

const NOW = '2026-01-01T00:00:00.000Z';

export function role(id, modules, actions = []) {
  return {
    id,
    name: id,
    description: null,
    is_system_admin: false,
    permissions: { modules, visible_statuses: [], allowed_transitions: [], actions },
    created_at: NOW,
    updated_at: NOW,
  };
}

export const adminRole = { ...role('role-admin', []), name: 'Administrator', is_system_admin: true };

export function user(id, roleId, name = id) {
  return {
    id,
    name,
    role_id: roleId,
    pin_hash: '',
    active: true,
    restrictions: { denied_modules: [], denied_visible_statuses: [], denied_transitions: [], denied_actions: [] },
    created_at: NOW,
    updated_at: NOW,
  };
}

export function document({ roles, users, revision = 1 }) {
  return {
    meta: {
      schema_version: 2,
      db_id: 'db-browser-test',
      revision,
      updated_at_ms: Date.parse(NOW),
      updated_by: 'browser-test',
      active_material_id: null,
      auth_enabled: true,
    },
    materials_table: [],
    plates_table: [],
    offcuts_table: [],
    jobs_table: [],
    draft_areas_table: [],
    stock_ledger_table: [],
    customers_table: [],
    roles_table: roles,
    users_table: users,
    audit_log_table: [],
  };
}

// A vault file as it lies on disk, opened by korva-probe.
export function readVaultFile(path) {
  const out = execFileSync(probePath(), ['call', 'decode_workspace_document', '--in', path], {
    input: '{}',
    encoding: 'utf8',
    // A large workspace's document runs to megabytes.
    maxBuffer: 1 << 28,
  });
  return JSON.parse(out);
}

// The station's own vault in its data folder.
export const readVault = (dataDir) => readVaultFile(join(dataDir, 'workspace.kavdb'));

// The page's own copy of the workspace, where its "where" key says it is (IndexedDB, or local
// storage's older form), opened by korva-probe from a file in `scratch`; null when none is stored.
export async function storedCopy(page, scratch) {
  const [where, text] = await page.evaluate(async () => {
    const key = 'kavopt.vault_kavdb.v2';
    const marked = (localStorage.getItem(`${key}.where`) ?? '').startsWith('indexeddb ');
    const small = localStorage.getItem(key);
    if (small && !marked) return ['local', small];
    const db = await new Promise((resolve, reject) => {
      const request = indexedDB.open('korva-local-copy', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('copy');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const big = await new Promise((resolve) => {
      const request = db.transaction('copy').objectStore('copy').get(key);
      request.onsuccess = () => resolve(request.result ?? null);
      request.onerror = () => resolve(null);
    });
    db.close();
    return ['indexeddb', big];
  });
  if (!text) return null;
  const file = join(scratch, 'copy.kavdb');
  writeFileSync(file, Buffer.from(text, 'base64'));
  return { where, document: readVaultFile(file) };
}

// Settings in which every given user has accepted the liability disclaimer today, so that its
// gate stays closed for tests about other things.
export function acceptedSettings(users) {
  const now = Date.now();
  const acceptancesByUser = Object.fromEntries(
    users.map((u) => [
      u.id,
      { version: '1.0', acceptedAtIso: new Date(now).toISOString(), acceptedAtMs: now, userName: u.name, spotlights: [1, 2], epoch: 1, actionsSinceAccept: 0 },
    ]),
  );
  return { disclaimer: { reminderDays: 14, reminderEpoch: 1, acceptancesByUser } };
}

// The guided tour opens by itself once per station; tests about other things mark it as seen.
export const TOUR_SEEN = { 'korva.desktop_tour_seen.v1': '1' };

// Opens the page as the given user, restored from session storage as a reload of the window does.
// `storage` holds the local-storage entries to set before the reload; `settings` are added to the
// station settings.
// Edits an earlier page of the same origin left unsent would be sent over the document a test
// writes: each test's page starts from its document alone.
const UNSENT_EDITS_KEY = 'kavopt.vault_kavdb.v2.unsent';

export async function openAs(context, address, doc, userId, storage = TOUR_SEEN, settings = {}) {
  const page = await context.newPage();
  await page.goto(address);
  await page.waitForFunction(() => 'korvaIpc' in window);
  await page.evaluate((d) => window.korvaIpc.saveWorkspaceVault(d, null), doc);
  await page.evaluate(async (text) => {
    localStorage.setItem('korva.app_settings.v1', text);
    await window.korvaIpc.saveAppSettingsJson(text);
  }, JSON.stringify({ ...acceptedSettings(doc.users_table), ...settings }));
  await page.evaluate(({ id, unsent }) => {
    sessionStorage.setItem('korva.active_user_id.v1', id);
    localStorage.removeItem(unsent);
  }, { id: userId, unsent: UNSENT_EDITS_KEY });
  await page.evaluate((entries) => Object.entries(entries).forEach(([k, v]) => localStorage.setItem(k, v)), storage);
  await page.reload();
  await page.locator('[data-screen="main"]').waitFor();
  return page;
}

// A fresh page on the given document and settings, in the given window size, theme and language,
// with the given user signed in.
export async function openWith(context, address, { doc, settings, userId, width = 1040, height = 680, theme = 'dark', lang = 'en' }) {
  const page = await context.newPage();
  await page.setViewportSize({ width, height });
  await page.goto(address);
  await page.waitForFunction(() => 'korvaIpc' in window);
  await page.evaluate(
    async ({ d, s, theme, lang, userId, unsent }) => {
      await window.korvaIpc.saveWorkspaceVault(d, null);
      await window.korvaIpc.saveAppSettingsJson(JSON.stringify(s));
      localStorage.setItem('korva.app_settings.v1', JSON.stringify(s));
      localStorage.setItem('korva.theme.v1', theme);
      localStorage.setItem('kavopt.locale_pref.v1', lang);
      localStorage.setItem('korva.desktop_tour_seen.v1', '1');
      sessionStorage.setItem('korva.active_user_id.v1', userId);
      localStorage.removeItem(unsent);
    },
    { d: doc, s: settings, theme, lang, userId, unsent: UNSENT_EDITS_KEY },
  );
  await page.reload();
  await page.locator('[data-screen="main"]').waitFor();
  return page;
}

// How many of the named page workers the page started, and how many times its log says the page
// workers failed.
export const pagesDrawnBy = (page, worker) =>
  page.evaluate((name) => ({
    workers: performance.getEntriesByType('resource').filter((e) => e.name.includes(`/${name}.worker`)).length,
    failures: JSON.parse(localStorage.getItem('kavopt.diag_logs.v1') ?? '[]').filter((e) => /page workers failed/.test(e.summary ?? '')).length,
  }), worker);
