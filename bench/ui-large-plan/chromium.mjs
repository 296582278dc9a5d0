// The steps in Debian's Chromium (playwright-core) against the real back end over its loopback
// HTTP transport: the frames and long tasks of each step, and per input the time to the next paint.
import { createReadStream, existsSync, mkdirSync, readdirSync, statSync, writeFileSync } from 'node:fs';
import { request as httpRequest, createServer } from 'node:http';
import { extname, join, resolve } from 'node:path';
import { startBrowser, startKorva } from '../../ui/browser-tests/korva.mjs';
import { openAs, TOUR_SEEN } from '../../ui/browser-tests/workspace.mjs';
import { FIRST_PAGE_SHOWN, installMeters, pageStages, savedPdf, showing, summarise } from './figures.mjs';
import { PIN } from './workspace.mjs';

// The functions that took the most time of their own during a step (with --profile).
function printProfile(name, profile) {
  const self = new Map();
  const dt = (profile.endTime - profile.startTime) / 1000 / Math.max(1, profile.samples.length);
  for (const node of profile.nodes) {
    const { functionName, url, lineNumber, columnNumber } = node.callFrame;
    if (!url && ['(idle)', '(program)', '(garbage collector)'].includes(functionName) === false && !functionName) continue;
    const key = `${functionName || '(anonymous)'} ${url.split('/').pop()}:${lineNumber + 1}:${columnNumber + 1}`;
    self.set(key, (self.get(key) ?? 0) + node.hitCount * dt);
  }
  const top = [...self].filter(([k]) => !k.startsWith('(idle)')).sort((a, b) => b[1] - a[1]).slice(0, 12);
  console.log(`profile of "${name}":`);
  for (const [key, ms] of top) console.log(`  ${ms.toFixed(0).padStart(6)} ms  ${key}`);
}

// A DevTools trace of a step (with --trace DIR): the file to open in DevTools, and per long task
// of the page's main thread the kinds of work with the most time of their own.
const TRACE_CATEGORIES = ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'toplevel', 'v8.execute', 'blink.user_timing', 'loading', 'disabled-by-default-devtools.timeline.invalidationTracking'];
function printTrace(name, events) {
  const threads = new Map();
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') threads.set(`${e.pid}:${e.tid}`, e.args.name);
  const main = events.filter((e) => e.ph === 'X' && threads.get(`${e.pid}:${e.tid}`) === 'CrRendererMain').sort((a, b) => a.ts - b.ts || b.dur - a.dur);
  const tasks = main.filter((e) => e.name === 'RunTask' && e.dur > 50_000);
  console.log(`trace of "${name}": ${tasks.length} task(s) over 50 ms`);
  for (const task of tasks) {
    const inside = main.filter((e) => e !== task && e.ts >= task.ts && e.ts + e.dur <= task.ts + task.dur);
    const own = new Map();
    const stack = [{ end: task.ts + task.dur, key: '(task)', start: task.ts, children: 0 }];
    const close = (until) => {
      while (stack.length > 1 && stack[stack.length - 1].end <= until) {
        const done = stack.pop();
        own.set(done.key, (own.get(done.key) ?? 0) + (done.end - done.start - done.children));
        stack[stack.length - 1].children += done.end - done.start;
      }
    };
    for (const e of inside) {
      close(e.ts);
      const data = e.args?.data ?? {};
      const what = data.functionName || data.type || (data.url ? data.url.split('/').pop() : '');
      const key = what ? `${e.name} ${what}${data.lineNumber ? `:${data.lineNumber}` : ''}` : e.name;
      stack.push({ end: e.ts + e.dur, key, start: e.ts, children: 0 });
    }
    close(Infinity);
    const top = stack[0];
    own.set('(task)', task.dur - top.children);
    const list = [...own].sort((a, b) => b[1] - a[1]).slice(0, 8);
    console.log(`  task ${(task.dur / 1000).toFixed(0)} ms at ${((task.ts - events.find((e) => e.ts > 0).ts) / 1000).toFixed(0)} ms: ${list.map(([k, v]) => `${k} ${(v / 1000).toFixed(0)}`).join(' · ')}`);
  }
}


const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff': 'font/woff', '.woff2': 'font/woff2', '.svg': 'image/svg+xml', '.png': 'image/png', '.json': 'application/json' };

// The interface from a build folder in front of the back end: its files are served here, and every
// other request goes on to the back end as it came, with the back end's own Host and Origin. No
// request passes through the browser's request interception, which would copy a save's body.
async function serveBuild(dist, address) {
  const backend = new URL(address);
  const root = resolve(dist);
  const policy = (await fetch(`${backend.origin}/`)).headers.get('content-security-policy');
  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url, backend.origin).pathname);
    const file = join(root, path === '/' ? 'index.html' : path);
    if (req.method === 'GET' && !path.startsWith('/ipc') && file.startsWith(`${root}/`) && existsSync(file) && statSync(file).isFile()) {
      res.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream', 'Cache-Control': 'no-cache', ...(policy ? { 'Content-Security-Policy': policy } : {}) });
      createReadStream(file).pipe(res);
      return;
    }
    // A page of another site gets nothing here either.
    if (req.headers.origin && req.headers.origin !== `http://${req.headers.host}`) {
      res.writeHead(403).end();
      return;
    }
    const headers = { ...req.headers, host: backend.host, ...(req.headers.origin ? { origin: backend.origin } : {}) };
    const onward = httpRequest({ host: backend.hostname, port: backend.port, method: req.method, path: req.url, headers }, (answer) => {
      res.writeHead(answer.statusCode, answer.headers);
      answer.pipe(res);
    });
    onward.on('error', () => res.destroy());
    req.pipe(onward);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return {
    address: `http://127.0.0.1:${server.address().port}/${backend.hash}`,
    close: () => {
      server.closeAllConnections();
      return new Promise((r) => server.close(r));
    },
  };
}

// One run of every step on a fresh back end and browser; the rows of figures and the saved files.
export async function inChromium(doc, setup) {
  const { opts, exportsDir, switches, keys, offcutCount, auditCount, areaCount: areaCount50, labelCounts, saveWaitMs: SAVE_WAIT_MS } = setup;
  const korva = await startKorva();
  const browser = await startBrowser({ viewport: { width: Number(opts.width), height: Number(opts.height) } });
  // The interface from a build folder instead of the one the program embeds: a change to the
  // interface is measured without building the program again.
  const build = opts.ui ? await serveBuild(opts.ui, korva.address) : null;
  const rows = [];
  const saved = [];
  // The bytes of every vault save the page sends (from the page or its save worker).
  const saveBytes = [];
  browser.context.on('request', (request) => {
    if (!request.url().endsWith('/ipc/invoke')) return;
    const body = request.postDataBuffer();
    if (body && body.subarray(0, 40).toString('latin1').startsWith('{"cmd":"save_workspace_vault"')) saveBytes.push(body.length);
  });
  try {
    await browser.context.addInitScript(installMeters, false);
    const page = await openAs(browser.context, build?.address ?? korva.address, doc, 'u-admin', TOUR_SEEN, {
      exportRules: Object.fromEntries(['labels', 'pdf_report'].map((c) => [c, { directory: exportsDir, dontAskAgain: true }])),
    });
    const now = () => page.evaluate(() => performance.now());
    const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    // One step: what it does, then the frames and long tasks from its start to two frames after it.
    const cdp = opts.profile ? await page.context().newCDPSession(page) : null;
    if (cdp) {
      await cdp.send('Profiler.enable');
      await cdp.send('Profiler.setSamplingInterval', { interval: 250 });
    }
    // `inputs` is the number of person's inputs in the step (clicks, keys); `from` a start other
    // than now (start-up counts from the navigation); `after` a quiet time kept in the step, for
    // work that follows what is drawn (saves).
    const tracer = opts.trace ? await page.context().newCDPSession(page) : null;
    // The page's main-thread time (every task's duration, summed by the browser): what a step costs
    // the page whether or not any single task is long.
    const metrics = await page.context().newCDPSession(page);
    await metrics.send('Performance.enable', { timeDomain: 'threadTicks' });
    const taskMs = async () => (await metrics.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value * 1000;
    if (tracer) mkdirSync(opts.trace, { recursive: true });
    const stopTrace = async (name) => {
      const complete = new Promise((resolve) => tracer.once('Tracing.tracingComplete', resolve));
      await tracer.send('Tracing.end');
      const { stream } = await complete;
      const parts = [];
      for (;;) {
        const chunk = await tracer.send('IO.read', { handle: stream, size: 1 << 22 });
        parts.push(chunk.base64Encoded ? Buffer.from(chunk.data, 'base64') : Buffer.from(chunk.data));
        if (chunk.eof) break;
      }
      await tracer.send('IO.close', { handle: stream });
      const text = Buffer.concat(parts).toString('utf8');
      writeFileSync(join(opts.trace, `${name.replace(/[^a-z0-9]+/gi, '-').replace(/^-|-$/g, '')}.json`), text);
      const parsed = JSON.parse(text);
      printTrace(name, Array.isArray(parsed) ? parsed : parsed.traceEvents);
    };
    const step = async (name, action, { perAction = 1, inputs = perAction, from: start, after = 0 } = {}) => {
      if (cdp) await cdp.send('Profiler.start');
      if (tracer) await tracer.send('Tracing.start', { transferMode: 'ReturnAsStream', traceConfig: { includedCategories: TRACE_CATEGORIES } });
      const from = start ?? (await now());
      const savesBefore = saveBytes.length;
      const busyBefore = start === undefined ? await taskMs() : NaN;
      const shown = await action();
      await settle();
      const quiet = after > 0 ? await now() : undefined;
      if (after > 0) await page.waitForTimeout(after);
      const to = await now();
      const busy = (await taskMs()) - busyBefore;
      if (cdp) printProfile(name, (await cdp.send('Profiler.stop')).profile);
      if (tracer) await stopTrace(name);
      const { meter, origin, nodes } = await page.evaluate(() => ({
        meter: window.__meter, origin: performance.timeOrigin, nodes: document.getElementsByTagName('*').length,
      }));
      const stages = await page.evaluate(pageStages, from);
      rows.push({ name, perAction, nodes, busy, stages, saves: saveBytes.slice(savesBefore), ...showing(meter, origin, from, shown), ...summarise(meter, from, to, { inputCount: inputs, timedInputs: true, quiet }) });
    };
    // The page's clock when the element first shows, checked every frame.
    const shownAt = (selector) =>
      page.waitForFunction((sel) => (document.querySelector(sel) ? performance.now() : null), selector, { polling: 'raf', timeout: 60000 }).then((h) => h.jsonValue());
    const section = (id) => page.locator(`[data-section="${id}"]`).first().click();
    const projectCard = '[data-testid="project-card"]';
    const savedFile = (before) => savedPdf(exportsDir, before).then((file) => (saved.push(file), file));
  
    await step('start-up with the workspace', async () => {
      await page.reload({ waitUntil: 'commit' });
      return shownAt(`[data-screen="main"] ${projectCard}`);
    }, { from: 0, inputs: 0, after: 1000 });
  
    await page.evaluate(() => sessionStorage.removeItem('korva.active_user_id.v1'));
    await page.reload();
    await page.locator('[data-screen="login"]').waitFor();
    await page.locator('[data-user-id="u-admin"]').first().click();
    await page.getByTestId('pin-input').fill(PIN);
    await settle();
    await step('sign-in', async () => {
      await page.getByTestId('pin-input').press('Enter');
      return shownAt(`[data-screen="main"] ${projectCard}`);
    }, { after: SAVE_WAIT_MS });
  
    const cards = page.locator('aside button').filter({ hasText: /^T-/ });
    await step('open saved plan', async () => {
      await page.locator(projectCard, { hasText: 'Large plan' }).getByRole('button', { name: 'Open →' }).click();
      await page.getByTestId('result-figures').waitFor({ timeout: 60000 });
      await page.getByTestId('sheet-canvas').getByText(/T-1 ×/).waitFor();
    });
    // The cards are drawn in slices after the first pattern: counted once their number holds.
    await cards.first().waitFor();
    let count = 0;
    for (let held = 0; held < 3; ) {
      const seen = await cards.count();
      held = seen === count ? held + 1 : 0;
      count = seen;
      await page.waitForTimeout(100);
    }
    const picks = Array.from({ length: Math.min(switches, count) }, (_, i) => Math.floor((i * count) / Math.min(switches, count)));
    await step(`switch ${picks.length} patterns`, async () => {
      for (const i of picks) {
        await cards.nth(i).click();
        await page.getByTestId('sheet-canvas').getByText(new RegExp(`T-${i + 1} ×`)).waitFor();
      }
    }, { perAction: picks.length });
    await step('zoom pattern in ×6 and out', async () => {
      const canvas = page.getByTestId('sheet-canvas');
      for (let i = 0; i < 6; i += 1) await canvas.getByRole('button', { name: 'Zoom in' }).click();
      for (let i = 0; i < 6; i += 1) await canvas.getByRole('button', { name: 'Zoom out' }).click();
    }, { perAction: 12 });
    await step('open assembly maps', async () => {
      await page.getByRole('button', { name: 'Assembly Map', exact: true }).click();
      await page.getByTestId('assembly-canvas').getByText(/Total pieces:/).waitFor();
    });
    const areaCards = page.locator('aside button').filter({ hasText: /^A\d+:/ });
    const areaCount = await areaCards.count();
    const areaPicks = Array.from({ length: Math.min(switches, areaCount) }, (_, i) => Math.floor((i * areaCount) / Math.min(switches, areaCount)));
    await step(`switch ${areaPicks.length} assembly maps`, async () => {
      for (const i of areaPicks) {
        const card = areaCards.nth(i);
        const name = (await card.locator('span.truncate').first().textContent()).replace(/^A\d+: /, '');
        await card.click();
        await page.getByTestId('assembly-canvas').getByText(name, { exact: true }).first().waitFor();
      }
    }, { perAction: areaPicks.length });
    await step('open cut list', async () => {
      await page.getByRole('tab', { name: /Part List/ }).click();
      await page.getByTestId('cut-list-rows').waitFor();
    });
    const list = page.getByTestId('cut-list-rows');
    const box = await list.boundingBox();
    await page.mouse.move(box.x + box.width / 2, box.y + Math.min(box.height / 2, 100));
    await step('scroll cut list to the end and back', async () => {
      for (let i = 0; i < 40; i += 1) {
        await page.mouse.wheel(0, 240);
        await page.waitForTimeout(16);
      }
      await page.evaluate(() => new Promise((r) => setTimeout(r, 100)));
      for (let i = 0; i < 40; i += 1) {
        await page.mouse.wheel(0, -240);
        await page.waitForTimeout(16);
      }
    }, { perAction: 80, inputs: 0 });
    await step('new run to the plan shown', async () => {
      await page.getByRole('tab', { name: /Cut & Assembly Plan/ }).click();
      await page.getByRole('button', { name: /Optimize/ }).first().click();
      await page.getByTestId('run-progress').waitFor();
      await page.getByTestId('run-progress').waitFor({ state: 'detached', timeout: 120000 });
      await page.getByTestId('result-figures').waitFor();
    }, { inputs: 2 });
    // The run's end: its activity entry, the automatic save and the vault saves after the plan shows.
    await step('run end and saves, 5 s', async () => {}, { inputs: 0, after: 5000 });
  
    // One key at a time, each until the next frame.
    const typeKeys = async (locator, text) => {
      for (const key of text) {
        await locator.press(key === ' ' ? 'Space' : key);
        await settle();
      }
    };
    const digits = Array.from({ length: keys }, (_, i) => String((i % 9) + 1)).join('');
  
    await section('projects');
    await page.locator('[data-tour="module-tabbar"]').getByRole('tab', { name: /Projects/ }).click();
    await page.locator(projectCard, { hasText: 'Fifty areas' }).getByRole('button', { name: 'Open →' }).click();
    await page.locator('[data-tour="workflow-steps"] [role="tab"]').first().click();
    await page.getByTestId('areas-table').waitFor();
    // The middle area, scrolled into view first where the table draws only the rows in view.
    const table = page.getByTestId('areas-table');
    const middle = `Room ${Math.floor(areaCount50 / 2) + 1}`;
    await table.evaluate((t, at) => {
      const box = t.parentElement;
      box.scrollTop = box.scrollHeight * at - box.clientHeight / 2;
    }, Math.floor(areaCount50 / 2) / areaCount50);
    await settle();
    const rowAt = await table.evaluate((t, name) => [...t.querySelectorAll('tbody tr')].findIndex((tr) => tr.querySelector('input')?.value === name), middle);
    const width = table.locator('tbody tr').nth(rowAt).getByLabel('Width (mm)');
    await width.click();
    await width.press('End');
    await step(`area width, ${keys} keys (${areaCount50} areas)`, () => typeKeys(width, digits), { perAction: keys, after: SAVE_WAIT_MS });
  
    await section('stock');
    await page.getByTestId('offcut-row').first().waitFor();
    const plus = page.getByTestId('offcut-row').first().getByRole('button', { name: '+' });
    await step(`offcut "+" ×${keys} (${offcutCount} offcuts)`, async () => {
      for (let i = 0; i < keys; i += 1) {
        await plus.click();
        await settle();
      }
    }, { perAction: keys, after: SAVE_WAIT_MS });
  
    await section('users');
    await step(`open activity log (${auditCount} entries)`, async () => {
      await page.locator('[data-tab-id="audit"]').first().click();
      await page.getByTestId('audit-table').waitFor();
    });
    const search = page.getByTestId('audit-search');
    await search.click();
    // Every entry matches the search: the 300 rows shown stay.
    const words = 'of the large plan'.slice(0, keys);
    await step(`activity search, ${words.length} keys`, () => typeKeys(search, words), { perAction: words.length });
    await search.fill('');
    await settle();
    const log = page.getByTestId('audit-table');
    const logBox = await log.boundingBox();
    await page.mouse.move(logBox.x + logBox.width / 2, logBox.y + Math.min(logBox.height / 2, 200));
    await step('scroll activity log, 40 steps down and up', async () => {
      for (const dy of [240, -240]) {
        for (let i = 0; i < 20; i += 1) {
          await page.mouse.wheel(0, dy);
          await page.waitForTimeout(16);
        }
      }
    }, { perAction: 40, inputs: 0 });
  
    // Labels and the report: from the click to the file saved and read back whole (pdfinfo, qpdf).
    const openProjectCard = async (name) => {
      await section('projects');
      await page.locator('[data-tour="module-tabbar"]').getByRole('tab', { name: /Projects/ }).click();
      await page.locator(projectCard, { hasText: name }).getByRole('button', { name: 'Open →' }).click();
      await page.getByTestId('result-figures').waitFor({ timeout: 60000 });
    };
    const outputs = async (item) => {
      await page.locator('[data-popover="outputs"] > button').click();
      await page.getByRole('menuitem').nth(item).click();
    };
    for (const count of labelCounts) {
      await openProjectCard(`Labels ${count}`);
      await outputs(2);
      await page.getByTestId('labels-dialog').waitFor();
      await page.locator('[data-preset="THERMAL100X50"]').click();
      const before = readdirSync(exportsDir);
      await step(`labels, ${count} thermal, click → file`, async () => {
        await page.getByRole('dialog').locator('footer button').nth(1).click();
        return savedFile(before);
      });
      await page.keyboard.press('Escape');
      await page.getByTestId('labels-dialog').waitFor({ state: 'detached' });
    }
    await outputs(0);
    const preview = page.getByRole('dialog');
    await step(`report preview, ${labelCounts.at(-1)} pieces, first page`, async () => {
      await preview.getByTestId('report-kind-FULL').click();
      return shownAt(FIRST_PAGE_SHOWN);
    });
    // The other pages are drawn as they come into view.
    await step('report preview, scroll to the last page', async () => {
      const last = preview.getByTestId('report-page').last();
      await last.scrollIntoViewIfNeeded();
      await last.and(page.locator('[data-shown], img')).waitFor({ timeout: 60000 });
    });
    const before = readdirSync(exportsDir);
    await step('report PDF, click → file', async () => {
      await preview.getByTestId('report-save').click();
      return savedFile(before);
    });
    await page.close();
  } finally {
    await browser.stop();
    await build?.close();
    await korva.stop();
  }
  return { rows, saved };
}
