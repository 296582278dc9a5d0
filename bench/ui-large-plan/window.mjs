// The steps in the real desktop window: korva with the interface it embeds, WebKitGTK under Xvfb,
// driven through WebKit's remote inspector on 127.0.0.1. The page's own code clicks and types
// (synthetic events), each step runs in the page in one go, and a timer chain in the page takes the
// long tasks' place: WebKit has no long-task entries and no event timing.
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { acceptedSettings, probePath, TOUR_SEEN } from '../../ui/browser-tests/workspace.mjs';
import { FIRST_PAGE_SHOWN, installMeters, pageStages, savedPdf, showing, summarise } from './figures.mjs';
import { PIN } from './workspace.mjs';

const freePort = () =>
  new Promise((resolve) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The window's page through the inspector. A load may swap the page's process and with it the
// target: the newest page target is the one spoken to, and a call to a target that went gives up.
async function inspectPage(port) {
  let socket = null;
  for (let i = 0; i < 600 && !socket; i += 1) {
    await sleep(100);
    const listing = await fetch(`http://127.0.0.1:${port}/`).then((r) => r.text(), () => '');
    socket = /korva:\/\/app\/index\.html[\s\S]*?'Main\.html\?ws=' \+ window\.location\.host \+ '([^']+)'/.exec(listing)?.[1];
  }
  if (!socket) throw new Error('the window never showed its page to the inspector');
  const ws = new WebSocket(`ws://127.0.0.1:${port}${socket}`);
  let target = null;
  let next = 1;
  const pending = new Map();
  let targeted;
  const first = new Promise((resolve) => (targeted = resolve));
  ws.onmessage = (message) => {
    const data = JSON.parse(message.data);
    if (data.method === 'Target.targetCreated' && data.params.targetInfo.type === 'page') {
      target = data.params.targetInfo.targetId;
      targeted();
    } else if (data.method === 'Target.didCommitProvisionalTarget') {
      target = data.params.newTargetId;
    } else if (data.method === 'Target.dispatchMessageFromTarget') {
      const inner = JSON.parse(data.params.message);
      if (inner.method) {
        for (const listener of listeners) listener(inner);
        return;
      }
      pending.get(inner.id)?.(inner);
      pending.delete(inner.id);
    }
  };
  await first;
  const listeners = new Set();
  const send = (method, params, ms = 10000) => {
    const id = next++;
    ws.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget', params: { targetId: target, message: JSON.stringify({ id, method, params }) } }));
    return new Promise((resolve) => {
      const timer = setTimeout(() => pending.delete(id) && resolve(undefined), ms);
      pending.set(id, (answer) => {
        clearTimeout(timer);
        resolve(answer.result);
      });
    });
  };
  const evaluate = async (expression, ms = 10000) => {
    const result = await send('Runtime.evaluate', { expression, returnByValue: true }, ms);
    return result?.wasThrown ? undefined : result?.result?.value;
  };
  // Sampled stacks of the page's scripts and its collections, from `start` to the returned stop.
  const profile = async () => {
    const gcs = [];
    let done;
    const complete = new Promise((r) => (done = r));
    const listener = (m) => {
      if (m.method === 'Heap.garbageCollected') gcs.push(m.params.collection);
      if (m.method === 'ScriptProfiler.trackingComplete') done(m.params);
    };
    listeners.add(listener);
    await send('Heap.enable', {});
    await send('ScriptProfiler.startTracking', { includeSamples: true });
    return async () => {
      await send('ScriptProfiler.stopTracking', {});
      const tracked = await Promise.race([complete, sleep(20000).then(() => ({}))]);
      await send('Heap.disable', {});
      listeners.delete(listener);
      return { samples: tracked.samples?.stackTraces ?? [], gcs };
    };
  };
  return { evaluate, profile, close: () => ws.close() };
}

// With --profile: per step the functions most often on top of the sampled stacks (each sample
// about a millisecond of the page's script), and the collections over 10 ms.
function printWebKitProfile(name, { samples, gcs }) {
  const own = new Map();
  for (const { stackFrames } of samples) {
    const top = stackFrames?.[0];
    if (!top) continue;
    const at = (f) => `${f.name || '(anonymous)'} ${(f.url ?? '').split('/').pop()}:${f.line}:${f.column}`;
    // A built-in (postMessage, stringify) is named with the script that called it.
    const caller = !top.url && stackFrames[1] ? ` ← ${at(stackFrames[1])}` : '';
    const key = `${at(top)}${caller}`;
    own.set(key, (own.get(key) ?? 0) + 1);
  }
  const long = gcs.filter((c) => (c.endTime - c.startTime) * 1000 > 10);
  console.log(`profile of "${name}": ${samples.length} samples; collections over 10 ms: ${long.map((c) => `${c.type} ${((c.endTime - c.startTime) * 1000).toFixed(0)}`).join(', ') || 'none'}`);
  for (const [key, n] of [...own].sort((a, b) => b[1] - a[1]).slice(0, 12)) console.log(`  ${String(n).padStart(6)}  ${key}`);
}

// In the page: finding, clicking and typing as a person's input would, and waiting every frame.
function installHelpers() {
  if (window.__bench) return;
  const named = (e) => e.getAttribute('aria-label') || e.textContent.trim();
  // Shown elements only, as a person finds them.
  const all = (css, text, root = document) =>
    [...root.querySelectorAll(css)].filter((e) => e.getClientRects().length > 0 && (text === undefined || new RegExp(text).test(named(e))));
  const one = (css, text, index = 0, root = document) => {
    const found = all(css, text, root)[index];
    if (!found) throw new Error(`nothing at ${css}${text === undefined ? '' : ` named ${text}`}`);
    return found;
  };
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const until = async (check, what, ms = 120000) => {
    const end = performance.now() + ms;
    for (;;) {
      const value = check();
      if (value) return value;
      if (performance.now() > end) throw new Error(`timed out waiting for ${what}`);
      await frame();
    }
  };
  window.__bench = {
    all,
    one,
    click: (css, text, index) => one(css, text, index).click(),
    // The page's clock when the element first shows, checked every frame.
    shown: (css, text) => until(() => all(css, text).length > 0 && performance.now(), css),
    gone: (css) => until(() => !document.querySelector(css), `${css} to go`),
    settle: () => frame().then(frame),
    sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
    type(input, text) {
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
      input.focus();
      set.call(input, input.value + text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    },
    // A command through the window's bridge, as the interface's client sends it.
    call: (cmd, args) =>
      new Promise((resolve) => {
        const id = -1 - Math.floor(Math.random() * 1e6);
        addEventListener('message', function answer(e) {
          if (e.source !== window || e.data?.korva !== 'answer' || e.data.id !== id) return;
          removeEventListener('message', answer);
          resolve(JSON.parse(e.data.body));
        });
        postMessage({ korva: 'call', id, body: JSON.stringify({ cmd, args }) }, '*');
      }),
    key: (key) => (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true })),
  };
}

// One run of every step in a fresh window on a fresh data folder; the rows of figures and the
// saved files.
export async function inWindow(doc, setup) {
  const { exportsDir, keys, offcutCount, areaCount, labelCounts, saveWaitMs } = setup;
  const home = mkdtempSync(join(tmpdir(), 'korva-bench-window-'));
  const data = join(home, 'data', 'com.tornexa.kavrellopt');
  mkdirSync(data, { recursive: true, mode: 0o700 });
  execFileSync(probePath(), ['call', 'encode_workspace_document', '--out', join(data, 'workspace.kavdb')], { input: JSON.stringify({ document: doc }), maxBuffer: 1 << 28 });
  const port = await freePort();
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'),
    XDG_STATE_HOME: join(home, 'state'), XDG_CACHE_HOME: join(home, 'cache'), WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`, ASAN_OPTIONS: 'detect_leaks=0' };
  delete env.WAYLAND_DISPLAY;
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1920x1080x24', process.env.KORVA_BINARY], { env, stdio: 'ignore', detached: true });
  const rows = [];
  const saved = [];
  let inspector = null;
  try {
    inspector = await inspectPage(port);
    const { evaluate } = inspector;
    // Runs `body` (an async function's text, given the helpers as `b`) in the page and polls for its
    // end: WebKit's inspector does not wait for a promise.
    const inPage = async (body, ms = 300000) => {
      await evaluate(`(${installHelpers})(); (${installMeters})(true); window.__answer = undefined;
        (${body})(window.__bench).then((v) => ((window.__ended = performance.now()), (window.__answer = JSON.stringify({ v: v ?? null }))), (e) => (window.__answer = JSON.stringify({ error: String(e) })));`);
      const end = Date.now() + ms;
      for (;;) {
        const answer = await evaluate('window.__answer');
        if (answer) {
          const { v, error } = JSON.parse(answer);
          if (error) throw new Error(`in the window: ${error}`);
          return v;
        }
        if (Date.now() > end) throw new Error(`the window gave no answer within ${ms / 1000} s`);
        await sleep(100);
      }
    };
    const until = async (expression, what) => {
      for (let i = 0; i < 1200; i += 1) {
        if (await evaluate(expression, 2000)) return;
        await sleep(100);
      }
      throw new Error(`the window never showed ${what}`);
    };
    const reload = async (then) => {
      await evaluate('setTimeout(() => location.reload(), 50), 1');
      await sleep(1000);
      await until(`document.querySelector('${then}') !== null`, then);
    };
    // A step: `action` runs in the page and gives its start (page clock) and what showed; the
    // frames and blocks from that start to two frames after it (and `after` ms of quiet) count.
    const step = async (name, action, { perAction = 1, after = 0, file = null } = {}) => {
      const before = file ? readdirSync(exportsDir) : null;
      const stopProfile = setup.opts.profile ? await inspector.profile() : null;
      const { from, shown } = await inPage(action);
      const seen = file
        ? await savedPdf(exportsDir, before).catch(async (error) => {
            // What the page said instead, if anything: an alert or a dialog's error line.
            const said = await evaluate("[...document.querySelectorAll('[role=alert]')].map((e) => e.textContent).join(' / ')");
            throw new Error(`${name}: ${error.message}${said ? `; the page says: ${said}` : ''}`);
          })
        : shown;
      if (file) saved.push(seen);
      const { meter, origin, nodes, to, quiet, stages } = await inPage(`async (b) => {
        // The action's end, not this call's start: the inspector's polling comes up to 100 ms later.
        const quiet = ${after} > 0 ? window.__ended : undefined;
        await b.settle();
        if (${after} > 0) await b.sleep(${after});
        const m = window.__meter;
        const to = performance.now();
        const kept = (list) => list.filter((e) => (Array.isArray(e) ? e[0] + e[1] : e) >= ${from} && (Array.isArray(e) ? e[0] : e) <= to);
        return { meter: { frames: kept(m.frames), tasks: kept(m.tasks), inputs: [], click: m.click }, origin: performance.timeOrigin, to, quiet,
          nodes: document.getElementsByTagName('*').length, stages: (${pageStages})(${from}) };
      }`);
      rows.push({ name, perAction, nodes, stages, ...showing(meter, origin, from, seen), ...summarise(meter, from, to, { inputCount: 0, timedInputs: false, quiet }) });
      if (stopProfile) printWebKitProfile(name, await stopProfile());
    };

    // The first screen, then the station's settings and what a station that was used before has
    // (the tour seen), and the sign-in screen after a reload.
    await until("document.querySelector('[data-screen]') !== null", 'its first screen');
    const settings = JSON.stringify({ ...acceptedSettings(doc.users_table),
      exportRules: Object.fromEntries(['labels', 'pdf_report'].map((c) => [c, { directory: exportsDir, dontAskAgain: true }])) });
    await inPage(`async (b) => {
      const settings = ${JSON.stringify(settings)};
      localStorage.setItem('korva.app_settings.v1', settings);
      for (const [k, v] of Object.entries(${JSON.stringify(TOUR_SEEN)})) localStorage.setItem(k, v);
      const saved = await b.call('save_app_settings_json', { json: settings });
      if (!('ok' in saved)) throw new Error(JSON.stringify(saved));
    }`);
    await reload('[data-screen="login"]');
    const where = await evaluate("`desktop window ${innerWidth} × ${innerHeight}, ${navigator.userAgent}`");

    const projectCard = '[data-testid="project-card"]';
    await inPage(`async (b) => {
      b.click('[data-user-id="u-admin"]');
      await b.settle();
      b.type(b.one('[data-testid="pin-input"]'), ${JSON.stringify(PIN)});
      await b.settle();
    }`);
    await step('sign-in', `async (b) => {
      const from = performance.now();
      b.one('[data-testid="pin-form"]').requestSubmit();
      return { from, shown: await b.shown('[data-screen="main"] ${projectCard}') };
    }`, { after: saveWaitMs });

    // Opens a project from the projects list.
    const openProject = `async (b, name) => {
      b.one('[data-section="projects"]').click();
      await b.settle();
      b.click('[data-tour="module-tabbar"] [role="tab"]', 'Projects');
      await b.shown('${projectCard}', name);
      const card = b.one('${projectCard}', name);
      b.one('button', '^Open →$', 0, card).click();
    }`;
    await step('open saved plan', `async (b) => {
      const from = performance.now();
      await (${openProject})(b, 'Large plan');
      await b.shown('[data-testid="result-figures"]');
      await b.shown('[data-testid="sheet-canvas"] *', '^T-1 ×');
      return { from };
    }`);
    // A press right after the plan opens is taken before the project is ready to run: the page
    // is given the moment a person's eye takes first.
    await inPage(`async (b) => {
      b.click('[role="tab"]', 'Cut & Assembly Plan');
      await b.sleep(2000);
    }`);
    await step('new run to the plan shown', `async (b) => {
      const from = performance.now();
      b.click('button', 'Optimize');
      await b.shown('[data-testid="run-progress"]');
      await b.gone('[data-testid="run-progress"]');
      await b.shown('[data-testid="result-figures"]');
      return { from };
    }`);
    await step('run end and saves, 5 s', 'async () => ({ from: performance.now() })', { after: 5000 });

    const digits = Array.from({ length: keys }, (_, i) => String((i % 9) + 1)).join('');
    await inPage(`async (b) => {
      await (${openProject})(b, 'Fifty areas');
      await b.shown('[data-tour="workflow-steps"] [role="tab"]');
      b.one('[data-tour="workflow-steps"] [role="tab"]').click();
      const table = await b.shown('[data-testid="areas-table"]') && b.one('[data-testid="areas-table"]');
      // The middle area, scrolled into view first where the table draws only the rows in view.
      const box = table.parentElement;
      box.scrollTop = box.scrollHeight * ${Math.floor(areaCount / 2) / areaCount} - box.clientHeight / 2;
      await b.settle();
    }`);
    await step(`area width, ${keys} keys (${areaCount} areas)`, `async (b) => {
      const name = 'Room ${Math.floor(areaCount / 2) + 1}';
      const row = [...b.one('[data-testid="areas-table"]').querySelectorAll('tbody tr')].find((tr) => tr.querySelector('input')?.value === name);
      const from = performance.now();
      for (const key of ${JSON.stringify(digits)}) {
        b.type(b.one('input', 'Width .mm.$', 0, row), key);
        await b.settle();
      }
      return { from };
    }`, { perAction: keys, after: saveWaitMs });

    await inPage(`async (b) => {
      b.one('[data-section="stock"]').click();
      await b.shown('[data-testid="offcut-row"]');
    }`);
    await step(`offcut "+" ×${keys} (${offcutCount} offcuts)`, `async (b) => {
      const from = performance.now();
      for (let i = 0; i < ${keys}; i += 1) {
        b.one('button', '^\\\\+$', 0, b.one('[data-testid="offcut-row"]')).click();
        await b.settle();
      }
      return { from };
    }`, { perAction: keys, after: saveWaitMs });

    // Labels and the report: from the click to the file saved.
    const outputs = `async (b, item) => {
      b.one('[data-popover="outputs"] > button').click();
      await b.shown('[role="menuitem"]');
      b.one('[role="menuitem"]', undefined, item).click();
    }`;
    for (const count of labelCounts) {
      await inPage(`async (b) => {
        await (${openProject})(b, 'Labels ${count}');
        await b.shown('[data-testid="result-figures"]');
        await (${outputs})(b, 2);
        await b.shown('[data-testid="labels-dialog"]');
        b.one('[data-preset="THERMAL100X50"]').click();
        await b.settle();
      }`);
      await step(`labels, ${count} thermal, click → file`, `async (b) => {
        const from = performance.now();
        b.one('[role="dialog"] footer button', undefined, 1).click();
        return { from };
      }`, { file: true });
      await inPage(`async (b) => {
        b.key('Escape');
        await b.gone('[data-testid="labels-dialog"]');
      }`);
    }
    await inPage(`(b) => (${outputs})(b, 0)`);
    await step(`report preview, ${labelCounts.at(-1)} pieces, first page`, `async (b) => {
      const from = performance.now();
      b.one('[role="dialog"] [data-testid="report-kind-FULL"]').click();
      return { from, shown: await b.shown(${JSON.stringify(FIRST_PAGE_SHOWN)}) };
    }`);
    await step('report PDF, click → file', `async (b) => {
      const from = performance.now();
      b.one('[role="dialog"] [data-testid="report-save"]').click();
      return { from };
    }`, { file: true });
    return { rows, saved, where };
  } finally {
    inspector?.close();
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    await new Promise((r) => (child.exitCode !== null ? r() : child.on('exit', r)));
    rmSync(home, { recursive: true, force: true });
  }
}
