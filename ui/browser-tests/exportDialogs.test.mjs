// The DXF and export-destination dialogs of a finished job against the real back end: the files
// the back end writes open in ezdxf, two templates of one id and size get two names, a blank
// folder writes nothing, a pinned folder saves without asking; both dialogs photographed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva } from './korva.mjs';
import { acceptedSettings, adminRole, document, openWith, probePath, user } from './workspace.mjs';

let korva;
let browser;
let result;
const shots = join(process.env.KORVA_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'korva-screenshots'), 'exportDialogs');
const outDir = mkdtempSync(join(tmpdir(), 'korva-export-dialogs-'));
const tables = join(dirname(fileURLToPath(import.meta.url)), '../src/i18n/tables');
const message = (lang, key) => JSON.parse(readFileSync(join(tables, `${lang}.json`), 'utf8'))[key];

const sheet = { id: 'ply-2440', width: 2440, height: 1220, kerf: 4, edge_trim: 0, has_grain: false, cost: 1450, min_usable_offcut: 60 };
const areas = [
  { id: 'wall-1', name: 'Kitchen wall', quantity: 1, width: 3600, height: 2500, min_piece_width: 100, allow_l_shapes: false, joist_spacing: 600,
    joist_axis: 'VERTICAL', voids: [{ id: 'window', x: 1200, y: 900, width: 1200, height: 1000 }], lay_direction: 'AUTO' },
];
const config = {
  cutting_mode: 'GUILLOTINE', max_time_ms: 400, seed: 7, available_offcuts: [], stock_usage_order: 'FULL_THEN_OFFCUTS_THEN_CUT',
  weights: { sheet_count: 1000, waste_ratio: 100, unique_panel_count: 1, unique_template_count: 5, usable_offcut_area: 0.0001 },
};

before(async () => {
  mkdirSync(shots, { recursive: true });
  // A real plan from the engine; its first template is repeated under the same id and size (as a
  // merged plan can have it), and a whole sheet handed out uncut joins the end.
  const planned = JSON.parse(execFileSync(probePath(), ['optimize'], { input: JSON.stringify({ sheet, areas, config }), encoding: 'utf8' }));
  const [first, ...rest] = planned.templates;
  const whole = { ...structuredClone(first), template_id: 'U-1', repeat_count: 1, cut_count: 0, is_uncut_full_sheet: true, waste_percent: 0,
    bsp_tree: null, generated_offcuts: [], placements: [{ ...first.placements[0], panel_id: 'W-1', x: 0, y: 0, width: 2440, height: 1220, rotated: false }] };
  result = { ...planned, templates: [first, structuredClone(first), ...rest, whole] };
  korva = await startKorva();
  browser = await startBrowser();
});

after(async () => {
  await browser?.stop();
  await korva?.stop();
  rmSync(outDir, { recursive: true, force: true });
});

function workshop() {
  const doc = document({ roles: [adminRole], users: [user('u-admin', 'role-admin', 'Ada Admin')] });
  doc.materials_table = [{ id: 'mat-ply', name: 'Plywood 18', kerf: 4, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 60, sort_order: 0 }];
  doc.plates_table = [{ id: sheet.id, material_id: 'mat-ply', label: '2440×1220', width: 2440, height: 1220, edge_trim: 0, cost: 1450, max_quantity: null, enabled: true, sort_order: 0 }];
  const record = {
    id: 'run-kitchen', name: 'Kitchen refit', createdAt: '2026-03-01T08:00:00.000Z', updatedAt: '2026-03-01T08:00:00.000Z',
    status: 'READY_FOR_CUT', statusHistory: [], customerId: null, customerName: null, materialId: 'mat-ply', materialName: 'Plywood 18',
    selectedPlateIds: [sheet.id], sheet, extraSheets: [], areas, cuttingMode: 'GUILLOTINE', balance: 25,
    stockUsageOrder: 'FULL_THEN_OFFCUTS_THEN_CUT', courseAlignment: 'NONE', useOffcuts: false, maxTimeMs: 1500, seedInput: '7',
    availableOffcutsSnapshot: [], stockSync: null, warehouseDispatchedAt: null, warehouseDispatchedBy: null,
    warehouseReturnCompletedAt: null, warehouseReturnCompletedBy: null, result,
  };
  doc.jobs_table = [{
    id: record.id, name: record.name, created_at: record.createdAt, material_id: 'mat-ply', material_name: 'Plywood 18', cutting_mode: 'GUILLOTINE',
    total_sheets: result.total_sheets, used_offcuts_count: 0, waste_percent: 0, record_json: JSON.stringify(record), status: 'READY_FOR_CUT',
    customer_id: null, customer_name: null, updated_at: record.updatedAt,
  }];
  return doc;
}

// The job open on its plan, as the given user sees it, with the given export rules.
async function openJob({ width = 1280, height = 840, theme = 'dark', lang = 'en', exportRules = {} } = {}) {
  const doc = workshop();
  const settings = { ...acceptedSettings(doc.users_table), exportRules };
  const page = await openWith(browser.context, korva.address, { doc, settings, userId: 'u-admin', width, height, theme, lang });
  await showJob(page);
  return page;
}

// The job opened from the projects home; with a view, first the page reloaded in that window
// size, theme and language.
async function showJob(page, view) {
  if (view) {
    await page.setViewportSize({ width: view.width, height: view.height });
    await page.evaluate(({ theme, lang }) => {
      localStorage.setItem('korva.theme.v1', theme);
      localStorage.setItem('kavopt.locale_pref.v1', lang);
    }, view);
    await page.reload();
    await page.locator('[data-screen="main"]').waitFor();
  }
  await page.getByTestId('project-card').getByRole('button').first().click();
  await page.locator('[data-tour="outputs-menu"]').waitFor();
}

// Every command the page sends, by name.
function commands(page) {
  const sent = [];
  page.on('request', (request) => {
    if (request.url().endsWith('/ipc/invoke')) sent.push(JSON.parse(request.postData() ?? '{}').cmd);
  });
  return sent;
}

async function openDxfDialog(page) {
  await page.locator('[data-tour="outputs-menu"] > button').click();
  await page.getByRole('menuitem').last().click();
  await page.getByTestId('dxf-dialog').waitFor();
}

async function destinationListed(page) {
  const dialog = page.getByTestId('export-destination');
  await dialog.waitFor();
  await page.waitForFunction(() => document.querySelector('#export-destination-folder')?.value !== '');
  return dialog;
}

async function until(what, ok, tries = 75) {
  for (let i = 0; i < tries; i++) {
    const value = ok();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 200));
  }
  throw new Error(`timed out waiting for ${what}`);
}

// Each file opened by ezdxf (Debian's python3 carries it): R2000, millimetres, the sheet outline,
// the cut lines and, when asked for, the piece labels.
function readDxf(files) {
  const script = `
import json, sys, ezdxf
from ezdxf import recover
out = []
for path in sys.argv[1:]:
    doc, auditor = recover.readfile(path)
    layers = {}
    for e in doc.modelspace():
        layers[e.dxf.layer + ':' + e.dxftype()] = layers.get(e.dxf.layer + ':' + e.dxftype(), 0) + 1
    out.append({'version': doc.dxfversion, 'units': doc.header.get('$INSUNITS'), 'errors': len(auditor.errors), 'layers': layers})
print(json.dumps(out))`;
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, ...files], { encoding: 'utf8' }));
}

test('DXF files of a plan go to a folder made in the dialog, named apart, each a sound drawing; pinned, the next saves without asking', async () => {
  const page = await openJob();
  await openDxfDialog(page);
  const dxf = page.getByTestId('dxf-dialog');
  // From the export menu every cut template is chosen; the uncut sheet is named in the banner.
  assert.equal(await dxf.getByRole('checkbox', { checked: true }).count(), result.templates.length - 1);
  await dxf.getByText('1 patterns are uncut full sheets').waitFor();
  await page.screenshot({ path: join(shots, 'dxf-1280-dark-en.png') });
  await dxf.getByRole('button', { name: `Select All (${result.templates.length})` }).click();
  assert.equal(
    await page.getByTestId('dxf-hint').textContent(),
    `${result.templates.length} DXF files will be saved into one folder. Includes 1 uncut full sheets.`,
  );
  await dxf.getByRole('switch').check();
  await page.getByTestId('dxf-confirm').click();
  const dest = await destinationListed(page);
  const folderName = await page.locator('#export-destination-name').inputValue();
  assert.match(folderName, /^Kitchen_refit_\d{4}-\d{2}-\d{2}_DXF$/);
  await page.screenshot({ path: join(shots, 'destination-1280-dark-en.png') });
  // Into a folder made here, pinned for the next time.
  await page.locator('#export-destination-folder').fill(outDir);
  await page.locator('#export-destination-folder').press('Enter');
  await dest.getByRole('button', { name: '+ New Folder' }).click();
  await dest.getByPlaceholder('New folder name').fill('cnc');
  await dest.getByRole('button', { name: 'Create' }).click();
  await page.waitForFunction((p) => document.querySelector('#export-destination-folder')?.value === p, join(outDir, 'cnc'));
  assert.equal(await page.getByTestId('destination-target').textContent(), `${join(outDir, 'cnc', folderName)}/`);
  await dest.getByRole('checkbox').check();
  await page.getByTestId('destination-save').click();
  await dest.waitFor({ state: 'detached' });
  // The notice clears itself after a few seconds, so it is read first.
  const batch = join(outDir, 'cnc', folderName);
  await page.getByText(`${result.templates.length} DXF files saved to folder: ${batch}`).waitFor();
  const names = await until('the DXF batch', () => existsSync(batch) && readdirSync(batch).length === result.templates.length && readdirSync(batch).sort());
  const ids = result.templates.map((t) => t.template_id);
  assert.deepEqual(names, [`${ids[0]}_2440x1220.dxf`, `${ids[0]}_2440x1220_2.dxf`, ...ids.slice(2).map((id) => `${id}_2440x1220.dxf`)].sort());
  const drawings = readDxf(names.map((n) => join(batch, n)));
  for (const [i, d] of drawings.entries()) {
    assert.equal(d.version, 'AC1015', names[i]);
    assert.equal(d.units, 4, `${names[i]} in millimetres`);
    assert.equal(d.errors, 0, names[i]);
    assert.equal(d.layers['SHEET:LWPOLYLINE'], 1, `${names[i]} has its sheet outline`);
  }
  const cut = drawings.filter((_, i) => !names[i].startsWith('U-1'));
  assert.ok(cut.every((d) => d.layers['CUTS:LINE'] > 0 && d.layers['LABELS:TEXT'] > 0), 'cut templates carry cut lines and labels');
  const stored = JSON.parse(await page.evaluate(() => window.korvaIpc.loadAppSettingsJson()));
  assert.deepEqual(stored.exportRules.dxf, { directory: join(outDir, 'cnc'), dontAskAgain: true });
  // Pinned now: one template saves straight into the folder, with no dialog.
  const sent = commands(page);
  await openDxfDialog(page);
  await page.getByTestId('dxf-dialog').getByRole('button', { name: /^Active Only/ }).click();
  await page.getByTestId('dxf-confirm').click();
  const single = join(outDir, 'cnc', `${ids[0]}_2440x1220.dxf`);
  await page.getByText(`Saved to: ${single}`).waitFor();
  assert.ok(existsSync(single));
  assert.equal(await page.getByTestId('export-destination').count(), 0);
  assert.deepEqual(sent.filter((c) => c.startsWith('save_export') || c === 'list_browse_locations'), ['save_export_file']);
  assert.equal(readDxf([single])[0].layers['LABELS:TEXT'], undefined, 'labels are off unless asked for');
  await page.close();
});

test('a blank folder shows the error in the dialog and writes nothing (Arabic, light, 1040 × 680)', async () => {
  const page = await openJob({ width: 1040, height: 680, theme: 'light', lang: 'ar' });
  const sent = commands(page);
  await openDxfDialog(page);
  await page.screenshot({ path: join(shots, 'dxf-1040-light-ar.png') });
  await page.getByTestId('dxf-confirm').click();
  const dest = await destinationListed(page);
  await page.screenshot({ path: join(shots, 'destination-1040-light-ar.png') });
  await page.locator('#export-destination-folder').fill('   ');
  await page.getByTestId('destination-save').click();
  const alert = dest.getByRole('alert');
  assert.equal(await alert.textContent(), message('ar', 'exportDest.errNoDir'));
  await page.screenshot({ path: join(shots, 'destination-1040-light-ar-error.png') });
  assert.equal(sent.filter((c) => c.startsWith('save_export')).length, 0);
  assert.equal(await dest.count(), 1, 'the dialog stays open');
  const stored = JSON.parse(await page.evaluate(() => window.korvaIpc.loadAppSettingsJson()));
  assert.equal(stored.exportRules?.dxf?.dontAskAgain ?? false, false);
  await page.close();
});

test('the full report and the JPEG folders save straight into their pinned folders under their names', async () => {
  const pinned = join(outDir, 'pinned');
  const rule = { directory: `  ${pinned}  `, dontAskAgain: true };
  const page = await openJob({ exportRules: { pdf_report: rule, jpg_sheets: rule, jpg_assembly: rule } });
  const sent = commands(page);
  const menu = async (name) => {
    await page.locator('[data-tour="outputs-menu"] > button').click();
    await page.getByRole('menuitem', { name }).click();
  };

  await menu(/Save PDF \(Full Report\)/);
  const pdf = join(pinned, 'Kitchen_refit_kesim_raporu_en.pdf');
  await page.getByText(`Saved to: ${pdf}`).waitFor({ timeout: 60000 });
  execFileSync('qpdf', ['--check', pdf]);
  const [, w, h] = /Page size:\s+([\d.]+) x ([\d.]+) pts/.exec(execFileSync('pdfinfo', [pdf], { encoding: 'utf8' }));
  assert.deepEqual([Math.round(Number(w)), Math.round(Number(h))], [595, 842], 'A4 portrait');

  const day = new Date().toISOString().slice(0, 10);
  await menu(/Cutting Sheets — Batch JPG Folder/);
  const sheets = join(pinned, `Kitchen_refit_${day}_JPG`);
  const cutCount = result.templates.length - 1;
  await page.getByText(`${cutCount} JPG sheets saved to: ${sheets}`).waitFor({ timeout: 60000 });
  await menu(/Assembly Maps — Batch JPG Folder/);
  const maps = join(pinned, `Kitchen_refit_${day}_MONTAJ_JPG`);
  await page.getByText(`${result.assembly_maps.length} JPG sheets saved to: ${maps}`).waitFor({ timeout: 60000 });

  const sheetNames = readdirSync(sheets).sort();
  assert.deepEqual(sheetNames, result.templates.slice(0, -1).map((t, i) => `${String(i + 1).padStart(2, '0')}_${t.template_id}_2440x1220_x${t.repeat_count}.jpg`).sort());
  assert.deepEqual(readdirSync(maps), ['01_A1_Kitchen_wall_3600x2500.jpg']);
  // Each image opened by PIL at the size of a workshop sheet.
  const files = [...sheetNames.map((n) => join(sheets, n)), join(maps, '01_A1_Kitchen_wall_3600x2500.jpg')];
  const sizes = JSON.parse(execFileSync('/usr/bin/python3', ['-c', 'import json,sys\nfrom PIL import Image\nprint(json.dumps([[Image.open(p).format, *Image.open(p).size] for p in sys.argv[1:]]))', ...files], { encoding: 'utf8' }));
  assert.ok(sizes.every((s) => s[0] === 'JPEG' && s[1] === 1920 && s[2] === 1358), JSON.stringify(sizes));
  assert.equal(sent.filter((c) => c === 'list_browse_locations').length, 0, 'no dialog asked');
  await page.close();
});

// With the photographs of the first two tests, each window size in both themes and both languages.
test('both dialogs at 1280 × 840 light in Arabic and at 1040 × 680 dark in English', async () => {
  const page = await openJob();
  for (const [width, height, theme, lang] of [[1280, 840, 'light', 'ar'], [1040, 680, 'dark', 'en']]) {
    const tag = `${width}-${theme}-${lang}`;
    await showJob(page, { width, height, theme, lang });
    await openDxfDialog(page);
    await page.screenshot({ path: join(shots, `dxf-${tag}.png`) });
    await page.getByTestId('dxf-confirm').click();
    await destinationListed(page);
    await page.screenshot({ path: join(shots, `destination-${tag}.png`) });
    // Nothing of the dialog runs past the window.
    const box = await page.getByRole('dialog').boundingBox();
    assert.ok(box && box.y >= 0 && box.y + box.height <= height && box.x >= 0 && box.x + box.width <= width, `${tag}: destination inside the window`);
  }
  await page.close();
});
