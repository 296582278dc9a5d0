// Builds the label PDF of 13 labels (or --count N) per preset with the interface's own drawing
// code, served by a Vite dev server on loopback, in Chromium (the browser tests' one) or with
// --webkit in WebKitGTK's MiniBrowser under Xvfb (the desktop window's engine), on the page's
// thread or with --workers in the page workers the labels dialog draws with, and prints the
// best time of --runs runs per preset. With --out DIR the PDFs are written there so an
// independent reader (qpdf, pdfinfo, zbarimg) can check them.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { startBrowser } from '../../ui/browser-tests/korva.mjs';

const { values: opts } = parseArgs({
  options: {
    count: { type: 'string', default: '13' },
    runs: { type: 'string', default: '3' },
    out: { type: 'string' },
    webkit: { type: 'boolean', default: false },
    workers: { type: 'boolean', default: false },
    minibrowser: { type: 'string', default: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser' },
  },
});
const PRESETS = ['THERMAL100X70', 'THERMAL100X50', 'ISO_A4_AVERY_L7160', 'US_LETTER_AVERY5160'];

// Runs in the page: every preset in turn, the PDFs and times posted back to /result.
const PAGE_SCRIPT = `
const { renderLabelPages } = await import('/src/labels/labelSheets.ts');
const { drawLabelPages } = await import('/src/labels/labelPages.ts');
const { sampleLabel } = await import('/src/testSupport/testLabels.ts');
const { bytesToBase64 } = await import('/src/ipc/bytes.ts');
const q = new URLSearchParams(location.search);
const count = Number(q.get('count'));
const runs = Number(q.get('runs'));
// In the page workers, as the labels dialog draws, or on the page's thread.
const draw = q.get('workers') === '1' ? drawLabelPages : (l, o, p, onPage) => renderLabelPages(l, o, p, undefined, onPage);
const labels = Array.from({ length: count }, (_, i) =>
  sampleLabel({ serial_code: 'A' + (1 + (i % 4)) + '-' + String(i + 1).padStart(2, '0'), mount_code: 'A1-' + (i + 1), cut_order: i + 1 }));
const results = [];
for (const preset of ${JSON.stringify(PRESETS)}) {
  const options = { preset, unit_system: 'MM_AND_INCH', sort_order: 'CUTTING_ORDER', language: 'EN', include_barcode: true,
    project_title: 'Kitchen', company_name: 'Workshop', company_subtitle: 'Cabinets', company_logo_data_url: '' };
  let best = Infinity, bytes = null, pages = 0, steps = 0;
  for (let r = 0; r < runs; r += 1) {
    steps = 0;
    const started = performance.now();
    const drawn = await draw(labels, options, null, () => (steps += 1));
    bytes = drawn.pdfBytes();
    best = Math.min(best, performance.now() - started);
    pages = drawn.pages.length;
  }
  results.push({ preset, ms: best, pages, steps, size: bytes.length, pdf: bytesToBase64(bytes) });
}
// Workers that failed leave the drawing to the page's thread and say why in the interface's log.
const failed = JSON.parse(localStorage.getItem('kavopt.diag_logs.v1') ?? '[]').filter((e) => /page workers failed/.test(e.summary)).map((e) => e.details);
await fetch('/result', { method: 'POST', body: JSON.stringify({ agent: navigator.userAgent, results, failed }) });
`;

const root = fileURLToPath(new URL('../../ui/', import.meta.url));
// Vite is the interface's own dev dependency, found from the interface's folder.
const viteDir = dirname(createRequire(join(root, 'package.json')).resolve('vite/package.json'));
const { createServer } = await import(pathToFileURL(join(viteDir, 'dist/node/index.js')).href);
let answered;
const answer = new Promise((resolve) => (answered = resolve));
// Its own page and the answer's address, ahead of the dev server's own pages.
const benchPages = {
  name: 'bench-pages',
  configureServer(server) {
    server.middlewares.use('/bench.html', (_req, res) => {
      res.setHeader('Content-Type', 'text/html');
      res.end(`<!doctype html><meta charset="utf-8"><body><script type="module">${PAGE_SCRIPT}</script></body>`);
    });
    server.middlewares.use('/result', (req, res) => {
      let body = '';
      req.on('data', (c) => (body += c));
      req.on('end', () => {
        res.end('ok');
        answered(JSON.parse(body));
      });
    });
  },
};
// The label code never seals a local copy; the module it imports along the way gets blank keys.
const noContainerKeys = {
  name: 'bench-container-keys',
  resolveId: (id) => (id === 'virtual:korva-container-keys' ? '\0keys' : null),
  load: (id) => (id === '\0keys' ? `export const cipherKeyHex = '${'0'.repeat(64)}'; export const macKeyHex = '${'0'.repeat(64)}';` : null),
};
const server = await createServer({
  root, configFile: false, plugins: [noContainerKeys, benchPages], logLevel: 'error', server: { host: '127.0.0.1', port: 0 },
});
await server.listen();
const url = `http://127.0.0.1:${server.httpServer.address().port}/bench.html?count=${opts.count}&runs=${opts.runs}&workers=${opts.workers ? 1 : 0}`;

let stop;
if (opts.webkit) {
  const child = spawn('xvfb-run', ['-a', opts.minibrowser, url], { stdio: 'ignore', detached: true });
  stop = () => {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
  };
} else {
  const browser = await startBrowser();
  const page = await browser.context.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  if (process.env.BENCH_DEBUG) {
    page.on('console', (m) => console.error('console:', m.text()));
    page.on('worker', (w) => { console.error('worker:', w.url()); w.on('console', (m) => console.error('worker console:', m.text())); });
  }
  await page.goto(url);
  stop = () => browser.stop();
}
const timeout = setTimeout(() => answered(null), 300000);
const outcome = await answer;
clearTimeout(timeout);
await stop();
await server.close();
if (!outcome) {
  console.error('no answer from the page within 300 s');
  process.exit(1);
}
console.log(`labels per export: ${opts.count}, best of ${opts.runs} runs, ${opts.workers ? 'in page workers' : "on the page's thread"}; ${outcome.agent}`);
if (outcome.failed.length > 0) console.log(`the page workers failed, the page's thread drew: ${outcome.failed.join('; ')}`);
for (const r of outcome.results) {
  console.log(`${r.preset.padEnd(20)} ${String(r.pages).padStart(3)} pages  ${r.ms.toFixed(0).padStart(6)} ms  ${(r.size / 1024).toFixed(0)} KiB  progress steps ${r.steps}`);
  if (opts.out) {
    mkdirSync(opts.out, { recursive: true });
    writeFileSync(join(opts.out, `${r.preset}.pdf`), Buffer.from(r.pdf, 'base64'));
  }
}
if (opts.out) for (const r of outcome.results) execFileSync('qpdf', ['--check', join(opts.out, `${r.preset}.pdf`)], { stdio: 'ignore' });
