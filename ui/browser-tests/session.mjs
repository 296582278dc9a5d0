// The set-up every browser-test file shares: one back end and one browser for the file, its
// screenshot folder, and the commands the page sends.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { startBrowser, startKorva } from './korva.mjs';

// Starts korva and Chromium before the file's tests and stops them after; `session.korva` and
// `session.browser` are set once the tests run.
export function useSession(name, browserOptions = {}) {
  const session = { korva: null, browser: null, shots: screenshotDir(name) };
  before(async () => {
    mkdirSync(session.shots, { recursive: true });
    session.korva = await startKorva();
    session.browser = await startBrowser(browserOptions);
  });
  after(async () => {
    await session.browser?.stop();
    await session.korva?.stop();
  });
  return session;
}

// The two window sizes every screen is judged at.
export const WINDOW_SIZES = [
  { width: 1280, height: 840 },
  { width: 1040, height: 680 },
];

// Pictures in both themes through the theme switch itself (under an open dialog, so by a DOM
// click): `<name>-light.png` and `<name>-dark.png` in `dir`.
export async function picturesInBothThemes(page, dir, name) {
  for (const [index, theme] of [[0, 'light'], [1, 'dark']]) {
    await page.evaluate((i) => document.querySelectorAll('[role="group"][aria-label*=" / "] button')[i].click(), index);
    await page.waitForFunction((t) => document.documentElement.dataset.theme === t, theme);
    await page.screenshot({ path: join(dir, `${name}-${theme}.png`) });
  }
}

export function screenshotDir(name) {
  return join(process.env.KORVA_SCREENSHOTS ?? join(process.env.TMPDIR ?? '/tmp', 'korva-screenshots'), name);
}

// The arguments of every call of `command` the page makes on the loopback transport.
export function recordCalls(page, command) {
  const calls = [];
  page.on('request', (request) => {
    if (!request.url().endsWith('/ipc/invoke')) return;
    const body = JSON.parse(request.postData() ?? '{}');
    if (body.cmd === command) calls.push(body.args);
  });
  return calls;
}
