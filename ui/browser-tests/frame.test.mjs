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

test('the page loads dark, reaches the back end and settles on its first screen', async () => {
  const page = await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(korva.address);
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark');
  assert.equal(await page.title(), 'Korva — by Velmar');
  // The token left the address bar; the engine answers through the page's command client.
  assert.equal(new URL(page.url()).hash, '');
  await page.waitForFunction(() => 'korvaIpc' in window);
  const info = await page.evaluate(() => window.korvaIpc.getEngineInfo());
  assert.match(info.engine_version, /^2\.9\.0-/);
  // A fresh data folder holds no user: after the start-up splash comes the log-in screen.
  await page.locator('[data-screen="login"]').waitFor();
  assert.deepEqual(errors, []);
  await page.close();
});

test('a chosen theme persists across a reload', async () => {
  const page = await browser.context.newPage();
  await page.goto(korva.address);
  await page.locator('[data-screen="login"]').waitFor();
  await page.evaluate(() => localStorage.setItem('korva.theme.v1', 'light'));
  await page.reload();
  await page.locator('[data-screen="login"]').waitFor();
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light');
  await page.evaluate(() => localStorage.removeItem('korva.theme.v1'));
  await page.close();
});
