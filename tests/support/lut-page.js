// Helpers for page tests that drive the LUT generator page itself: open it once it has started
// and make test pictures inside the page.
import { before, after } from 'node:test';
import { serveRepo, launchBrowser } from './browser.js';

/** Serves the repository, starts Chromium; resolves to { server, browser, open, close }. */
export async function startPageSession() {
  const server = await serveRepo();
  const browser = await launchBrowser();
  return {
    server,
    browser,
    /**
     * A fresh tab on the page, resolved once the start-up has built the Look sliders. With
     * initScript the tab gets a context of its own (closed with the tab) in which that script
     * runs before the page's own scripts.
     */
    open: async (initScript) => {
      let context = browser.context;
      if (initScript) {
        context = await browser.context.browser().newContext();
        await context.addInitScript(initScript);
      }
      const page = await context.newPage();
      // The browser may already be closing the context itself when the tab closes.
      if (initScript) page.on('close', () => context.close().catch(() => {}));
      const errors = [];
      page.on('pageerror', (e) => errors.push(e));
      page.errors = errors;
      await page.goto(server.url + '/lut-generator/index.html');
      await page.waitForSelector('#sliders input[type=range]');
      return page;
    },
    close: async () => {
      await browser.close();
      await server.close();
    },
  };
}

/** One page session for a whole test file: started before its tests, closed after them. */
export function sharedPageSession() {
  const session = {};
  before(async () => { Object.assign(session, await startPageSession()); });
  after(async () => { await session.close(); });
  return session;
}

/**
 * Runs inside the page: draws a picture of w × h with a colour ramp (red across, green down,
 * blue from a seed) and resolves to its lossless PNG data URL.
 */
export function drawPicture([w, h, seed = 0]) {
  const c = document.createElement('canvas');
  c.width = w;
  c.height = h;
  const ctx = c.getContext('2d');
  const id = ctx.createImageData(w, h);
  for (let y = 0, i = 0; y < h; y++) {
    for (let x = 0; x < w; x++, i += 4) {
      id.data[i] = (x * 255) / Math.max(1, w - 1);
      id.data[i + 1] = (y * 255) / Math.max(1, h - 1);
      id.data[i + 2] = (seed * 37 + x + y) % 256;
      id.data[i + 3] = 255;
    }
  }
  ctx.putImageData(id, 0, 0);
  return c.toDataURL('image/png');
}

/** Waits in the page until every queued preview render has run and been drawn. */
export const settle = (page) => page.evaluate(async () => {
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await (await import('/lut-generator/preview.js')).previewIdle();
});
