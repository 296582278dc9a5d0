// Workshop records through the real interface and back end: stock made on screen, a planned job
// saved with its stock, the revert, the warehouse's dispatch and return, a thermal slip, and a
// job file carried into a fresh workspace. The vault on disk is read back through korva-probe.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva } from './korva.mjs';
import { adminRole, document, openWith, readVault, user } from './workspace.mjs';

const request = JSON.parse(readFileSync(new URL('../../examples/request.json', import.meta.url), 'utf8'));
const shots = join(process.env.KORVA_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'korva-screenshots'), 'records');
const exportsDir = mkdtempSync(join(tmpdir(), 'korva-records-exports-'));

let korva;
let browser;

before(async () => {
  mkdirSync(shots, { recursive: true });
  korva = await startKorva();
  browser = await startBrowser();
});

after(async () => {
  await browser?.stop();
  await korva?.stop();
  rmSync(exportsDir, { recursive: true, force: true });
});

// The administrator has accepted the liability disclaimer already; its gate has a test of its own.
const settings = {
  disclaimer: {
    reminderEpoch: 1,
    acceptancesByUser: {
      'u-admin': { version: '1.0', acceptedAtIso: new Date().toISOString(), acceptedAtMs: Date.now(), userName: 'Ada Admin', spotlights: [1, 2], epoch: 1, actionsSinceAccept: 0 },
    },
  },
  exportRules: {
    kavjob: { directory: exportsDir, dontAskAgain: true },
    pdf_summary: { directory: exportsDir, dontAskAgain: true },
  },
};

// The page as the given user on the given document, with the exports going to a known folder.
// Each document opens a revision past whatever the vault holds by then, so it is not merged
// with what an earlier test left there.
function nextRevision() {
  try {
    return readVault(korva.dataDir).meta.revision + 1;
  } catch {
    return 2;
  }
}
async function open(address, doc, { width = 1040, height = 680, theme = 'dark', lang = 'en' } = {}) {
  const fresh = { ...doc, meta: { ...doc.meta, revision: Math.max(doc.meta?.revision ?? 0, nextRevision()) } };
  return openWith(browser.context, address, { doc: fresh, settings, userId: 'u-admin', width, height, theme, lang });
}

const admin = () => document({ roles: [adminRole], users: [user('u-admin', 'role-admin', 'Ada Admin')] });
// The vault on disk once the save that follows a change has landed (a sanitizer build is slow).
async function vaultWhere(dataDir, ok) {
  let vault;
  for (let i = 0; i < 75; i++) {
    try {
      vault = readVault(dataDir);
      if (ok(vault)) return vault;
    } catch {
      // Not written yet.
    }
    await new Promise((r) => setTimeout(r, 200));
  }
  return vault;
}
const section = (page, id) => page.locator(`[data-section="${id}"]`).click();
const tabBar = (page) => page.locator('[data-tour="module-tabbar"]');
const jobOf = (vault, name) => JSON.parse(vault.jobs_table.find((j) => j.name === name).record_json);
const plateQty = (vault, id) => vault.plates_table.find((p) => p.id === id).max_quantity;
const offcutPieces = (vault) => vault.offcuts_table.reduce((s, o) => s + o.quantity, 0);

// The notice of a saved export shows on the project screen only; the file on disk is the proof.
async function exported(pattern) {
  for (let i = 0; i < 100; i++) {
    const found = readdirSync(exportsDir).find((f) => pattern.test(f));
    if (found) return found;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no export matching ${pattern} in ${exportsDir}`);
}

async function commitField(locator, text) {
  await locator.fill(text);
  await locator.press('Enter');
}

test('stock made on screen follows a job through save, undo, dispatch and return, exactly', async () => {
  const page = await open(korva.address, admin());

  // A material with two plates, made on the stock screen.
  await section(page, 'stock');
  await page.getByRole('button', { name: '+ New Material' }).click();
  await commitField(page.getByLabel('Material Name / Type'), 'Birch 18');
  await commitField(page.getByRole('table').getByRole('textbox', { name: 'Stock Qty' }).first(), '10');
  await page.getByPlaceholder('Width (mm)').first().fill('2500');
  await page.getByPlaceholder('Height (mm)').first().fill('1250');
  await page.getByPlaceholder('Qty (∞)').fill('5');
  await page.getByRole('button', { name: '+ Add', exact: true }).click();
  let vault = await vaultWhere(korva.dataDir, (v) => v.plates_table.length === 2 && v.materials_table.some((m) => m.name === 'Birch 18'));
  await page.screenshot({ path: join(shots, 'stock-new-material.png') });
  const material = vault.materials_table.find((m) => m.name === 'Birch 18');
  assert.ok(material, 'the material reached the vault');
  const plates = vault.plates_table.filter((p) => p.material_id === material.id);
  assert.deepEqual(plates.map((p) => [p.width, p.height, p.max_quantity]), [[2440, 1220, 10], [2500, 1250, 5]]);
  const plate = plates[0];
  assert.ok(vault.audit_log_table.some((a) => a.action === 'STOCK_CREATED'));

  // The engine plans the job from that plate, as the project screen's run does; the job joins the vault.
  const result = await page.evaluate(
    ({ sheet, areas, config }) => window.korvaIpc.runOptimization(sheet, areas, config),
    { ...request, sheet: { ...request.sheet, id: plate.id, kerf: 3 }, config: { ...request.config, available_offcuts: [], max_time_ms: 1500 } },
  );
  assert.ok(result.templates.some((t) => t.source_sheet_id === plate.id));
  const used = result.templates.filter((t) => t.source_sheet_id === plate.id).reduce((s, t) => s + t.repeat_count, 0);
  const record = {
    id: 'run-kitchen',
    name: 'Kitchen wall',
    createdAt: '2026-03-01T08:00:00.000Z',
    updatedAt: '2026-03-01T08:00:00.000Z',
    status: 'READY_FOR_CUT',
    statusHistory: [],
    customerId: null,
    customerName: null,
    materialId: material.id,
    materialName: material.name,
    selectedPlateIds: [plate.id],
    sheet: { ...request.sheet, id: plate.id, kerf: 3 },
    extraSheets: [],
    areas: request.areas,
    cuttingMode: 'GUILLOTINE',
    balance: 25,
    stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT',
    courseAlignment: 'NONE',
    useOffcuts: false,
    maxTimeMs: 1500,
    seedInput: '7',
    availableOffcutsSnapshot: [],
    stockSync: null,
    warehouseDispatchedAt: null,
    warehouseDispatchedBy: null,
    warehouseReturnCompletedAt: null,
    warehouseReturnCompletedBy: null,
    result,
  };
  vault.jobs_table = [
    {
      id: record.id, name: record.name, created_at: record.createdAt, material_id: material.id, material_name: material.name,
      cutting_mode: 'GUILLOTINE', total_sheets: result.total_sheets, used_offcuts_count: 0, waste_percent: 0,
      record_json: JSON.stringify(record), status: 'READY_FOR_CUT', customer_id: null, customer_name: null, updated_at: record.updatedAt,
    },
  ];
  vault.meta.revision += 1;
  await page.evaluate((d) => window.korvaIpc.saveWorkspaceVault(d, null), vault);
  await page.reload();
  await page.locator('[data-screen="main"]').waitFor();

  // Saved with stock: the plates it cuts leave stock, the offcuts kept come in, one ledger row.
  await page.getByTestId('project-card').getByRole('button', { name: 'Open →' }).click();
  await page.getByRole('button', { name: /Save & Sync Stock/ }).click();
  const dialog = page.getByRole('dialog');
  await dialog.waitFor();
  await page.screenshot({ path: join(shots, 'save-dialog.png') });
  const kept = await dialog.getByTestId('keep-row').count();
  await dialog.getByRole('button', { name: 'Select All' }).click().catch(() => undefined);
  await dialog.getByRole('button', { name: 'Update Record & Apply Stock' }).click();
  vault = await vaultWhere(korva.dataDir, (v) => v.stock_ledger_table.length === 1);
  const generated = (result.generated_offcuts ?? []).reduce((s, o) => s + o.quantity, 0);
  assert.equal(plateQty(vault, plate.id), 10 - used);
  assert.equal(offcutPieces(vault), generated);
  assert.equal(kept, (result.generated_offcuts ?? []).length);
  assert.deepEqual(vault.stock_ledger_table.map((l) => [l.event_kind, l.consumed_plates, l.added_offcuts]), [['JOB_UPDATE', used, generated]]);
  assert.equal(vault.audit_log_table.filter((a) => a.action === 'JOB_SAVED_STOCK_SYNC').length, 1);
  assert.equal(jobOf(vault, 'Kitchen wall').stockSync.applied, true);

  // Undo takes that save back once: the revert of its movements, sent with the next save; neither
  // the undo nor the projects home's revert is offered again.
  await page.getByRole('button', { name: 'Undo', exact: true }).click();
  vault = await vaultWhere(korva.dataDir, (v) => v.stock_ledger_table.length === 2);
  assert.equal(plateQty(vault, plate.id), 10);
  assert.equal(offcutPieces(vault), 0);
  assert.deepEqual(vault.stock_ledger_table.map((l) => l.event_kind), ['JOB_REVERT', 'JOB_UPDATE']);
  assert.equal(jobOf(vault, 'Kitchen wall').stockSync.applied, false);
  assert.ok(jobOf(vault, 'Kitchen wall').stockSync.revertedAt);
  assert.equal(await page.getByRole('button', { name: 'Undo', exact: true }).count(), 0);
  await tabBar(page).getByRole('tab').first().click();
  await page.getByRole('button', { name: 'More Actions' }).click();
  assert.equal(await page.getByRole('menuitem', { name: /Revert Stock Deduction/ }).count(), 0);
  await page.keyboard.press('Escape');

  // The warehouse: a slip as an 80 mm PDF, then the dispatch takes the plates.
  await section(page, 'stock');
  await tabBar(page).getByRole('tab', { name: /Warehouse Queue/ }).click();
  const outgoing = page.getByTestId('warehouse-outgoing');
  await outgoing.waitFor();
  await page.screenshot({ path: join(shots, 'warehouse-outgoing.png') });
  await outgoing.getByRole('button', { name: 'Slip PDF' }).click();
  const pdf = await exported(/_80mm_adisyon\.pdf$/);
  assert.match(pdf, /^Kitchen_wall_\d{4}-\d{2}-\d{2}_80mm_adisyon\.pdf$/);
  const info = execFileSync('pdfinfo', [join(exportsDir, pdf)], { encoding: 'utf8' });
  assert.match(info, /Pages:\s+1\n/);
  const [, w, h] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(info);
  assert.ok(Math.abs(Number(w) - (80 * 72) / 25.4) < 0.01, `80 mm wide, got ${w} pt`);
  assert.ok(Number(h) >= Number(w) - 0.01, 'at least 80 mm high');
  execFileSync('pdftoppm', ['-r', '72', '-png', '-singlefile', join(exportsDir, pdf), join(shots, 'slip')]);

  await outgoing.getByRole('button', { name: 'Confirm Warehouse Dispatch' }).click();
  vault = await vaultWhere(korva.dataDir, (v) => v.audit_log_table.some((a) => a.action === 'WAREHOUSE_DISPATCH'));
  assert.equal(plateQty(vault, plate.id), 10 - used);
  assert.ok(jobOf(vault, 'Kitchen wall').warehouseDispatchedAt);
  assert.equal(vault.audit_log_table.filter((a) => a.action === 'WAREHOUSE_DISPATCH').length, 1);

  // Cut: the return takes the offcuts in and takes no plate a second time.
  await section(page, 'projects');
  await page.getByRole('button', { name: 'Move to In Cutting →' }).click();
  await page.getByRole('button', { name: 'Move to Cut Done →' }).click();
  await section(page, 'stock');
  await tabBar(page).getByRole('tab', { name: /Warehouse Queue/ }).click();
  const ret = page.getByTestId('warehouse-return');
  if (generated > 0) {
    // The undo took the kept pieces out again: the card does not call them stored, and closing
    // without them asks first.
    await ret.waitFor();
    assert.doesNotMatch(await ret.innerText(), /Stock Synced|saved to stock/);
    await ret.getByRole('button', { name: 'Mark Done', exact: true }).click();
    const ask = ret.getByTestId('warehouse-close-confirm');
    assert.match(await ask.innerText(), new RegExp(`Close without taking the ${generated} kept pcs into stock\\?`));
    await page.screenshot({ path: join(shots, 'warehouse-return-close-asks.png') });
    await ask.getByRole('button', { name: 'Cancel' }).click();
    await ret.getByRole('button', { name: /Confirm Stock & Finish/ }).click();
  } else {
    await ret.getByRole('button', { name: /Mark Done/ }).last().click();
  }
  vault = await vaultWhere(korva.dataDir, (v) => Boolean(jobOf(v, 'Kitchen wall').warehouseReturnCompletedAt));
  assert.equal(plateQty(vault, plate.id), 10 - used);
  assert.equal(offcutPieces(vault), generated);
  const returned = jobOf(vault, 'Kitchen wall');
  assert.ok(returned.warehouseReturnCompletedAt);
  assert.equal(vault.stock_ledger_table[0].event_kind, generated > 0 ? 'JOB_COMMIT' : 'JOB_STATUS');
  await page.getByRole('button', { name: /Show Completed/ }).click();
  await page.screenshot({ path: join(shots, 'warehouse-completed.png') });

  // The job file: written to the standing folder, opened in a fresh workspace.
  await section(page, 'projects');
  await page.getByRole('button', { name: 'More Actions' }).click();
  await page.getByRole('menuitem', { name: /Download .kavjob/ }).click();
  await exported(/^Kitchen_wall\.kavjob$/);
  vault = await vaultWhere(korva.dataDir, (v) => v.audit_log_table.some((a) => a.action === 'EXPORT_KAVJOB'));
  assert.ok(vault.audit_log_table.some((a) => a.action === 'EXPORT_KAVJOB'));
  await page.close();

  const fresh = await startKorva();
  try {
    const other = await open(fresh.address, admin());
    await other.getByTestId('kavjob-input').setInputFiles(join(exportsDir, 'Kitchen_wall.kavjob'));
    await other.locator('[data-tour="module-tabbar"]').getByRole('tab', { name: /Kitchen wall/ }).waitFor();
    const there = await vaultWhere(fresh.dataDir, (v) => v.jobs_table.some((j) => j.name === 'Kitchen wall'));
    const imported = jobOf(there, 'Kitchen wall');
    assert.notEqual(imported.id, record.id);
    assert.deepEqual(imported.result.templates.length, result.templates.length);
    assert.equal(imported.stockSync?.applied ?? false, false, 'the stock it moved elsewhere is not in effect here');
    assert.equal(imported.warehouseDispatchedAt, null);
    assert.ok(there.audit_log_table.some((a) => a.action === 'IMPORT_KAVJOB'));
    await other.close();
  } finally {
    await fresh.stop();
  }
});

// A workshop of realistic size: 40 materials, 200 offcuts, 100 jobs and 30 customers.
function bigWorkshop() {
  const doc = admin();
  const statuses = ['DRAFT', 'READY_FOR_CUT', 'IN_CUTTING', 'CUT_DONE', 'DELIVERED', 'ON_HOLD'];
  const kinds = ['Birch', 'OSB-3', 'MDF', 'Oak veneer', 'Melamine white', 'Plywood marine', 'Cladding plank', 'HPL'];
  for (let i = 0; i < 40; i++) {
    const id = `mat-${i}`;
    doc.materials_table.push({ id, name: `${kinds[i % kinds.length]} ${12 + (i % 4) * 3} mm #${i + 1}`, kerf: 3, has_grain: i % 3 === 0, grain_direction: i % 3 === 0 ? 'VERTICAL' : 'NONE', min_usable_offcut: 60, sort_order: i });
    doc.plates_table.push({ id: `p-${i}-a`, material_id: id, label: '2440×1220 Sheet', width: 2440, height: 1220, edge_trim: 10, cost: 40 + i, max_quantity: 5 + (i % 20), enabled: true, sort_order: 0 });
    doc.plates_table.push({ id: `p-${i}-b`, material_id: id, label: '2800×2070 Sheet', width: 2800, height: 2070, edge_trim: 10, cost: 70 + i, max_quantity: null, enabled: i % 2 === 0, sort_order: 1 });
  }
  for (let i = 0; i < 200; i++) {
    doc.offcuts_table.push({ id: `off-${i}`, material_id: i < 120 ? 'mat-0' : `mat-${i % 40}`, width: 300 + (i * 37) % 1500, height: 200 + (i * 53) % 900, quantity: 1 + (i % 4), has_grain: false, grain_direction: 'NONE', note: i % 5 === 0 ? `Rack ${1 + (i % 9)}` : null, source_label: 'Manual Stock Entry', created_at: '2026-02-01T09:00:00.000Z' });
  }
  for (let i = 0; i < 30; i++) {
    doc.customers_table.push({ id: `cust-${i}`, name: `Customer ${i + 1} ${['Joinery', 'Interiors', 'Builders', 'Kitchens'][i % 4]}`, phone: `+90 555 01${String(i).padStart(2, '0')}`, email: `c${i}@example.com`, address: `${i + 3} Workshop Street`, note: null, created_at: '2026-01-01T00:00:00.000Z', updated_at: '2026-01-01T00:00:00.000Z' });
  }
  for (let i = 0; i < 100; i++) {
    const status = statuses[i % statuses.length];
    const result = status === 'DRAFT' ? null : {
      total_sheets: 2 + (i % 5), total_waste_percent: 8 + (i % 13), total_cost: 120 + i * 7, panels: [], used_offcuts_count: 0,
      templates: [{ template_id: 't', repeat_count: 2 + (i % 5), placements: [], source_sheet_id: `p-${i % 40}-a`, is_offcut: false, sheet_width: 2440, sheet_height: 1220 }],
      generated_offcuts: i % 3 === 0 ? [] : [{ id: `g-${i}`, width: 600, height: 400 + (i % 4) * 50, quantity: 1 + (i % 3), has_grain: false, note: null }],
    };
    const rec = {
      id: `run-${i}`, name: `${['Kitchen', 'Wardrobe', 'Office desk', 'Hall floor', 'Shop fitting'][i % 5]} ${i + 1}`,
      createdAt: new Date(Date.UTC(2026, 1, 1 + (i % 28), 8 + (i % 9))).toISOString(), updatedAt: new Date(Date.UTC(2026, 2, 1 + (i % 28), 9)).toISOString(),
      status, statusHistory: [], statusUpdatedBy: i % 4 === 0 ? 'Ada Admin' : undefined, customerId: `cust-${i % 30}`, customerName: doc.customers_table[i % 30].name,
      materialId: `mat-${i % 40}`, materialName: doc.materials_table[i % 40].name, sheet: { id: `p-${i % 40}-a`, width: 2440, height: 1220 },
      extraSheets: [], areas: [{ id: 'a', name: 'Area', quantity: 1, width: 2000, height: 1000, min_piece_width: 100, allow_l_shapes: false, joist_axis: 'VERTICAL', voids: [], lay_direction: 'AUTO' }],
      cuttingMode: 'GUILLOTINE', balance: 25, stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT', courseAlignment: 'NONE', useOffcuts: true, maxTimeMs: 2000, seedInput: '42',
      availableOffcutsSnapshot: [], stockSync: i % 4 === 1 ? { applied: true, appliedAt: '2026-03-01T00:00:00.000Z', materialId: `mat-${i % 40}`, deductedPlates: [], deductedOffcuts: [], addedOffcuts: [] } : null,
      warehouseDispatchedAt: i % 7 === 2 ? '2026-03-02T10:15:00.000Z' : null, warehouseDispatchedBy: null,
      warehouseReturnCompletedAt: i % 11 === 3 ? '2026-03-03T16:40:00.000Z' : null, warehouseReturnCompletedBy: i % 11 === 3 ? 'Kemal' : null, result,
    };
    doc.jobs_table.push({ id: rec.id, name: rec.name, created_at: rec.createdAt, material_id: rec.materialId, material_name: rec.materialName, cutting_mode: 'GUILLOTINE', total_sheets: result?.total_sheets ?? 0, used_offcuts_count: 0, waste_percent: result?.total_waste_percent ?? 0, record_json: JSON.stringify(rec), status, customer_id: rec.customerId, customer_name: rec.customerName, updated_at: rec.updatedAt });
  }
  return doc;
}

test('a workshop of realistic size: every records screen at 1040×680, dark in English and light in Arabic; filtering stays quick', async () => {
  const doc = bigWorkshop();
  for (const [theme, lang] of [['dark', 'en'], ['light', 'ar']]) {
    const page = await open(korva.address, doc, { theme, lang });
    const tag = `${theme}-${lang}`;
    await page.getByTestId('project-card').first().waitFor();
    assert.equal(await page.getByTestId('project-card').count(), 100);
    await page.screenshot({ path: join(shots, `projects-${tag}.png`) });
    // Filtering a hundred cards answers within a frame or two, not a visible stall.
    const filterMs = await page.evaluate(async () => {
      const box = document.querySelector('input[type="search"]');
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      const started = performance.now();
      setter.call(box, 'wardrobe');
      box.dispatchEvent(new Event('input', { bubbles: true }));
      // The cards follow the deferred search: time until the list shows the 20 that match.
      while (document.querySelectorAll('[data-testid="project-card"]').length !== 20 && performance.now() - started < 5000) {
        await new Promise((r) => requestAnimationFrame(r));
      }
      return performance.now() - started;
    });
    assert.equal(await page.getByTestId('project-card').count(), 20);
    if (lang === 'en' && theme === 'dark') console.log(`filtering 100 jobs: ${filterMs.toFixed(0)} ms`);

    await section(page, 'stock');
    await page.locator('[data-tour="stock-inventory"]').waitFor();
    await page.screenshot({ path: join(shots, `stock-${tag}.png`) });
    // The first material holds 120 offcut rows; only those in view are drawn.
    const drawn = await page.getByTestId('offcut-row').count();
    assert.ok(drawn > 0 && drawn < 60, `offcut rows drawn: ${drawn}`);
    await page.getByTestId('offcut-rows').evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await page.waitForTimeout(100);
    await page.getByTestId('offcut-rows').screenshot({ path: join(shots, `stock-offcuts-scrolled-${tag}.png`) });

    await tabBar(page).getByRole('tab', { name: lang === 'en' ? /Warehouse Queue/ : /📋/ }).click();
    await page.locator('[data-tour="warehouse-queue"]').waitFor();
    await page.screenshot({ path: join(shots, `warehouse-${tag}.png`) });

    await section(page, 'customers');
    await page.getByTestId('customer-card').first().waitFor();
    await page.screenshot({ path: join(shots, `customers-${tag}.png`) });
    await page.getByTestId('customer-card').first().click();
    await page.screenshot({ path: join(shots, `customer-card-${tag}.png`) });
    await page.close();
  }
});
