// The labels dialog on a real plan, for the label browser tests: one back end and browser per
// file, a pinned labels folder the files are saved into, and the independent readers (qpdf,
// poppler, zbar) of what the interface wrote.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { addWall, openProject, plywoodWorkspace as workspace } from './projects.mjs';
import { useSession } from './session.mjs';
import { openAs, TOUR_SEEN } from './workspace.mjs';

export const run = (cmd, args) => execFileSync(cmd, args, { encoding: 'utf8' });
export const SERIAL = /^A1\.\d+-\d+$/;

// Serial codes zbar finds in a picture.
export function decode(file) {
  let out = '';
  try {
    out = run('zbarimg', ['--quiet', '--raw', '-Sdisable', '-Scode128.enable', file]);
  } catch (error) {
    // zbarimg ends with 4 when it finds nothing.
    if (error.status !== 4) throw error;
  }
  return out.split('\n').map((s) => s.trim()).filter((s) => s !== '');
}

export function pdfInfo(path) {
  run('qpdf', ['--check', path]);
  const info = run('pdfinfo', [path]);
  return { pages: Number(/Pages:\s+(\d+)/.exec(info)[1]), size: /Page size:\s+([^\n]+)/.exec(info)[1].trim() };
}

export async function openLabels(page) {
  await page.locator('[data-popover="outputs"] > button').click();
  await page.getByRole('menuitem').nth(2).click();
  await page.getByTestId('labels-dialog').waitFor();
}

export const choosePreset = (page, id) => page.locator(`[data-preset="${id}"]`).click();
// 0 CSV, 1 PDF, 2 print.
export const dialogButton = (page, index) => page.getByRole('dialog').locator('footer button').nth(index);

// Whole sheets (one uncut label each) or a smaller wall that the plan cuts from sheets.
export async function planHall(page, { width = '2440', height = '1220', quantity = '31' } = {}) {
  await openProject(page, 'Hall panels');
  await addWall(page, { name: 'Hall', width, height, quantity });
  const advanced = page.getByTestId('advanced-solver');
  if ((await advanced.getAttribute('aria-expanded')) !== 'true') await advanced.click();
  const maxPlus = page.getByLabel('Max+ Auto-Tune');
  if (await maxPlus.isChecked()) await maxPlus.uncheck();
  await page.getByTestId('time-budget').fill('1000');
  await page.getByTestId('seed-input').fill('3');
  await page.getByRole('button', { name: /Optimize/ }).first().click();
  await page.getByTestId('result-figures').waitFor({ timeout: 60000 });
}

export function useLabelSession(name) {
  const session = useSession(name);
  let exportsDir;
  before(() => {
    exportsDir = mkdtempSync(join(tmpdir(), 'korva-labels-'));
  });
  after(() => exportsDir && rmSync(exportsDir, { recursive: true, force: true }));
  return {
    shots: session.shots,
    exportsDir: () => exportsDir,
    // The browser profile is shared by the tests of a file: each names its language and theme.
    openWorkspace: ({ locale = 'en', theme = 'dark' } = {}) =>
      openAs(session.browser.context, session.korva.address, workspace, 'u-admin', { ...TOUR_SEEN, 'kavopt.locale_pref.v1': locale, 'korva.theme.v1': theme }, {
        exportRules: { labels: { directory: exportsDir, dontAskAgain: true } },
      }),
    async savedFile(fileName) {
      const path = join(exportsDir, fileName);
      for (let i = 0; i < 300 && !existsSync(path); i += 1) await new Promise((r) => setTimeout(r, 100));
      assert.ok(existsSync(path), `${fileName} was saved; the folder holds ${readdirSync(exportsDir).join(', ')}`);
      return path;
    },
    // A page rendered to PNG: at 300 dpi for zbar, at a lower one for looking at it.
    renderPage(pdf, page, dpi, stem) {
      const out = join(session.shots, stem);
      run('pdftoppm', ['-r', String(dpi), '-f', String(page), '-l', String(page), '-singlefile', '-png', pdf, out]);
      return `${out}.png`;
    },
  };
}
