// A person's first steps in a project: the disclaimer, a new project on a material, and walls
// added through the quick-add row.
import { adminRole, document, user } from './workspace.mjs';

// One administrator and an 18 mm plywood with one 2440 × 1220 sheet.
export const plywoodWorkspace = {
  ...document({ roles: [adminRole], users: [user('u-admin', 'role-admin', 'Ada Admin')] }),
  materials_table: [
    { id: 'mat-ply', name: 'Plywood 18', kerf: 4, has_grain: false, grain_direction: 'NONE', min_usable_offcut: 60, sort_order: 0 },
  ],
  plates_table: [
    { id: 'ply-2440', material_id: 'mat-ply', label: '2440×1220', width: 2440, height: 1220, edge_trim: 0, cost: 1450, max_quantity: null, enabled: true, sort_order: 0 },
  ],
};

// The liability disclaimer stands before the first work of a user; it is accepted as a person does.
export async function acceptDisclaimer(page) {
  const gate = page.getByTestId('disclaimer-gate');
  try {
    await gate.waitFor({ timeout: 4000 });
  } catch {
    return;
  }
  await page.getByTestId('pledge-spotlight').check();
  await page.getByTestId('pledge-general').check();
  await page.waitForFunction(() => !document.querySelector('[data-testid="gate-accept"]')?.disabled, null, { timeout: 8000 });
  await page.getByTestId('gate-accept').click();
  await gate.waitFor({ state: 'detached' });
}

export async function openProject(page, name, materialId = 'mat-ply') {
  await acceptDisclaimer(page);
  await page.getByRole('button', { name: '+ New Project' }).filter({ visible: true }).first().click();
  await page.locator('[data-tour="workflow-steps"]').waitFor();
  await page.getByRole('button', { name: /Untitled Project/ }).last().click();
  await page.locator('#active-tab-project-name').fill(name);
  await page.keyboard.press('Escape');
  await page.getByTestId('material-select').selectOption(materialId);
}

export async function addWall(page, { name, width, height, joist, quantity = '1' }) {
  const form = page.getByTestId('quick-add');
  await form.getByLabel('Area / Room name').fill(name);
  await form.getByLabel('Qty').fill(quantity);
  await form.getByLabel('Width (mm)').fill(width);
  await form.getByLabel('Height (mm)').fill(height);
  if (joist) {
    const field = form.getByRole('textbox', { name: 'Joist spacing (mm)' });
    if (!(await field.isVisible())) await form.getByRole('button', { name: 'Settings' }).click();
    await field.fill(joist);
  }
  await form.getByRole('button', { name: '+ Add' }).click();
}

// A fixed seed and time budget, without the automatic tuning, so a run is short and repeatable.
export async function setBudget(page, { seed, ms }) {
  const advanced = page.getByTestId('advanced-solver');
  if ((await advanced.getAttribute('aria-expanded')) !== 'true') await advanced.click();
  const maxPlus = page.getByLabel('Max+ Auto-Tune');
  if (await maxPlus.isChecked()) await maxPlus.uncheck();
  await page.getByTestId('time-budget').fill(String(ms));
  await page.getByTestId('seed-input').fill(seed);
}

// The page reloaded in Arabic (right to left), back on the first saved project.
export async function reopenInArabic(page) {
  await page.evaluate(() => localStorage.setItem('kavopt.locale_pref.v1', 'ar'));
  await page.reload();
  await page.locator('[data-screen="main"]').waitFor();
  await page.waitForFunction(() => document.documentElement.dir === 'rtl');
  await page.getByRole('button', { name: /^فتح/ }).first().click();
  await page.locator('[data-tour="workflow-steps"]').waitFor();
}
