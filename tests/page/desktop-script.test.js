// The desktop page script in Chromium, injected before the page's scripts as the shell does,
// with a stub script bridge that records every call and answers as a test tells it to.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { ROOT, serveRepo, launchBrowser } from '../support/browser.js';

const ZK = 'https://hub.example.test';
const MAKER_SITE = 'https://cadrelle.example.org/';
const SCRIPT = fs.readFileSync(path.join(ROOT, 'lut-generator/desktop.js'), 'utf8')
  .replace('@NIMBRA_HUB_ORIGIN@', ZK);

let server;
let browser;
let origin; // "localhost" is app-local for the script; the server's 127.0.0.1 is not
before(async () => {
  server = await serveRepo();
  origin = server.url.replace('127.0.0.1', 'localhost');
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
  await server?.close();
});

/**
 * Runs before the script in every document. `__calls` records the bridge's invocations and
 * `__reply(command, args)` gives each one's answer. With `previous`, the window's fetch and open
 * functions that the script keeps are recorders too (`__fetched`, `__opened`).
 */
function harness({ previous, canvasApp }) {
  window.__calls = [];
  window.__reply = () => Promise.resolve({ status: 200, headers: {}, body: '' });
  window.__NIMBRA_BRIDGE__ = {
    invoke: (command, args) => {
      window.__calls.push([command, args]);
      return window.__reply(command, args);
    },
  };
  if (canvasApp) window.__nimbraCanvasApp = true;
  if (!previous) return;
  window.__fetched = [];
  window.fetch = function (input) {
    window.__fetched.push(typeof input === 'string' ? input : input.url);
    return Promise.resolve(new Response('previous fetch'));
  };
  window.__opened = [];
  window.open = function (...args) {
    window.__opened.push(args);
    return 'previous open';
  };
}

const FIXTURE = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>Fixture</title></head><body>
<a id="https" href="https://example.org/a?b=1#c">https</a>
<a id="http" href="http://example.org/">http</a>
<a id="blank" href="https://example.org/b" target="_blank">new window</a>
<a id="nested" href="https://example.org/n"><span>nested</span></a>
<a id="download" href="https://example.org/file.cube" download>download</a>
<a id="relative" href="other.html">relative</a>
<a id="loopback" href="http://localhost:9/x">localhost</a>
<a id="applocal" href="nimbra://app.localhost/x">app scheme</a>
<a id="sublocal" href="https://app.localhost/x">app host</a>
<a id="mailto" href="mailto:a@example.org">mail</a>
<a id="nohref">no address</a>
</body></html>`;

/** A new tab with the harness and the script, on `route` (the fixture page or a path of the repository). */
async function open(route = '/fixture.html', { previous = true, canvasApp = false } = {}) {
  const page = await browser.context.newPage();
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push(String(e)));
  await page.route(`${origin}/fixture.html`, (r) => r.fulfill({ contentType: 'text/html', body: FIXTURE }));
  await page.addInitScript(harness, { previous, canvasApp });
  await page.addInitScript(SCRIPT);
  await page.goto(origin + route);
  return page;
}

const calls = (page) => page.evaluate(() => window.__calls.splice(0));

test('a click on an outside web address opens it once through the shell and the page stays', async () => {
  const page = await open();
  // Records whether the script prevented the click; prevents the rest itself so nothing navigates.
  await page.evaluate(() => {
    window.__prevented = [];
    window.addEventListener('click', (e) => {
      window.__prevented.push(e.defaultPrevented);
      e.preventDefault();
    });
  });
  // [element clicked, address opened (null: left to the web view)]
  const cases = [
    ['#https', 'https://example.org/a?b=1#c'],
    ['#http', 'http://example.org/'],
    ['#blank', 'https://example.org/b'],
    ['#nested span', 'https://example.org/n'],
    ['#download', null],
    ['#relative', null],
    ['#loopback', null],
    ['#applocal', null],
    ['#sublocal', null],
    ['#mailto', null],
    ['#nohref', null],
  ];
  for (const [selector, opened] of cases) {
    await page.click(selector);
    const expected = opened ? [['opener.open_url', { url: opened }]] : [];
    assert.deepEqual(await calls(page), expected, selector);
    assert.deepEqual(await page.evaluate(() => window.__prevented.splice(0)), [opened !== null], selector);
  }
  assert.equal(page.url(), `${origin}/fixture.html`);

  // Without a bridge an outside link neither navigates nor opens, and nothing is thrown.
  await page.evaluate(() => { delete window.__NIMBRA_BRIDGE__; });
  await page.click('#https');
  assert.deepEqual(await page.evaluate(() => window.__prevented.splice(0)), [true]);
  assert.deepEqual(page.problems, []);
  await page.close();
});

test('window.open sends outside addresses to the shell and returns null, others to the previous open', async () => {
  const page = await open();
  const results = await page.evaluate(() => [
    window.open('https://example.org/w', '_blank', 'popup'),
    window.open('/inner', 'name'),
    window.open('http://sub.localhost/'),
    window.open('mailto:a@example.org'),
  ]);
  assert.deepEqual(results, [null, 'previous open', 'previous open', 'previous open']);
  assert.deepEqual(await calls(page), [['opener.open_url', { url: 'https://example.org/w' }]]);
  assert.deepEqual(await page.evaluate(() => window.__opened),
    [['/inner', 'name'], ['http://sub.localhost/'], ['mailto:a@example.org']]);
  await page.close();
});

test('hub fetches of the own origin become zk_fetch records; everything else goes to the previous fetch', async () => {
  const page = await open();
  const other = server.url; // same server, other host: another origin
  // [what the page fetches, the zk_fetch record (null: the previous fetch gets it)]
  const cases = [
    [['/api/x?y=1#f', { method: 'post', body: '{"a":1}', headers: { 'X-Test': '1', 'Content-Type': 'text/plain' } }],
      { url: `${ZK}/api/x?y=1`, method: 'POST', body: '{"a":1}', headers: { 'content-type': 'text/plain', 'x-test': '1' } }],
    [[`${origin}/.netlify/functions/f`],
      { url: `${ZK}/.netlify/functions/f`, method: 'GET', body: null, headers: {} }],
    [['/api/list', { headers: [['Accept', 'a'], ['accept', 'b']] }],
      { url: `${ZK}/api/list`, method: 'GET', body: null, headers: { accept: 'a, b' } }],
    [['/api/form', { method: 'PUT', body: 'form' }],
      { url: `${ZK}/api/form`, method: 'PUT', body: null, headers: {} }],
    [['/api/request', 'request'],
      { url: `${ZK}/api/request`, method: 'DELETE', body: null, headers: {} }],
    [['/apix'], null],
    [['/api'], null],
    [[`${other}/api/x`], null],
    [['https://example.org/api/x'], null],
  ];
  for (const [args, record] of cases) {
    const reached = await page.evaluate(async ([input, init]) => {
      // A form body and a request object cannot cross into the page as they are: build them here.
      if (init?.body === 'form') init.body = new FormData();
      if (init === 'request') {
        input = new Request(input, { method: 'DELETE', headers: { 'X-Own': '1' }, body: null });
        init = undefined;
      }
      await fetch(input, init);
      return { calls: window.__calls.splice(0), fetched: window.__fetched.splice(0) };
    }, args);
    const label = JSON.stringify(args);
    if (record) {
      assert.deepEqual(reached, { calls: [['zk_fetch', record]], fetched: [] }, label);
    } else {
      assert.equal(reached.calls.length, 0, label);
      assert.equal(reached.fetched.length, 1, label);
    }
  }

  // Without a bridge the hub path falls back to the previous fetch.
  const fallback = await page.evaluate(async () => {
    delete window.__NIMBRA_BRIDGE__;
    return (await fetch('/api/x')).text();
  });
  assert.equal(fallback, 'previous fetch');
  await page.close();
});

test('zk_fetch replies become responses; failures reject with the plain failure text', async () => {
  const page = await open();
  // [reply of zk_fetch (or the failure text), what the page's fetch gives]
  const cases = [
    [{ status: 201, headers: { 'content-type': 'text/plain', 'x-hub': 'a' }, body: 'AP9oaQ==' },
      { status: 201, type: 'text/plain', hub: 'a', bytes: [0, 255, 104, 105] }],
    [{ status: 404, headers: {}, body: 'bm8=' }, { status: 404, type: null, hub: null, bytes: [110, 111] }],
    [{ status: 200, headers: {}, body: '' }, { status: 200, type: null, hub: null, bytes: [] }],
    [{ status: 204, headers: { 'x-hub': 'b' }, body: '' }, { status: 204, type: null, hub: 'b', bytes: null }],
    [{ status: 304, headers: {}, body: '' }, { status: 304, type: null, hub: null, bytes: null }],
    ['nicht erlaubt', { rejected: 'string', reason: 'nicht erlaubt' }],
    [{ status: 600, headers: {}, body: '' }, { rejected: 'object', reason: 'RangeError' }],
  ];
  for (const [reply, expected] of cases) {
    const got = await page.evaluate(async (answer) => {
      window.__reply = () => (typeof answer === 'string' ? Promise.reject(answer) : Promise.resolve(answer));
      let response;
      try {
        response = await fetch('/api/reply');
      } catch (e) {
        return { rejected: typeof e, reason: typeof e === 'string' ? e : e.name };
      }
      return {
        status: response.status,
        type: response.headers.get('content-type'),
        hub: response.headers.get('x-hub'),
        bytes: response.body === null ? null : [...new Uint8Array(await response.arrayBuffer())],
      };
    }, reply);
    assert.deepEqual(got, expected, JSON.stringify(reply));
  }
  await page.close();
});

test('on the LUT page: two texts change, the window look is flat and the title bar logo turns', async () => {
  const page = await open('/lut-generator/index.html', { previous: false });
  await page.waitForSelector('.qvl');
  const look = await page.evaluate(() => {
    const shown = (sel) => getComputedStyle(document.querySelector(sel)).display !== 'none';
    const card = getComputedStyle(document.querySelector('.wrap'));
    return {
      footer: document.querySelector('.zk-ft span').textContent,
      hint: document.querySelector('.zk-ft').previousElementSibling.textContent,
      effects: [...document.querySelectorAll('li')].some((li) => li.textContent.startsWith('Im Effekte-Browser unter')),
      backBar: shown('.qv-back'),
      contact: shown('.qv-wa'),
      dots: shown('.zk-tb .l'),
      cardWidth: document.querySelector('.wrap').getBoundingClientRect().width,
      windowWidth: document.documentElement.clientWidth,
      card: [card.borderTopLeftRadius, card.boxShadow, card.marginTop],
      body: getComputedStyle(document.body).backgroundColor,
    };
  });
  assert.deepEqual(look, {
    footer: 'Version 1.0.0 · Linux',
    hint: 'Alles wird in der App berechnet, deine Bilder werden nirgendwo hochgeladen.',
    effects: true,
    backBar: false,
    contact: false,
    dots: false,
    cardWidth: look.windowWidth,
    windowWidth: look.windowWidth,
    card: ['0px', 'none', '0px'],
    body: 'rgb(28, 28, 30)',
  });

  // The wrapper sits in the title bar's own logo flip and holds the word logo and the mark.
  const wrapper = await page.evaluate(() => {
    const qvl = document.querySelectorAll('.qvl');
    const [word, mark] = qvl[0].querySelectorAll('.flip > img');
    return {
      count: qvl.length,
      inTitleFlip: qvl[0].parentElement.matches('.zk-logo > .flip'),
      word: [word.className, word.style.height],
      mark: [mark.className, mark.style.height, mark.getAttribute('src'), mark.alt],
    };
  });
  assert.deepEqual(wrapper, {
    count: 1,
    inTitleFlip: true,
    word: ['face word', '14px'],
    mark: ['face mark', '10.08px', '../assets/logo-mark-white.png', ''],
  });

  // Pointer in turns it, out turns it back; a click opens the maker's website once, not the link.
  const classes = () => page.evaluate(() => document.querySelector('.qvl').className);
  await page.hover('.qvl');
  assert.equal(await classes(), 'qvl qv-spin');
  await page.mouse.move(700, 600);
  assert.equal(await classes(), 'qvl qv-unspin');
  const pages = browser.context.pages().length;
  await page.click('.qvl');
  assert.deepEqual(await calls(page), [['opener.open_url', { url: MAKER_SITE }]]);
  assert.equal(browser.context.pages().length, pages);
  assert.equal(page.url(), `${origin}/lut-generator/index.html`);
  assert.deepEqual(page.problems, []);

  // A second run in the same document changes nothing and routes nothing twice.
  const state = () => page.evaluate(() => ({
    styles: document.querySelectorAll('style').length,
    wrappers: document.querySelectorAll('.qvl').length,
    footer: document.querySelector('.zk-ft span').textContent,
    fetch: window.fetch === window.__fetchBefore,
    open: window.open === window.__openBefore,
  }));
  await page.evaluate(() => { window.__fetchBefore = window.fetch; window.__openBefore = window.open; });
  const first = await state();
  await page.evaluate(SCRIPT);
  // The logo look-up that follows the click above: a page timer of as long, started after it, runs after it.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
  await page.click('.qvl');
  assert.deepEqual(await state(), first);
  assert.deepEqual(first, { styles: first.styles, wrappers: 1, footer: 'Version 1.0.0 · Linux', fetch: true, open: true });
  assert.deepEqual(await calls(page), [['opener.open_url', { url: MAKER_SITE }]]);
  await page.close();
});

test('a canvas app keeps its own look and texts, yet links and hub fetches are still routed', async () => {
  const page = await open('/lut-generator/index.html', { previous: false, canvasApp: true });
  await page.waitForSelector('#sliders input[type=range]');
  // Past the first delayed logo look-up, had the start-up begun it: a page timer of as long,
  // started after it, runs after it.
  await page.evaluate(() => new Promise((r) => setTimeout(r, 800)));
  const look = await page.evaluate(() => ({
    footer: document.querySelector('.zk-ft span').textContent,
    backBar: getComputedStyle(document.querySelector('.qv-back')).display,
    wrappers: document.querySelectorAll('.qvl').length,
    desktopStyle: [...document.querySelectorAll('style')].some((s) => s.textContent.includes('.qvl')),
    opened: window.open('https://example.org/'),
  }));
  assert.deepEqual(look, { footer: 'Version 1.0 · Web', backBar: 'block', wrappers: 0, desktopStyle: false, opened: null });
  await page.evaluate(() => fetch('/api/x'));
  assert.deepEqual((await calls(page)).map(([command]) => command), ['opener.open_url', 'zk_fetch']);
  await page.close();
});

test('text fixes: each rule on its own text, in order, and in text added later', async () => {
  // [text in the page, the text the script leaves]
  const cases = [
    ['Version 1.0', 'Version 1.0.0'],
    ['Version 1.0.1 ist da', 'Version 1.0.0 ist da'],
    ['Version 1.0.2', 'Version 1.0.2'],
    ['Version 1.05', 'Version 1.05'],
    ['Version 1.0 · Web', 'Version 1.0.0 · Linux'],
    ['Version 2.3 · Browser', 'Version 2.3 · Linux'],
    ['Version 2.3 · Webseite', 'Version 2.3 · Webseite'],
    ['Webversion: Jetzt testen', 'Jetzt testen'],
    ['Läuft überall. Die Mac-App kommt bald. Ende', 'Läuft überall. Ende'],
    ['Läuft in deinem Browser', 'Läuft auf diesem PC'],
    ['Alles wird im Browser berechnet', 'Alles wird in der App berechnet'],
    ['Im Effekte-Browser unter „Farbe“', 'Im Effekte-Browser unter „Farbe“'],
    ['Fehler (Internet oder Browser blockiert die Anfrage)', 'Fehler (bitte Internet prüfen)'],
    ['Bitte aktualisieren und Chrome oder Safari nutzen.', 'Bitte aktualisieren.'],
    ['Apps · Linux · macOS', 'Apps · Linux'],
    ['Apps · macOS · Linux', 'Apps · Linux'],
    ['  macOS · 1.2.3 ', '  Linux · 1.0.0 '],
    ['Web · 2.0', 'Linux · 1.0.0'],
    ['Stand: Web · 2.0', 'Stand: Web · 2.0'],
    ['Zur Browser-Version', 'Zur Linux-Version'],
    ['Gut. Hol dir die Mac-App jetzt! Danke.', 'Gut. Danke.'],
  ];
  const page = await open();
  const body = cases.map(([text], i) => `<p id="t${i}">${text}</p>`).join('')
    + '<span class="chip b">Webversion</span><span class="chip">Webversion: 2.0</span>';
  // Served as a page of its own, so that the first run over the whole body sees the texts.
  await page.route(`${origin}/texts.html`, (r) => r.fulfill({ contentType: 'text/html', body: `<!DOCTYPE html><meta charset="utf-8"><body>${body}` }));
  await page.goto(`${origin}/texts.html`);
  const texts = () => page.evaluate((n) => Array.from({ length: n }, (_, i) => document.getElementById(`t${i}`).textContent), cases.length);
  assert.deepEqual(await texts(), cases.map(([, fixed]) => fixed));
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('.chip')].map((c) => c.textContent)), ['Linux · 1.0.0', '2.0']);

  // Added later: whole elements, and a text node added to an element already present.
  const added = await page.evaluate(async () => {
    const p = document.createElement('p');
    p.innerHTML = '<b>Version 1.0 · Web</b>';
    document.body.append(p);
    document.getElementById('t0').append(document.createTextNode(' im Browser'));
    await new Promise((r) => setTimeout(r));
    return [p.textContent, document.getElementById('t0').textContent];
  });
  assert.deepEqual(added, ['Version 1.0.0 · Linux', 'Version 1.0.0 in der App']);
  await page.close();
});
