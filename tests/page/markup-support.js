// Shared set-up for the page's markup, look and decoration tests: one server and one browser per
// test file, and tabs that record every console error, page error and failed request.
import { serveRepo, launchBrowser } from '../support/browser.js';

export const PAGE = '/lut-generator/index.html';

/** Starts the server and the browser; `open` gives a fresh tab, `close` ends both. */
export async function startSession() {
  const server = await serveRepo();
  const browser = await launchBrowser();
  return {
    url: server.url,
    /**
     * A new tab with the given viewport and media features, scripts added before any of the
     * page's own, and the list `page.problems` of everything that went wrong while loading.
     */
    async open({ width = 1440, height = 900, colorScheme = 'dark', reducedMotion = 'no-preference',
      init = [], path = PAGE } = {}) {
      const page = await browser.context.newPage();
      page.problems = [];
      page.on('console', (m) => { if (m.type() === 'error') page.problems.push(m.text()); });
      page.on('pageerror', (e) => page.problems.push(String(e)));
      page.on('requestfailed', (r) => page.problems.push(`failed: ${r.url()}`));
      page.on('response', (r) => { if (r.status() >= 400) page.problems.push(`${r.status()}: ${r.url()}`); });
      await page.setViewportSize({ width, height });
      await page.emulateMedia({ colorScheme, reducedMotion });
      for (const script of init) await page.addInitScript(script);
      if (path) await page.goto(server.url + path, { waitUntil: 'load' });
      return page;
    },
    async close() {
      await browser.close();
      await server.close();
    },
  };
}
