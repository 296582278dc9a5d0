// Times a label PDF's way to the disk through the real `save_export_file` command of a real
// korva, in both forms its bytes can travel in: a list of numbers (`bytes`) and Base64 text
// (`bytesBase64`, the command client's form). Both transports: the loopback HTTP transport with
// Chromium, and the desktop window's script-message bridge (WebKitGTK under Xvfb, driven through
// WebKit's remote inspector on 127.0.0.1). The call is built in the page with the interface's own
// byte helpers (ui/src/ipc/bytes.ts), so the encoding in the page is timed too. Every written
// file is compared with the PDF it came from.
//
//   cd ui && KORVA_BINARY=… node --experimental-websocket ../bench/labels/save.mjs [--pdfs DIR] [--runs N] [--transport http|window|both]
//
// --pdfs DIR takes the PDFs `run.mjs --out DIR` kept (13 labels per preset); without it, bytes of
// the sizes those PDFs have, made in the page (a PDF's bytes would have to reach the window's page
// through the inspector, which takes minutes for megabytes).
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { fileURLToPath } from 'node:url';
import { startBrowser, startKorva } from '../../ui/browser-tests/korva.mjs';

const { values: opts } = parseArgs({
  options: {
    pdfs: { type: 'string' },
    runs: { type: 'string', default: '3' },
    transport: { type: 'string', default: 'both' },
    korva: { type: 'string', default: process.env.KORVA_BINARY },
  },
});
if (!opts.korva) throw new Error('KORVA_BINARY (or --korva) names the korva executable');
const runs = Number(opts.runs);

// Bytes spread as in a PDF of JPEG pages, the same in the page and here.
const XORSHIFT = `(size) => {
  const bytes = new Uint8Array(size);
  let x = 2463534242;
  for (let i = 0; i < size; i++) {
    x ^= x << 13; x ^= x >>> 17; x ^= x << 5;
    bytes[i] = x & 255;
  }
  return bytes;
}`;
const madeBytes = eval(XORSHIFT);

// The sizes of the label PDFs of 13 labels per preset.
function payloads() {
  if (opts.pdfs) {
    return readdirSync(opts.pdfs).filter((f) => f.endsWith('.pdf')).sort()
      .map((f) => ({ name: f, bytes: readFileSync(join(opts.pdfs, f)) }));
  }
  return [['THERMAL100X70', 1_108_000], ['THERMAL100X50', 987_000], ['ISO_A4_AVERY_L7160', 679_000], ['US_LETTER_AVERY5160', 414_000]]
    .map(([name, size]) => ({ name: `${name}.pdf`, size, bytes: Buffer.from(madeBytes(size)) }));
}

// The interface's byte helpers as a script: its TypeScript with the types taken out.
function bytesScript() {
  const ui = fileURLToPath(new URL('../../ui/', import.meta.url));
  const ts = createRequire(join(ui, 'package.json'))('typescript');
  const source = readFileSync(join(ui, 'src/ipc/bytes.ts'), 'utf8');
  const code = ts.transpileModule(source, { compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext } })
    .outputText.replace(/^export /gm, '');
  return `(() => { ${code}; return { bytesToArray, bytesToBase64, base64ToBytes }; })()`;
}

// Runs in the page: `send(body)` carries one call's text and resolves with the answer's text.
// Sets window.__saveBench to the timings once done.
const pageScript = (send, files, directory) => `
window.__saveBench = null;
(async () => {
  const bytes = ${bytesScript()};
  const send = ${send};
  const out = [];
  for (const file of ${JSON.stringify(files)}) {
    const pdf = file.base64 ? bytes.base64ToBytes(file.base64) : (${XORSHIFT})(file.size);
    for (const form of ['bytes', 'bytesBase64']) {
      let best = { total: Infinity };
      for (let r = 0; r < ${runs}; r++) {
        const fileName = form + '-' + file.name;
        const started = performance.now();
        const value = form === 'bytes' ? bytes.bytesToArray(pdf) : bytes.bytesToBase64(pdf);
        const body = JSON.stringify({ cmd: 'save_export_file', args: { directory: ${JSON.stringify(directory)}, fileName, [form]: value } });
        const encoded = performance.now();
        const answer = await send(body);
        const done = performance.now();
        if (!answer.startsWith('{"ok":')) throw new Error(answer);
        if (done - started < best.total) best = { total: done - started, encode: encoded - started, call: done - encoded, chars: body.length, fileName };
      }
      out.push({ file: file.name, form, ...best });
    }
  }
  return out;
})().then((out) => (window.__saveBench = { out }), (error) => (window.__saveBench = { error: String(error) }));
`;

const HTTP_SEND = `(body) => fetch('/ipc/invoke', { method: 'POST', body,
  headers: { 'X-Korva-Token': sessionStorage.getItem('korva.ipc_token'), 'X-Korva-Page': 'save-bench', 'Content-Type': 'application/json' } })
  .then((r) => r.text())`;
// The page's own way to the window's isolated bridge script.
const WINDOW_SEND = `(body) => new Promise((resolve) => {
  const id = 700000 + Math.floor(Math.random() * 100000);
  window.addEventListener('message', function answer(e) {
    if (e.source !== window || !e.data || e.data.korva !== 'answer' || e.data.id !== id) return;
    window.removeEventListener('message', answer);
    resolve(e.data.body);
  });
  window.postMessage({ korva: 'call', id, body }, '*');
})`;

async function overHttp(files, directory) {
  const korva = await startKorva();
  const browser = await startBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(korva.address);
    await page.waitForFunction(() => sessionStorage.getItem('korva.ipc_token'));
    await page.evaluate(pageScript(HTTP_SEND, files, directory));
    const result = await (await page.waitForFunction(() => window.__saveBench, null, { timeout: 300000 })).jsonValue();
    return { agent: await page.evaluate(() => navigator.userAgent), ...result };
  } finally {
    await browser.stop();
    await korva.stop();
  }
}

const freePort = () =>
  new Promise((resolve) => {
    const server = createServer().listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });

// The window under Xvfb with WebKit's remote inspector on loopback; expressions are evaluated in
// the page's own world, as the interface's code runs.
async function inWindow(files, directory) {
  const home = mkdtempSync(join(tmpdir(), 'korva-save-bench-'));
  const port = await freePort();
  const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, 'data'), XDG_CONFIG_HOME: join(home, 'config'),
    XDG_STATE_HOME: join(home, 'state'), XDG_CACHE_HOME: join(home, 'cache'), WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` };
  const child = spawn('xvfb-run', ['-a', '-s', '-screen 0 1920x1080x24', opts.korva], { env, stdio: 'ignore', detached: true });
  try {
    let socket = null;
    for (let i = 0; i < 300 && !socket; i++) {
      await new Promise((r) => setTimeout(r, 100));
      const listing = await fetch(`http://127.0.0.1:${port}/`).then((r) => r.text(), () => '');
      const match = /korva:\/\/app\/index\.html[\s\S]*?'Main\.html\?ws=' \+ window\.location\.host \+ '([^']+)'/.exec(listing);
      if (match) socket = match[1];
    }
    if (!socket) throw new Error('the window never showed its page to the inspector');
    // The first load may still swap the page's process, and with it the target.
    await new Promise((r) => setTimeout(r, 3000));
    const ws = new WebSocket(`ws://127.0.0.1:${port}${socket}`);
    let target = null;
    let next = 1;
    const pending = new Map();
    const targeted = new Promise((resolve) => {
      ws.onmessage = (message) => {
        const data = JSON.parse(message.data);
        if (data.method === 'Target.targetCreated' && data.params.targetInfo.type === 'page') {
          target = data.params.targetInfo.targetId;
          resolve();
        } else if (data.method === 'Target.dispatchMessageFromTarget') {
          const inner = JSON.parse(data.params.message);
          pending.get(inner.id)?.(inner);
          pending.delete(inner.id);
        }
      };
    });
    await targeted;
    // A target the page's load replaced never answers: an evaluation gives up after 5 s.
    const evaluate = (expression) => {
      const id = next++;
      ws.send(JSON.stringify({ id, method: 'Target.sendMessageToTarget',
        params: { targetId: target, message: JSON.stringify({ id, method: 'Runtime.evaluate', params: { expression, returnByValue: true } }) } }));
      return new Promise((resolve) => {
        const timer = setTimeout(() => pending.delete(id) && resolve(undefined), 5000);
        pending.set(id, (answer) => {
          clearTimeout(timer);
          resolve(answer.result?.result?.value);
        });
      });
    };
    for (let i = 0; i < 300 && !(await evaluate("document.querySelector('[data-screen]') !== null")); i++) {
      await new Promise((r) => setTimeout(r, 100));
    }
    await evaluate(pageScript(WINDOW_SEND, files, directory));
    for (let i = 0; i < 3000; i++) {
      const text = await evaluate('JSON.stringify(window.__saveBench)');
      if (text && text !== 'null') {
        const agent = await evaluate('navigator.userAgent');
        ws.close();
        return { agent, ...JSON.parse(text) };
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    throw new Error('no answer from the window within 300 s');
  } finally {
    try {
      process.kill(-child.pid, 'SIGTERM');
    } catch {
      // already gone
    }
    rmSync(home, { recursive: true, force: true });
  }
}

const files = payloads();
const sha = (bytes) => createHash('sha256').update(bytes).digest('hex');
const transports = opts.transport === 'both' ? ['http', 'window'] : [opts.transport];
let failed = false;
for (const transport of transports) {
  const directory = mkdtempSync(join(tmpdir(), 'korva-save-bench-out-'));
  const sent = files.map((f) => (f.size ? { name: f.name, size: f.size } : { name: f.name, base64: f.bytes.toString('base64') }));
  const result = transport === 'http' ? await overHttp(sent, directory) : await inWindow(sent, directory);
  if (result.error) throw new Error(`${transport}: ${result.error}`);
  console.log(`\n${transport === 'http' ? 'loopback HTTP, Chromium' : 'desktop window bridge, WebKitGTK'}; best of ${runs} runs; ${result.agent}`);
  console.log(`${'file'.padEnd(24)} ${'form'.padEnd(12)} ${'size'.padStart(9)} ${'call text'.padStart(10)} ${'encode'.padStart(8)} ${'call'.padStart(8)} ${'total'.padStart(8)}  written file`);
  for (const r of result.out) {
    const source = files.find((f) => f.name === r.file).bytes;
    const same = sha(readFileSync(join(directory, r.fileName))) === sha(source);
    failed ||= !same;
    console.log(`${r.file.padEnd(24)} ${r.form.padEnd(12)} ${(source.length / 1024).toFixed(0).padStart(5)} KiB ${(r.chars / 1024).toFixed(0).padStart(6)} KiB ${r.encode.toFixed(0).padStart(5)} ms ${r.call.toFixed(0).padStart(5)} ms ${r.total.toFixed(0).padStart(5)} ms  ${same ? 'identical' : 'DIFFERS'}`);
  }
  rmSync(directory, { recursive: true, force: true });
}
if (failed) process.exit(1);
