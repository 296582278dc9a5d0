// Starts `korva` without a display (its loopback HTTP transport) and Debian's Chromium through
// playwright-core, each with fresh folders, for the browser tests.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { chmodSync, chownSync, copyFileSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

const CHROMIUM_ARGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
];

// `asUser` (a uid, the test running as root) starts korva as that user, in a session of its own
// (no terminal), from a copy in its own home: the build folder may be closed to other users.
// `again` (a korva this returned, killed) starts the program anew on its folders and its address,
// as a workshop restarts it: the page's origin, and with it the page's own storage, stays.
export async function startKorva({ asUser, again } = {}) {
  let binary = process.env.KORVA_BINARY;
  if (!binary) throw new Error('KORVA_BINARY names the korva executable to test');
  const home = again?.home ?? mkdtempSync(join(tmpdir(), 'korva-browser-home-'));
  const env = { ...process.env, XDG_DATA_HOME: join(home, 'data'), XDG_STATE_HOME: join(home, 'state'),
    XDG_CONFIG_HOME: join(home, 'config'), ASAN_OPTIONS: 'detect_leaks=0' };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const options = { env, stdio: ['ignore', 'pipe', 'inherit'] };
  if (asUser !== undefined) {
    chownSync(home, asUser, asUser);
    copyFileSync(binary, join(home, 'korva'));
    binary = join(home, 'korva');
    chmodSync(binary, 0o755);
    Object.assign(env, { HOME: home, XDG_CACHE_HOME: join(home, 'cache') });
    Object.assign(options, { cwd: home, uid: asUser, gid: asUser, detached: true });
  }
  const listen = again ? new URL(again.address).host : '127.0.0.1:0';
  const child = spawn(binary, ['--ipc-http', listen], options);
  const address = await new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = /(http:\/\/127\.0\.0\.1:\d+\/#token=[0-9a-f]{64})/.exec(seen);
      if (match) resolve(match[1]);
    });
    child.on('exit', (code) => reject(new Error(`korva ended with ${code} before printing its address: ${seen}`)));
  });
  return {
    address,
    home,
    // The station's data folder: the vault file and the storage configuration.
    dataDir: join(home, 'data', 'com.tornexa.kavrellopt'),
    // The settings folder: "app-settings.json".
    configDir: join(home, 'config', 'com.tornexa.kavrellopt'),
    // Ends the program as a crash or a power cut does, its folders left for `again`.
    async kill() {
      const gone = new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.on('exit', resolve)));
      child.kill('SIGKILL');
      await gone;
    },
    async stop() {
      const gone = new Promise((resolve) => (child.exitCode !== null || child.signalCode !== null ? resolve() : child.on('exit', resolve)));
      child.kill('SIGTERM');
      await gone;
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// `options` go to the browser context as they are (for instance a viewport or ignoreHTTPSErrors).
export async function startBrowser(options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'korva-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
    ...options,
  });
  return {
    context,
    async stop() {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Waits until `check` holds (a failing check counts as "not yet"), at most `ms`.
export async function until(check, what, ms = 20000, every = 250) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      if (await check()) return;
    } catch {
      // not there yet
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}

// A port for a LAN host that nothing holds now, taken below the kernel's range for outgoing
// connections: a port picked in that range may be held at any moment by some connection's own end.
export async function freeLanPort() {
  for (;;) {
    const port = 20000 + Math.floor(Math.random() * 12000);
    const free = await new Promise((resolve) => {
      const probe = createServer();
      probe.once('error', () => resolve(false));
      probe.listen({ port, host: '0.0.0.0', exclusive: true }, () => probe.close(() => resolve(true)));
    });
    if (free) return port;
  }
}
