// The real window's ways out: outside addresses go to the default browser while the page stays,
// hub fetches of the page go through zk_fetch to the hub, and nothing but the app's own top
// frame can use the bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import { startDesktop, openApp, closeAll, waitFor } from '../support/desktop.js';
import { startTestHub } from '../support/test-hub.js';

const PAGE = 'nimbra://app.localhost/lut-generator/index.html';
const REFUSED = 'invocation refused: not from the app\'s own page';
const URL_MISSING = 'invalid args `url` for command `zk_fetch`: command zk_fetch missing required key url';

// Hub answers by path that the page must receive as sent: no body, a gzip body (arrives
// decoded), bytes that are no text, an error status.
const REPLIES = {
  '/api/empty': { status: 204 },
  '/api/packed': { status: 200, headers: { 'content-encoding': 'gzip' }, body: zlib.gzipSync('gepackt · ä') },
  '/api/bytes': { status: 200, body: Buffer.from([0, 255, 128, 10]) },
  '/api/missing': { status: 404, body: 'nicht da' },
};

let hub, desktop, app;

before(async () => {
  hub = await startTestHub((request) => REPLIES[request.url] ?? {
    status: 201,
    headers: { 'content-type': 'application/json', 'x-hub': 'test' },
    body: JSON.stringify({ got: request.method + ' ' + request.url }),
  });
  desktop = await startDesktop(hub.hubEnv);
  app = await openApp(desktop);
});

after(() => closeAll(() => app?.end(), desktop?.close, hub?.close));

// The addresses handed to the default browser so far. The app starts each launch before it
// answers the next call, so a marker address opened through the bridge shows after every launch
// started before it: once the marker is there, so is every earlier address.
let markers = 0;
async function openedSoFar() {
  const marker = `https://example.org/marker-${++markers}`;
  await app.execute((url) => window.__NIMBRA_BRIDGE__.invoke('opener.open_url', { url }), marker);
  await waitFor(async () => (await desktop.opened()).includes(marker), 'the marker address');
  return (await desktop.opened()).filter((url) => !url.startsWith('https://example.org/marker-'));
}

test('an outside link click, window.open and a script navigation reach the default browser once each; the page stays', async () => {
  await app.execute(() => {
    window.__sameDocument = true;
    const a = document.createElement('a');
    a.id = 'outside';
    a.href = 'https://example.org/from-link';
    a.textContent = 'außen';
    a.style.cssText = 'position:fixed;left:20px;top:200px;z-index:99999;padding:10px;background:#fff';
    document.body.append(a);
  });
  await app.click('#outside');
  assert.equal(await app.execute(() => window.open('https://example.org/')), null);
  // No page script sees this one: the window's navigation guard hands it on.
  await app.execute(() => { location.href = 'https://example.org/by-script'; });
  await waitFor(async () => (await desktop.opened()).length >= 3, 'the default browser');
  assert.deepEqual((await openedSoFar()).sort(),
    ['https://example.org/', 'https://example.org/by-script', 'https://example.org/from-link']);
  assert.equal(await app.url(), PAGE);
  assert.equal(await app.execute(() => window.__sameDocument), true, 'not reloaded or replaced');
});

test('a hub fetch of the page reaches the hub through zk_fetch and answers the page', async () => {
  const answer = await app.execute(async () => {
    const response = await fetch('/api/x?y=1#frag', { method: 'post', body: 'hallo', headers: { 'X-Probe': 'eins' } });
    return { status: response.status, hub: response.headers.get('x-hub'), body: await response.text() };
  });
  assert.deepEqual(answer, { status: 201, hub: 'test', body: '{"got":"POST /api/x?y=1"}' });
  const sent = hub.requests.filter((r) => r.url.startsWith('/api/x'));
  assert.equal(sent.length, 1, 'once, with the fragment dropped');
  const [request] = sent;
  assert.equal(request.method, 'POST');
  assert.equal(request.url, '/api/x?y=1');
  assert.equal(request.body, 'hallo');
  assert.equal(request.headers['x-probe'], 'eins');
  assert.equal(request.headers.host, 'zkhub.nimbra-lutgenerator.example.com');
});

test('hub replies reach the page as the hub sent them', async () => {
  const got = await app.execute(async (paths) => Promise.all(paths.map(async (path) => {
    const response = await fetch(path);
    const bytes = [...new Uint8Array(await response.arrayBuffer())];
    return [response.status, response.headers.get('content-encoding'), bytes];
  })), Object.keys(REPLIES));
  assert.deepEqual(got, [
    [204, null, []],
    [200, null, [...Buffer.from('gepackt · ä')]],
    [200, null, [0, 255, 128, 10]],
    [404, null, [...Buffer.from('nicht da')]],
  ]);
});

test('iframes and forged calls cannot use the bridge and reach no handler', async () => {
  const forged = [
    { secret: 'forged', command: 'opener.open_url', args: { url: 'https://example.org/forged' } },
    { command: 'zk_fetch', args: { url: 'https://zkhub.nimbra-lutgenerator.example.com/api/forged', method: 'GET', headers: {}, body: null } },
  ];
  const fromTop = await app.execute(async (calls) => Promise.all(calls.map((call) =>
    window.webkit.messageHandlers.nimbra.postMessage(call).then(() => 'answered', (e) => e.message))), forged);
  assert.deepEqual(fromTop, [REFUSED, REFUSED]);

  // Frames of either kind: one of the app's own origin, one with an opaque origin. Neither gets
  // the bridge object; a call to the message handler, which frames do see, is refused.
  const fromFrames = await app.execute(async (calls) => {
    const probe = `<script>
      const calls = ${JSON.stringify(calls)};
      Promise.all(calls.map((call) => window.webkit.messageHandlers.nimbra.postMessage(call)
        .then(() => 'answered', (e) => e.message)))
        .then((results) => parent.postMessage({ bridge: typeof window.__NIMBRA_BRIDGE__, results }, '*'));
    <\/script>`;
    const run = (setUp) => new Promise((resolve) => {
      const frame = document.createElement('iframe');
      const listener = (e) => {
        if (e.source !== frame.contentWindow) return;
        window.removeEventListener('message', listener);
        frame.remove();
        resolve(e.data);
      };
      window.addEventListener('message', listener);
      setUp(frame);
      document.body.append(frame);
    });
    return Promise.all([
      run((frame) => { frame.srcdoc = probe; }),
      run((frame) => { frame.src = 'data:text/html,' + encodeURIComponent(probe); }),
    ]);
  }, forged);
  for (const frame of fromFrames) assert.deepEqual(frame, { bridge: 'undefined', results: [REFUSED, REFUSED] });

  assert.deepEqual((await openedSoFar()).filter((url) => url.includes('forged')), []);
  assert.deepEqual(hub.requests.filter((r) => r.url.includes('forged')), []);
});

test('the bridge answers unknown commands, bad arguments and addresses outside the opener\'s scope with a text', async () => {
  const cases = [
    ['nope', {}, 'command nope not found'],
    ['opener.nope', {}, 'command opener.nope not allowed for window main by the permission set'],
    // JSON that is no object has no members: the command reports its first argument missing.
    ['zk_fetch', null, URL_MISSING],
    ['zk_fetch', [1], URL_MISSING],
    ['zk_fetch', 42, URL_MISSING],
    ['zk_fetch', 'text', URL_MISSING],
    ['opener.open_url', [1], 'invalid invocation: the arguments must be an object of JSON values'],
    ['opener.open_url', {}, 'invalid args `url` for command `open_url`: a text is required'],
    ['opener.open_url', { url: 'javascript:alert(1)' }, 'URL not allowed by the opener scope: javascript:alert(1)'],
    ['opener.open_url', { url: 'file:///etc/passwd' }, 'URL not allowed by the opener scope: file:///etc/passwd'],
    ['opener.open_url', { url: 'data:text/html,x' }, 'URL not allowed by the opener scope: data:text/html,x'],
  ];
  const openedBefore = (await openedSoFar()).length;
  const answers = await app.execute(async (calls) => Promise.all(calls.map(([command, args]) =>
    window.__NIMBRA_BRIDGE__.invoke(command, args).then(() => 'answered', (e) => e))), cases);
  assert.deepEqual(answers, cases.map(([, , text]) => text));
  assert.equal((await openedSoFar()).length, openedBefore, 'nothing opened');
});

test('addresses with stray percent signs: an outside one opens once in the browser, the app\'s own keeps the bridge', async () => {
  const outside = 'https://example.org/a-%zz?q=50%';
  const openedBefore = await openedSoFar();
  await app.execute(() => { window.__sameDocument = 'percent'; });
  await app.execute((address) => { location.href = address; }, outside);
  await waitFor(async () => (await desktop.opened()).includes(outside), 'the default browser');
  assert.deepEqual((await openedSoFar()).slice(openedBefore.length), [outside]);
  assert.equal(await app.url(), PAGE);
  assert.equal(await app.execute(() => window.__sameDocument), 'percent', 'not reloaded or replaced');

  // The app's own page under such an address is still the app's own to the bridge.
  const own = PAGE + '?q=50%#%zz';
  await app.execute((address) => { location.href = address; }, own);
  await waitFor(async () => (await app.url()) === own && app.execute(() => document.querySelectorAll('#sliders input').length > 0),
    'the app page under its new address');
  assert.equal(await app.execute(() => window.__NIMBRA_BRIDGE__.invoke('zk_fetch', { url: 'https://example.org/', method: 'GET' })
    .then(() => 'answered', (e) => e)), 'nicht erlaubt');
});
