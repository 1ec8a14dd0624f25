// A private desktop for tests of the real window: a temporary home with its own XDG folders, a
// fake default browser that records the addresses it is given, an Xvfb screen with openbox on a
// free display, and WebKit's WebDriver on a free port, all removed again by close().
import { spawn, execFile } from 'node:child_process';
import fs from 'node:fs/promises';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { ROOT } from './browser.js';
import { Session } from './webdriver.js';

const run = promisify(execFile);

/** The automation build of the app: from CTest, else the default build folder. */
export const APP = process.env.NIMBRA_WEBDRIVER_APP || path.join(ROOT, 'build/shell/nimbra-lut-generator-webdriver');

/** The plain product build beside it. */
export const PRODUCT_APP = path.join(path.dirname(APP), 'nimbra-lut-generator');

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Polls `probe` until it gives a truthy value; fails with `what` after `timeoutMs`. A probe that
 * throws (a page between two documents, say) is asked again; its last error is reported.
 */
export async function waitFor(probe, what, timeoutMs = 30000) {
  const end = Date.now() + timeoutMs;
  let lastError = null;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${lastError ? ': ' + lastError.message : ''}`);
    await sleep(50);
  }
}

export async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// The temporary home: download folder named in user-dirs.dirs, and a fake default handler for
// http and https whose every launch appends its address to opened.log.
async function makeHome() {
  const root = await fs.mkdtemp(path.join(os.tmpdir(), 'nimbra-desktop-'));
  const dirs = {
    root,
    home: path.join(root, 'home'),
    config: path.join(root, 'config'),
    data: path.join(root, 'data'),
    cache: path.join(root, 'cache'),
    runtime: path.join(root, 'runtime'),
    downloads: path.join(root, 'home', 'Downloads'),
    openedLog: path.join(root, 'opened.log'),
    startupLog: path.join(root, 'startup.log'),
  };
  for (const dir of [dirs.home, dirs.config, dirs.data, dirs.cache, dirs.downloads]) await fs.mkdir(dir, { recursive: true });
  await fs.mkdir(dirs.runtime, { mode: 0o700 });
  await fs.writeFile(path.join(dirs.config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${dirs.downloads}"\n`);

  const opener = path.join(root, 'opener.sh');
  await fs.writeFile(opener, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${dirs.openedLog}'\n` +
    `printf '%s\\n' "$DESKTOP_STARTUP_ID" >> '${dirs.startupLog}'\n`, { mode: 0o755 });
  await fs.mkdir(path.join(dirs.data, 'applications'));
  await fs.writeFile(path.join(dirs.data, 'applications', 'nimbra-test-opener.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Test opener', `Exec=${opener} %u`,
    'MimeType=x-scheme-handler/http;x-scheme-handler/https;', 'StartupNotify=true', '',
  ].join('\n'));
  await fs.writeFile(path.join(dirs.config, 'mimeapps.list'), [
    '[Default Applications]',
    'x-scheme-handler/http=nimbra-test-opener.desktop',
    'x-scheme-handler/https=nimbra-test-opener.desktop', '',
  ].join('\n'));
  return dirs;
}

// WebKit's processes may still write their caches for a moment after the window has closed.
const removeHome = (dirs) => fs.rm(dirs.root, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });

// Xvfb picks a free display itself and writes its number to the descriptor given.
async function startXvfb() {
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await new Promise((resolve, reject) => {
    let text = '';
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(':' + text.trim());
    });
    xvfb.once('exit', (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  return { xvfb, display };
}

// Ends a child, forcibly if it has not ended 3 s after being asked to.
function stop(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const force = setTimeout(() => child.kill('SIGKILL'), 3000);
    child.once('exit', () => {
      clearTimeout(force);
      resolve();
    });
    child.kill('SIGTERM');
  });
}

/**
 * Starts the desktop; `extraEnv` reaches every program started on it, the app included (the
 * driver hands its environment to the binary it starts). Resolves to
 * { env, dirs, display, driverUrl, opened(), close() }.
 */
export async function startDesktop(extraEnv = {}) {
  const dirs = await makeHome();
  const children = [];
  try {
    const { xvfb, display } = await startXvfb();
    children.push(xvfb);
    const env = {
      ...process.env,
      DISPLAY: display,
      HOME: dirs.home,
      XDG_CONFIG_HOME: dirs.config,
      XDG_DATA_HOME: dirs.data,
      XDG_CACHE_HOME: dirs.cache,
      XDG_RUNTIME_DIR: dirs.runtime,
      DBUS_SESSION_BUS_ADDRESS: 'disabled:',
      NO_AT_BRIDGE: '1',
      ...extraEnv,
    };
    delete env.WAYLAND_DISPLAY;
    delete env.XAUTHORITY;

    // Without a window manager maximize does nothing: wait until openbox has taken the screen,
    // starting it again should it end before (its messages go into the error on a time-out).
    let wm = null;
    let wmLog = '';
    const startWm = () => {
      wm = spawn('openbox', ['--sm-disable'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
      wm.stderr.on('data', (chunk) => { wmLog += chunk; });
      children.push(wm);
    };
    startWm();
    await waitFor(async () => {
      if (wm.exitCode !== null || wm.signalCode !== null) startWm();
      const { stdout } = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env }).catch(() => ({ stdout: '' }));
      return /window id/.test(stdout);
    }, 'openbox', 30000).catch((error) => {
      throw new Error(`${error.message}\n${wmLog}`);
    });

    // The driver gets a port that was free a moment ago; should another program take it first,
    // the driver ends, and it is started again on another port.
    let driverUrl;
    for (let attempt = 1; !driverUrl; attempt++) {
      const port = await freePort();
      const driver = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore' });
      children.push(driver);
      const url = `http://127.0.0.1:${port}`;
      const state = await waitFor(() => (driver.exitCode !== null || driver.signalCode !== null ? 'ended'
        : fetch(url + '/status').then((r) => r.ok && 'up', () => false)), 'WebKitWebDriver');
      if (state === 'up') driverUrl = url;
      else if (attempt === 3) throw new Error('WebKitWebDriver ended at its start three times');
    }

    return {
      env,
      dirs,
      display,
      driverUrl,
      /** Addresses the fake default browser was asked to open, in order. */
      opened: () => fs.readFile(dirs.openedLog, 'utf8').then((text) => text.split('\n').filter(Boolean), () => []),
      /** The startup-notification id each of those launches was given, in the same order. */
      startupIds: () => fs.readFile(dirs.startupLog, 'utf8').then((text) => text.split('\n').slice(0, -1), () => []),
      close: async () => {
        for (const child of children.reverse()) await stop(child);
        await removeHome(dirs);
      },
    };
  } catch (error) {
    for (const child of children.reverse()) await stop(child);
    await removeHome(dirs);
    throw error;
  }
}

/** Runs an X tool on the desktop and gives its output. */
export async function xTool(desktop, tool, args) {
  const { stdout } = await run(tool, args, { env: desktop.env });
  return stdout;
}

/** The X windows whose title is exactly `title`. */
export async function windowIds(desktop, title) {
  const found = await xTool(desktop, 'xdotool', ['search', '--name', `^${title}$`]).catch(() => '');
  return found.split('\n').filter(Boolean);
}

/** Waits for a window titled `title` to be there and gives its id. */
export async function waitForWindow(desktop, title) {
  const [id] = await waitFor(() => windowIds(desktop, title).then((ids) => ids.length && ids), `the window "${title}"`);
  return id;
}

/** The absolute screen position and size of a window's content: { x, y, width, height }. */
export async function windowGeometry(desktop, id) {
  const info = await xTool(desktop, 'xwininfo', ['-id', id]);
  const value = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))[1]);
  return { x: value('Absolute upper-left X'), y: value('Absolute upper-left Y'), width: value('Width'), height: value('Height') };
}

/** Starts the app on the desktop under WebDriver; resolves once its page has started up. */
export async function openApp(desktop) {
  const session = await Session.start(desktop.driverUrl, APP);
  await waitFor(() => session.execute(() => document.querySelectorAll('#sliders input').length > 0), 'the page\'s start-up');
  return session;
}

/** Runs every closer in order, even when one fails; then throws the first failure. */
export async function closeAll(...closers) {
  let failure = null;
  for (const close of closers) {
    try {
      await close?.();
    } catch (error) {
      failure ??= error;
    }
  }
  if (failure) throw failure;
}
