// Screens judged by what fits: the stock screen's offcut form and rows at 1280×840 and the
// project tab bar at 1040×680, in every language and both themes.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { useSession } from './session.mjs';
import { adminRole, document, openWith, user } from './workspace.mjs';

const session = useSession('layoutFit');
const request = JSON.parse(readFileSync(new URL('../../examples/request.json', import.meta.url), 'utf8'));
const LANGUAGES = ['en', 'de', 'fr', 'ru', 'tr', 'ar'];
const THEMES = ['light', 'dark'];

const settings = {
  disclaimer: {
    reminderEpoch: 1,
    acceptancesByUser: {
      'u-admin': { version: '1.0', acceptedAtIso: new Date().toISOString(), acceptedAtMs: Date.now(), userName: 'Ada Admin', spotlights: [1, 2], epoch: 1, actionsSinceAccept: 0 },
    },
  },
};

function workshop() {
  const doc = document({ roles: [adminRole], users: [user('u-admin', 'role-admin', 'Ada Admin')] });
  doc.materials_table.push({ id: 'mat-ply', name: 'Birch plywood 18 mm', kerf: 3, has_grain: true, grain_direction: 'VERTICAL', min_usable_offcut: 60, sort_order: 0 });
  doc.plates_table.push({ id: 'p-ply', material_id: 'mat-ply', label: '2440×1220 Sheet', width: 2440, height: 1220, edge_trim: 10, cost: 40, max_quantity: null, enabled: true, sort_order: 0 });
  // A name as long as workshops write them: the tree shows it whole.
  doc.materials_table.push({ id: 'mat-mel', name: 'Melamine faced chipboard white W980 SM 18 mm', kerf: 4, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 60, sort_order: 1 });
  doc.plates_table.push({ id: 'p-mel', material_id: 'mat-mel', label: '2800×2070 Sheet', width: 2800, height: 2070, edge_trim: 10, cost: 55, max_quantity: 30, enabled: true, sort_order: 0 });
  doc.plates_table.push({ id: 'p-ply-half', material_id: 'mat-ply', label: '1220×1220 Half', width: 1220, height: 1220, edge_trim: 10, cost: 22, max_quantity: 12, enabled: true, sort_order: 1 });
  for (let i = 0; i < 6; i++) {
    doc.offcuts_table.push({ id: `off-${i}`, material_id: 'mat-ply', width: 1200 + i * 111, height: 600 + i * 37, quantity: 1 + i, has_grain: i % 2 === 0, grain_direction: i % 2 === 0 ? 'VERTICAL' : 'NONE', note: i % 2 ? `Rack ${i}, left bay` : null, source_label: 'Manual Stock Entry', created_at: '2026-02-01T09:00:00.000Z' });
  }
  const names = ['Küchenzeile Familie Schneider', 'Wandverkleidung Eingangshalle', 'Kleiderschrank Dachgeschoss', 'Büroeinrichtung Steuerberatung', 'Ladenbau Bäckerei Hoffmann'];
  names.forEach((name, i) => {
    const at = new Date(Date.UTC(2026, 2, 1 + i, 9)).toISOString();
    const rec = {
      id: `run-${i}`, name, createdAt: at, updatedAt: at, status: 'DRAFT', statusHistory: [], customerId: null, customerName: null,
      materialId: 'mat-ply', materialName: 'Birch plywood 18 mm', selectedPlateIds: ['p-ply'], sheet: null, extraSheets: [],
      areas: [{ id: 'a', name: 'Wall', quantity: 1, width: 2000, height: 1000, min_piece_width: 100, allow_l_shapes: false, joist_axis: 'VERTICAL', voids: [], lay_direction: 'AUTO' }],
      cuttingMode: 'GUILLOTINE', balance: 25, stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT', courseAlignment: 'NONE', useOffcuts: true, maxTimeMs: 2000, seedInput: '42',
      availableOffcutsSnapshot: [], stockSync: null, result: null,
    };
    doc.jobs_table.push({ id: rec.id, name, created_at: at, material_id: 'mat-ply', material_name: rec.materialName, cutting_mode: 'GUILLOTINE', total_sheets: 0, used_offcuts_count: 0, waste_percent: 0, record_json: JSON.stringify(rec), status: 'DRAFT', customer_id: null, customer_name: null, updated_at: at });
  });
  return doc;
}

const open = (opts) => openWith(session.browser.context, session.korva.address, { doc: workshop(), settings, userId: 'u-admin', ...opts });

// Fields and labels in `root` whose text is wider than their box: an input or select showing
// less than its value, placeholder or chosen option, or a label or header cut off.
function clippedIn(root) {
  const probe = document.createElement('span');
  probe.style.cssText = 'position:absolute;visibility:hidden;white-space:pre';
  document.body.append(probe);
  const out = [];
  for (const el of root.querySelectorAll('input, select, label, button, span')) {
    const style = getComputedStyle(el);
    if (style.display === 'none' || el.getClientRects().length === 0 || el.type === 'checkbox' || el.type === 'radio') continue;
    let text;
    let room;
    if (el instanceof HTMLInputElement || el instanceof HTMLSelectElement) {
      text = el instanceof HTMLSelectElement ? el.selectedOptions[0]?.textContent ?? '' : el.value || el.placeholder;
      probe.style.font = style.font;
      probe.textContent = text;
      // A select keeps room for its arrow.
      room = el.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - (el instanceof HTMLSelectElement ? 14 : 0);
      if (probe.getBoundingClientRect().width > room + 0.5) out.push(`${el.tagName.toLowerCase()} “${text}” needs ${Math.ceil(probe.getBoundingClientRect().width)} px, has ${Math.floor(room)}`);
    } else if (el.scrollWidth > el.clientWidth && el.children.length === 0) {
      out.push(`${el.tagName.toLowerCase()} “${el.textContent}” needs ${el.scrollWidth} px, has ${el.clientWidth}`);
    }
  }
  probe.remove();
  return out;
}

test('the offcut form and rows fit at 1280×840 in every language and both themes', async () => {
  const faults = [];
  for (const lang of LANGUAGES) {
    for (const theme of THEMES) {
      const page = await open({ width: 1280, height: 840, theme, lang });
      await page.locator('[data-section="stock"]').click();
      await page.getByTestId('offcut-row').first().waitFor();
      const offcuts = page.getByTestId('offcut-rows').locator('xpath=ancestor::section[1]');
      await offcuts.scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(session.shots, `offcuts-${lang}-1280-${theme}.png`) });
      const clipped = await offcuts.evaluate(clippedIn);
      faults.push(...clipped.map((c) => `${lang} ${theme}: ${c}`));
      // The rows keep to the section: no sideways scrolling at this width.
      const wide = await page.getByTestId('offcut-rows').evaluate((el) => el.parentElement.parentElement.scrollWidth - el.parentElement.parentElement.clientWidth);
      if (wide > 1) faults.push(`${lang} ${theme}: offcut rows scroll sideways by ${wide} px`);
      await page.close();
    }
  }
  assert.deepEqual(faults, []);
});

// Lines of the stock tree whose size and count run into each other or out of their line.
function crowdedTreeLines(tree) {
  const out = [];
  for (const line of tree.querySelectorAll('[data-testid="tree-plate"]')) {
    // The words themselves, not their boxes: the size's box stretches to the count.
    const [size, count] = [...line.children].map((c) => {
      const range = document.createRange();
      range.selectNodeContents(c);
      return range.getBoundingClientRect();
    });
    const text = [...line.children].map((c) => c.textContent).join(' | ');
    const sameLine = size.top < count.bottom - 1 && count.top < size.bottom - 1;
    if (sameLine && (size.right > count.left + 0.5 && size.left < count.right - 0.5)) out.push(`tree line “${text}” runs together`);
    const gap = document.documentElement.dir === 'rtl' ? size.left - count.right : count.left - size.right;
    if (sameLine && gap < 6) out.push(`tree line “${text}” leaves ${Math.round(gap)} px between size and count`);
    // Apart so far that the eye loses which count is whose, or pushed below a line with room.
    if (sameLine && gap > 160) out.push(`tree line “${text}” puts ${Math.round(gap)} px between size and count`);
    if (!sameLine && line.getBoundingClientRect().width > size.width + count.width + 24) out.push(`tree line “${text}” wraps its count below a line with room`);
    for (const c of line.querySelectorAll('span')) if (c.scrollWidth > c.clientWidth + 0.5) out.push(`tree text “${c.textContent}” is cut`);
    const box = line.getBoundingClientRect();
    if (count.right > box.right + 0.5 || count.left < box.left - 0.5) out.push(`tree line “${text}” runs out of its line`);
  }
  for (const name of tree.querySelectorAll('[data-testid="tree-material"]')) {
    if (name.scrollWidth > name.clientWidth + 0.5) out.push(`material name “${name.textContent}” is cut`);
  }
  return out;
}

test('the full-sheet table and the stock tree read whole at 1280×840 and 1040×680 in every language', async () => {
  const faults = [];
  for (const lang of LANGUAGES) {
    for (const [size, theme] of [[{ width: 1280, height: 840 }, 'light'], [{ width: 1040, height: 680 }, 'dark']]) {
      const page = await open({ ...size, theme, lang });
      await page.locator('[data-section="stock"]').click();
      const table = page.getByTestId('plate-rows');
      await table.waitFor();
      await table.scrollIntoViewIfNeeded();
      await page.screenshot({ path: join(session.shots, `plates-${lang}-${size.width}-${theme}.png`) });
      const where = `${lang} ${size.width}`;
      faults.push(...(await table.evaluate(clippedIn)).map((c) => `${where}: ${c}`));
      // The table keeps to its section: the quantity column is not scrolled out of sight.
      const wide = await table.evaluate((el) => el.parentElement.scrollWidth - el.parentElement.clientWidth);
      if (wide > 1) faults.push(`${where}: the full-sheet table scrolls sideways by ${wide} px`);
      const tree = page.locator('aside').filter({ has: page.getByTestId('tree-plate') });
      if (await tree.count()) faults.push(...(await tree.first().evaluate(crowdedTreeLines)).map((c) => `${where}: ${c}`));
      else faults.push(`${where}: no stock tree beside the editor`);
      await page.close();
    }
  }
  assert.deepEqual(faults, []);
});

test('the project list’s search, customer filter and buttons at 1040×680 show whole in every language and both themes', async () => {
  const doc = workshop();
  doc.customers_table.push({ id: 'c-1', name: 'Bäckerei Hoffmann', phone: null, email: null, address: null, note: null, created_at: '2026-01-01T00:00:00.000Z', updated_at: '2026-01-01T00:00:00.000Z' });
  const faults = [];
  for (const lang of LANGUAGES) {
    for (const theme of THEMES) {
      const page = await open({ doc, width: 1040, height: 680, theme, lang });
      const header = page.getByTestId('projects-header');
      await header.locator('select').waitFor();
      faults.push(...(await header.evaluate(clippedIn)).map((f) => `${lang} ${theme}: ${f}`));
      await page.screenshot({ path: join(session.shots, `projects-${lang}-1040-${theme}.png`) });
      await page.close();
    }
  }
  assert.deepEqual(faults, []);
});

// Tabs of the strip that the bar's edge cuts through, and labels cut short without their full
// name on hover.
function cutTabs(strip) {
  const box = strip.getBoundingClientRect();
  const out = [];
  for (const tab of strip.querySelectorAll('[data-tab-id]')) {
    const own = tab.getBoundingClientRect();
    const inside = own.left >= box.left - 0.5 && own.right <= box.right + 0.5;
    const outside = own.right <= box.left + 0.5 || own.left >= box.right - 0.5;
    const name = tab.querySelector('[role="tab"]').textContent;
    if (!inside && !outside) out.push(`“${name}” is cut by the bar's edge (${Math.round(own.left)}–${Math.round(own.right)} in ${Math.round(box.left)}–${Math.round(box.right)})`);
    const label = tab.querySelector('[role="tab"] [dir="auto"]');
    if (label && label.scrollWidth > label.clientWidth && !tab.querySelector('[role="tab"]').title) out.push(`“${name}” is cut short without a title`);
  }
  return out;
}

test('five open projects at 1040×680 show as whole tabs in every language and both themes', async () => {
  const faults = [];
  for (const lang of LANGUAGES) {
    for (const theme of THEMES) {
      const page = await open({ width: 1040, height: 680, theme, lang });
      for (let i = 0; i < 5; i++) {
        await page.getByTestId('project-card').nth(i).locator('button').first().click();
        await page.locator('[data-tour="module-tabbar"] [data-tab-id="home"] [role="tab"]').click();
      }
      const strip = page.locator('[data-tour="module-tabbar"] [role="tablist"]');
      await page.waitForTimeout(400);
      await page.screenshot({ path: join(session.shots, `tabs-${lang}-1040-${theme}.png`) });
      faults.push(...(await strip.evaluate(cutTabs)).map((f) => `${lang} ${theme}: ${f}`));
      await page.close();
    }
  }
  assert.deepEqual(faults, []);
});

// A planned wall with one opening and a ceiling of five like panels (a part with five mount
// codes), as the engine plans them on the workshop's plywood.
async function plannedWorkshop(page) {
  const sheet = { id: 'p-ply', width: 2440, height: 1220, kerf: 3, edge_trim: 10, has_grain: true, grain_direction: 'VERTICAL', cost: 40, min_usable_offcut: 60, max_quantity: null };
  const areas = [
    { id: 'a-wall', name: 'Hallway wall', quantity: 1, width: 3600, height: 2500, min_piece_width: 100, allow_l_shapes: false, joist_spacing: 600, joist_axis: 'VERTICAL', lay_direction: 'AUTO', voids: [{ id: 'v1', x: 1200, y: 800, width: 900, height: 1000 }] },
    { id: 'a-ceiling', name: 'Hallway ceiling', quantity: 1, width: 6000, height: 1200, min_piece_width: 100, allow_l_shapes: false, joist_spacing: 600, joist_axis: 'VERTICAL', lay_direction: 'AUTO', voids: [] },
  ];
  const config = { ...request.config, max_time_ms: 1500, available_offcuts: [] };
  const result = await page.evaluate(({ sheet, areas, config }) => window.korvaIpc.runOptimization(sheet, areas, config), { sheet, areas, config });
  const doc = workshop();
  const at = '2026-03-09T09:00:00.000Z';
  const rec = {
    id: 'run-plan', name: 'Hallway', createdAt: at, updatedAt: at, status: 'READY_FOR_CUT', statusHistory: [], customerId: null, customerName: null,
    materialId: 'mat-ply', materialName: 'Birch plywood 18 mm', selectedPlateIds: ['p-ply'], sheet, extraSheets: [], areas,
    cuttingMode: 'GUILLOTINE', balance: 25, stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT', courseAlignment: 'NONE', useOffcuts: false, autoTuneSolver: false, maxTimeMs: 1500, seedInput: '7',
    availableOffcutsSnapshot: [], stockSync: null, result,
  };
  doc.jobs_table.unshift({ id: rec.id, name: rec.name, created_at: at, material_id: 'mat-ply', material_name: rec.materialName, cutting_mode: 'GUILLOTINE', total_sheets: result.total_sheets, used_offcuts_count: 0, waste_percent: result.total_waste_percent ?? 0, record_json: JSON.stringify(rec), status: 'READY_FOR_CUT', customer_id: null, customer_name: null, updated_at: at });
  return doc;
}

// What the part list cuts: a header or a cell (its text, its chips) wider than its box or past
// the list's own edge, where a person would have to scroll sideways to read the last column.
function cutInPartList(list) {
  const edge = list.getBoundingClientRect().right + 0.5;
  const out = [];
  for (const head of list.querySelectorAll('[role="columnheader"]')) {
    if (head.getBoundingClientRect().right > edge || head.scrollWidth > head.clientWidth + 0.5) out.push(`its column “${head.textContent}”`);
  }
  for (const row of list.querySelectorAll('[data-panel-id]')) {
    for (const cell of row.querySelectorAll('[role="cell"], [role="cell"] *')) {
      if (cell.getClientRects().length === 0) continue;
      if (cell.getBoundingClientRect().right > edge || cell.scrollWidth > cell.clientWidth + 0.5) {
        out.push(`row ${row.dataset.panelId}: “${cell.textContent}”`);
      }
    }
  }
  return out;
}

// The plan's decimals, written the language's way, and the part list's columns in view.
test('a planned job reads whole at 1040×680 in every language: its decimals, the part list, one void', async () => {
  const first = await open({ width: 1040, height: 680 });
  const doc = await plannedWorkshop(first);
  await first.close();
  const faults = [];
  const comma = new Set(['de', 'fr', 'ru', 'tr']);
  for (const lang of LANGUAGES) {
    const more = { de: [[{ width: 1280, height: 840 }, 'light']], ru: [[{ width: 1040, height: 680 }, 'light']] }[lang] ?? [];
    for (const [size, theme] of [[{ width: 1040, height: 680 }, 'dark'], ...more]) {
      const page = await openWith(session.browser.context, session.korva.address, { doc, settings, userId: 'u-admin', ...size, theme, lang });
      const where = `${lang} ${size.width} ${theme}`;
      await page.getByTestId('project-card').first().locator('button').first().click();
      const figures = page.getByTestId('result-figures');
      await figures.waitFor();
      const shown = await figures.innerText();
      const decimals = shown.match(/\d+[.,]\d\d(?!\d)/g) ?? [];
      if (decimals.length === 0) faults.push(`${where}: no decimals in the plan's figures`);
      const wrong = decimals.filter((d) => d.includes(comma.has(lang) ? '.' : ','));
      if (wrong.length > 0) faults.push(`${where}: the plan's figures write ${wrong.join(' ')}`);
      await page.locator('aside button').filter({ hasText: /^T-1/ }).first().waitFor();
      await page.screenshot({ path: join(session.shots, `plan-${lang}-${size.width}-${theme}.png`) });

      await page.locator('[data-tour="workflow-steps"] [role="tab"]').nth(2).click();
      const list = page.getByTestId('cut-list');
      await list.waitFor();
      faults.push(...(await list.evaluate(cutInPartList)).map((f) => `${where}: the part list cuts ${f}`));
      if ((await list.getByTestId('chip-rest').count()) === 0) faults.push(`${where}: no part shows more than three mount codes`);
      await page.screenshot({ path: join(session.shots, `part-list-${lang}-${size.width}-${theme}.png`) });

      if (lang === 'en') {
        await page.locator('[data-tour="workflow-steps"] [role="tab"]').nth(0).click();
        await page.getByText('Hallway wall').first().click();
        const badge = page.getByText(/^1 voids?$/);
        await badge.first().waitFor();
        if ((await badge.first().innerText()) !== '1 void') faults.push(`${where}: the area's badge reads “${await badge.first().innerText()}”`);
        await page.screenshot({ path: join(session.shots, `one-void-${lang}-${size.width}-${theme}.png`) });
      }
      await page.close();
    }
  }
  assert.deepEqual(faults, []);
});
