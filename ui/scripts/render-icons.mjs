// Renders public/favicon.svg into the document's PNG icons and the window icon sizes.
// Run by hand after the mark changes: node scripts/render-icons.mjs
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const svg = readFileSync(new URL('../public/favicon.svg', import.meta.url), 'utf8');
const targets = [
  ['public/favicon-32x32.png', 32],
  ['public/apple-touch-icon.png', 180],
  ...[16, 24, 32, 48, 64, 128, 256].map((s) => [`../app/src/shell/icons/${s}x${s}.png`, s]),
];

const profile = mkdtempSync(join(tmpdir(), 'korva-icons-'));
const context = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'],
});
try {
  const page = await context.newPage();
  for (const [file, size] of targets) {
    await page.setViewportSize({ width: size, height: size });
    const src = `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
    await page.setContent(`<html><body style="margin:0;background:transparent"><img src="${src}" width="${size}" height="${size}"></body></html>`);
    await page.screenshot({ path: new URL(`../${file}`, import.meta.url).pathname, omitBackground: true });
  }
} finally {
  await context.close();
  rmSync(profile, { recursive: true, force: true });
}
