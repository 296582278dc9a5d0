// The printed side of a plan: the report preview, the saved A4 PDF checked by
// qpdf and poppler, in English and Arabic; its pages rendered to PNG for a person to look at.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { addWall, openProject, plywoodWorkspace, reopenInArabic, setBudget } from './projects.mjs';
import { useSession } from './session.mjs';
import { openAs, pagesDrawnBy } from './workspace.mjs';

const session = useSession('report');
const shots = session.shots;
let exportDir;

before(() => {
  exportDir = mkdtempSync(join(tmpdir(), 'korva-report-exports-'));
});

after(() => {
  if (exportDir) rmSync(exportDir, { recursive: true, force: true });
});

// The sheets carry a 10 mm edge trim, drawn on the patterns.
const workspace = {
  ...plywoodWorkspace,
  plates_table: plywoodWorkspace.plates_table.map((p) => ({ ...p, edge_trim: 10 })),
};

// Every export of the given categories goes into `dir` without asking; the company header
// carries a logo, which the pages wait for.
async function pinExports(page, dir, categories) {
  await page.evaluate(
    async ({ dir, categories }) => {
      const canvas = document.createElement('canvas');
      canvas.width = 120;
      canvas.height = 60;
      const ctx = canvas.getContext('2d');
      ctx.fillStyle = '#1d4ed8';
      ctx.fillRect(0, 0, 120, 60);
      ctx.fillStyle = '#facc15';
      ctx.fillRect(12, 12, 36, 36);
      const settings = JSON.parse(localStorage.getItem('korva.app_settings.v1') ?? '{}');
      settings.exportRules = Object.fromEntries(categories.map((c) => [c, { directory: dir, dontAskAgain: true }]));
      settings.company = { companyName: 'Velmar Atölye', companySubtitle: '', logoDataUrl: canvas.toDataURL('image/png') };
      const text = JSON.stringify(settings);
      localStorage.setItem('korva.app_settings.v1', text);
      await window.korvaIpc.saveAppSettingsJson(text);
    },
    { dir, categories },
  );
  await page.reload();
  await page.locator('[data-screen="main"]').waitFor();
}

async function waitForFile(path, timeout = 20000) {
  const until = Date.now() + timeout;
  while (!existsSync(path)) {
    if (Date.now() > until) throw new Error(`${path} was not written`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The preview has finished drawing its pages.
async function previewReady(dialog, kind) {
  await dialog.locator(`[data-testid="report-preview-pages"][data-kind="${kind}"][aria-busy="false"]`).waitFor({ timeout: 30000 });
  const count = await dialog.getByTestId('report-page').count();
  assert.ok(count > 0, 'the preview shows pages');
  return count;
}

function checkPdf(path, pages) {
  execFileSync('qpdf', ['--check', path]);
  const info = execFileSync('pdfinfo', [path], { encoding: 'utf8' });
  assert.match(info, /Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
  assert.equal(Number(/Pages:\s+(\d+)/.exec(info)[1]), pages);
}

// Pages rendered by poppler, an independent reader, to look at.
function renderPages(path, prefix) {
  execFileSync('pdftoppm', ['-r', '90', '-png', path, join(shots, prefix)]);
}

async function shootAllLooks(page, name) {
  for (const [w, h] of [
    [1280, 840],
    [1040, 680],
  ]) {
    await page.setViewportSize({ width: w, height: h });
    for (const theme of ['dark', 'light']) {
      await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      await page.screenshot({ path: join(shots, `${name}-${theme}-${w}.png`) });
    }
  }
  await page.evaluate(() => document.documentElement.setAttribute('data-theme', localStorage.getItem('korva.theme.v1') ?? 'dark'));
  await page.setViewportSize({ width: 1280, height: 840 });
}

// The batch folder written for one export, and its files opened by PIL, an independent reader.
async function exportedImages(page, menuText, folderSuffix) {
  await page.locator('[data-popover="outputs"] > button').click();
  await page.getByRole('menuitem', { name: menuText }).click();
  // The notice comes once every file of the batch is written.
  await page.getByText(new RegExp(`JPG sheets saved to: .*${folderSuffix}`)).waitFor({ timeout: 30000 });
  const folder = readdirSync(exportDir).find((n) => n.endsWith(folderSuffix) && (folderSuffix !== '_JPG' || !n.endsWith('_MONTAJ_JPG')));
  assert.ok(folder, `a folder ending in ${folderSuffix}`);
  const dir = join(exportDir, folder);
  const names = readdirSync(dir).sort();
  const python = process.env.KORVA_SYSTEM_PYTHON ?? '/usr/bin/python3';
  const script = [
    'import json, sys',
    'from PIL import Image',
    'out = []',
    'for path, png in zip(sys.argv[1::2], sys.argv[2::2]):',
    '    im = Image.open(path); im.load(); out.append([im.format, im.size[0], im.size[1]]); im.convert("RGB").save(png)',
    'print(json.dumps(out))',
  ].join('\n');
  const args = names.flatMap((n) => [join(dir, n), join(shots, `jpg-${n.replace(/\.jpg$/, '.png')}`)]);
  const opened = JSON.parse(execFileSync(python, ['-c', script, ...args], { encoding: 'utf8' }));
  return { folder, names, opened };
}

const openPreview = async (page) => {
  await page.locator('[data-popover="outputs"] > button').click();
  await page.getByRole('menuitem').first().click();
  return page.getByRole('dialog');
};

test('the report of a plan previews and saves as an A4 PDF, in English and Arabic', async () => {
  const page = await openAs(session.browser.context, session.korva.address, workspace, 'u-admin');
  await page.setViewportSize({ width: 1280, height: 840 });
  await pinExports(page, exportDir, ['pdf_report', 'pdf_summary', 'jpg_sheets', 'jpg_assembly']);
  await openProject(page, 'Kat 3 / Blok-A');
  await addWall(page, { name: 'Kitchen wall', width: '3600', height: '2500', joist: '600' });
  await page.getByRole('button', { name: '+ Center Shaft' }).click();
  await addWall(page, { name: 'Salon (Kat 2)', width: '4200', height: '2700', quantity: '2' });
  await setBudget(page, { seed: '7', ms: 1500 });
  await page.getByRole('button', { name: /Optimize/ }).first().click();
  await page.getByTestId('result-figures').waitFor({ timeout: 30000 });

  // From the outputs menu the preview opens on the material extract.
  const dialog = await openPreview(page);
  await dialog.getByText('Material Requirement Extract — Print Preview').waitFor();
  assert.equal(await dialog.getByTestId('report-kind-SUMMARY').getAttribute('aria-pressed'), 'true');
  const summaryPages = await previewReady(dialog, 'SUMMARY');
  await page.screenshot({ path: join(shots, 'preview-summary-en.png') });
  // The extract is saved under its own category and name.
  await dialog.getByTestId('report-save').click();
  const summary = join(exportDir, 'Kat_3_Blok-A_malzeme_ekstresi_en.pdf');
  await waitForFile(summary);
  checkPdf(summary, summaryPages);

  // The full report adds the patterns and maps to the extract.
  await dialog.getByTestId('report-kind-FULL').click();
  const fullPages = await previewReady(dialog, 'FULL');
  assert.ok(fullPages > summaryPages, `${fullPages} full pages, ${summaryPages} extract pages`);
  assert.match(await dialog.getByTestId('report-preview-count').textContent(), new RegExp(`Kat 3 / Blok-A · ${fullPages} pages`));
  // Pages are drawn as they come into view: the last waits until it is scrolled to.
  const last = dialog.getByTestId('report-page').last();
  assert.equal(await last.getAttribute('data-shown'), null);
  await last.scrollIntoViewIfNeeded();
  await dialog.locator('[data-testid="report-page"][data-shown]').last().and(last).waitFor();
  // The zoom widens every page.
  const first = dialog.getByTestId('report-page').first();
  await dialog.getByRole('button', { name: '125%' }).click();
  assert.equal(Math.round((await first.boundingBox()).width), 775);
  await dialog.getByRole('button', { name: '100%' }).click();
  await shootAllLooks(page, 'preview-full-en');

  // Saved into the pinned folder under the kind's name.
  await dialog.getByTestId('report-save').click();
  const pdf = join(exportDir, 'Kat_3_Blok-A_tam_rapor_en.pdf');
  await waitForFile(pdf);
  await page.getByText(/Saved to:.*tam_rapor_en\.pdf/).waitFor();
  checkPdf(pdf, fullPages);
  // The pages were drawn by the page workers, none of which failed.
  const drawnBy = await pagesDrawnBy(page, 'reportPages');
  assert.ok(drawnBy.workers > 0, 'the report pages are drawn in workers');
  assert.equal(drawnBy.failures, 0);
  renderPages(pdf, 'full-en');

  await dialog.getByRole('button', { name: 'Close' }).click();
  await dialog.waitFor({ state: 'detached' });

  // The cutting patterns and the assembly maps as large images, one per pattern and per map.
  const date = new Date().toISOString().slice(0, 10);
  const sheets = await exportedImages(page, /Cutting Sheets — Batch JPG Folder/, '_JPG');
  assert.equal(sheets.folder, `Kat_3_Blok-A_${date}_JPG`);
  assert.ok(sheets.names.length > 0);
  sheets.names.forEach((n, i) => assert.match(n, new RegExp(`^${String(i + 1).padStart(2, '0')}_T-\\d+_2440x1220_x\\d+\\.jpg$`)));
  const maps = await exportedImages(page, /Assembly Maps — Batch JPG Folder/, '_MONTAJ_JPG');
  assert.equal(maps.folder, `Kat_3_Blok-A_${date}_MONTAJ_JPG`);
  assert.deepEqual(maps.names, ['01_A1_Kitchen_wall_3600x2500.jpg', '02_A2_Salon_Kat_2_4200x2700.jpg']);
  for (const image of [...sheets.opened, ...maps.opened]) assert.deepEqual(image, ['JPEG', 1920, 1358]);

  // The same plan in Arabic, right to left.
  await reopenInArabic(page);
  await page.getByRole('tab').nth(1).click();
  await page.getByTestId('result-figures').waitFor({ timeout: 30000 });
  const arabic = await openPreview(page);
  await arabic.getByTestId('report-kind-FULL').click();
  const arPages = await previewReady(arabic, 'FULL');
  await shootAllLooks(page, 'preview-full-ar');
  await arabic.getByTestId('report-save').click();
  const arPdf = join(exportDir, 'Kat_3_Blok-A_tam_rapor_ar.pdf');
  await waitForFile(arPdf);
  checkPdf(arPdf, arPages);
  renderPages(arPdf, 'full-ar');
  await page.evaluate(() => localStorage.removeItem('kavopt.locale_pref.v1'));
  await page.close();
});
