import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { startBrowser, startKorva } from './korva.mjs';

let korva;
let browser;

before(async () => {
  korva = await startKorva();
  browser = await startBrowser();
});

after(async () => {
  await browser?.stop();
  await korva?.stop();
});

test('the page loads dark and reaches the back end', async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(korva.address);
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  assert.equal(await page.title(), 'Korva — by Velmar');
  // The token left the address bar; the engine line is the back end's answer.
  assert.equal(new URL(page.url()).hash, '');
  const version = page.getByTestId('engine-version');
  await version.filter({ hasNotText: '…' }).waitFor();
  assert.match(await version.textContent(), /^2\.9\.0-/);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a chosen theme persists across a reload', async () => {
  const page = await browser.context.newPage();
  await page.goto(korva.address);
  await page.getByRole('button', { name: 'Light' }).click();
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  await page.reload();
  await page.getByRole('button', { name: 'Light', pressed: true }).waitFor();
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  assert.equal(await page.evaluate(() => localStorage.getItem('korva.theme.v1')), 'light');
  await page.close();
});
