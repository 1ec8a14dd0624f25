// Large stills: does the web view keep a decoded picture between draws, and what does a profile
// change cost with a large still? Prints the figures of large-still-probe.js.
//   node bench/page/large-still-bench.js            headless Chromium
//   bash bench/page/large-still-webkit.sh           WebKit's MiniBrowser (WebKitGTK), under Xvfb
import { spawn } from 'node:child_process';
import net from 'node:net';
import { startPageSession } from '../../tests/support/lut-page.js';
import { serveRepo } from '../../tests/support/browser.js';

const DRAW_SIZES = [[6000, 4000], [8000, 6000], [12000, 8000]];
const STILLS = [[6000, 4000], [12000, 8000]];
const PROBE = '/bench/page/large-still-probe.js';
const MINIBROWSER = '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser';

/** Runs the probe's function name with args in a web view through evaluate(source). */
async function report(evaluate) {
  const call = (name, args) => evaluate(`import('${PROBE}').then((m) => m.${name}(${JSON.stringify(args)}))`);
  console.log('draws of one decoded picture:', JSON.stringify(await call('drawTimes', DRAW_SIZES), null, 2));
  for (const [w, h] of STILLS) {
    console.log('profile change with five references:', JSON.stringify(await call('profileChange', [w, h]), null, 2));
  }
}

async function inChromium() {
  const session = await startPageSession();
  try {
    const page = await session.open();
    console.log('Chromium', await page.evaluate(() => navigator.userAgent.match(/Chrome\/[\d.]+/)?.[0]));
    await report((source) => page.evaluate(source));
  } finally {
    await session.close();
  }
}

const freePort = () => new Promise((resolve) => {
  const s = net.createServer().listen(0, '127.0.0.1', () => {
    const { port } = s.address();
    s.close(() => resolve(port));
  });
});

/** MiniBrowser driven by WebKitWebDriver: one session on the page, scripts run through execute/async. */
async function inWebKit() {
  const server = await serveRepo();
  const port = await freePort();
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, path, body) => {
    const res = await fetch(base + path, { method, headers: { 'content-type': 'application/json' }, body: body && JSON.stringify(body) });
    const json = await res.json();
    if (json.value?.error) throw new Error(`${path}: ${json.value.error}: ${json.value.message}`);
    return json.value;
  };
  try {
    for (let i = 0; ; i++) {
      try { await call('GET', '/status'); break; } catch (e) { if (i > 50) throw e; await new Promise((r) => setTimeout(r, 100)); }
    }
    const { sessionId } = await call('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: MINIBROWSER, args: ['--automation'] } } },
    });
    const s = `/session/${sessionId}`;
    try {
      await call('POST', `${s}/timeouts`, { script: 600000 });
      await call('POST', `${s}/url`, { url: server.url + '/lut-generator/index.html' });
      const evaluate = (source) => call('POST', `${s}/execute/async`, {
        script: `const done = arguments[arguments.length - 1]; (${source}).then(done, (e) => done({ error: String(e) }));`,
        args: [],
      });
      console.log('WebKit', await evaluate('Promise.resolve(navigator.userAgent)'));
      await report(evaluate);
    } finally {
      await call('DELETE', s).catch(() => {});
    }
  } finally {
    driver.kill();
    await server.close();
  }
}

await (process.argv[2] === 'webkit' ? inWebKit() : inChromium());
