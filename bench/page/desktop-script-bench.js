// Desktop page script benchmark in headless Chromium: node bench/page/desktop-script-bench.js
// Prints medians of: the desktop step at content-loaded on the LUT page (styles, text fixes over
// the whole body, window look, logo), the text fixes of 1000 paragraphs added at once, and one
// routed hub fetch through a bridge that answers at once.
import fs from 'node:fs';
import path from 'node:path';
import { ROOT, serveRepo, launchBrowser } from '../../tests/support/browser.js';

const RUNS = 7;
const SCRIPT = fs.readFileSync(path.join(ROOT, 'lut-generator/desktop.js'), 'utf8')
  .replace('@NIMBRA_HUB_ORIGIN@', 'https://hub.example.test');

const median = (xs) => +[...xs].sort((a, b) => a - b)[xs.length >> 1].toFixed(2);

// Content-loaded listeners run in the order they were added: one added before the script's and
// one after it bracket the desktop step.
const before = () => {
  window.__NIMBRA_BRIDGE__ = { invoke: () => Promise.resolve({ status: 200, headers: {}, body: 'b2s=' }) };
  document.addEventListener('DOMContentLoaded', () => { window.__t0 = performance.now(); });
};
const after = () => {
  document.addEventListener('DOMContentLoaded', () => { window.__desktop = performance.now() - window.__t0; });
};

const server = await serveRepo();
const browser = await launchBrowser();
try {
  const desktop = [];
  const added = [];
  const fetches = [];
  for (let run = 0; run < RUNS; run++) {
    const page = await browser.context.newPage();
    await page.addInitScript(before);
    await page.addInitScript(SCRIPT);
    await page.addInitScript(after);
    await page.goto(server.url.replace('127.0.0.1', 'localhost') + '/lut-generator/index.html');
    desktop.push(await page.evaluate(() => window.__desktop));
    added.push(await page.evaluate(async () => {
      const box = document.createElement('div');
      box.innerHTML = '<p>Alles wird im Browser berechnet. Version 1.0 · Web</p>'.repeat(1000);
      const t0 = performance.now();
      document.body.append(box);
      await new Promise((r) => setTimeout(r)); // the observer's callback has run
      return performance.now() - t0;
    }));
    fetches.push(await page.evaluate(async () => {
      const n = 1000;
      const t0 = performance.now();
      for (let i = 0; i < n; i++) await (await fetch('/api/x?i=' + i)).text();
      return ((performance.now() - t0) * 1000) / n;
    }));
    await page.close();
  }
  console.log(`desktop step at content-loaded, LUT page: ${median(desktop)} ms (median of ${RUNS})`);
  console.log(`text fixes of 1000 added paragraphs:      ${median(added)} ms`);
  console.log(`one routed hub fetch (stub bridge):       ${median(fetches)} µs`);
} finally {
  await browser.close();
  await server.close();
}
