// The page's decorations: the particle glow around the download button, the logo flips, the
// zoom overlay and the back link.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession, PAGE } from './markup-support.js';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.close(); });

/**
 * Runs in the page before its scripts: display frames run only when the test calls
 * `__frames(n)` (`__queued()` callbacks wait for the next one), `Math.random` returns `__rnd`,
 * and every circle drawn on the canvas `__cv` (by default any particle canvas) is recorded in
 * `__arcs`.
 */
function frameHarness() {
  const queue = [];
  window.requestAnimationFrame = (cb) => queue.push(cb);
  window.__frames = (n = 1) => {
    for (let i = 0; i < n; i++) queue.splice(0).forEach((cb) => cb(performance.now()));
  };
  window.__queued = () => queue.length;
  window.__rnd = 0.5;
  Math.random = () => window.__rnd;
  window.__arcs = [];
  const arc = CanvasRenderingContext2D.prototype.arc;
  CanvasRenderingContext2D.prototype.arc = function (x, y, r, ...rest) {
    const mine = window.__cv ? this.canvas === window.__cv : this.canvas.parentElement?.classList.contains('magic');
    if (mine) window.__arcs.push([x, y, r]);
    return arc.call(this, x, y, r, ...rest);
  };
  /** Runs one frame and returns the circles it drew. */
  window.__frame = () => {
    window.__arcs = [];
    window.__frames(1);
    return window.__arcs;
  };
  /** A second download-style button with its own glow, in the download section; its canvas becomes `__cv`. */
  window.__glow = async (disabled) => {
    const { nimbraMagic } = await import('/lut-generator/particles.js');
    const wrap = document.createElement('div');
    wrap.className = 'magic';
    wrap.innerHTML = '<button type="button" class="btn mbtn">Test</button>';
    const button = wrap.firstChild;
    button.disabled = disabled;
    document.getElementById('msg').before(wrap);
    nimbraMagic(button);
    window.__cv = wrap.firstChild;
    window.__btn = button;
    wrap.scrollIntoView({ block: 'center' });
    const r = window.__cv.getBoundingClientRect();
    return { W: r.width, H: r.height };
  };
}

test('ambient sparks are born with the chance 0.12 while disabled and 0.3 while enabled', async () => {
  const page = await session.open({ init: [frameHarness] });
  // [button disabled, the random draw, a spark is born every frame]
  for (const [disabled, rnd, born] of [[true, 0.11, true], [true, 0.13, false], [false, 0.29, true], [false, 0.31, false]]) {
    // The glow draws its first frame at once, so ten frames follow it.
    await page.evaluate(async ([d, u]) => { window.__rnd = u; await window.__glow(d); }, [disabled, rnd]);
    const drawn = await page.evaluate(() => { window.__frames(9); return window.__frame().length; });
    assert.equal(drawn, born ? 11 : 0, `disabled ${disabled}, draw ${rnd}`);
  }
  await page.close();
});

test('at most 26 ambient sparks; every click adds 40 bursts from the centre; a disabled button makes none', async () => {
  const page = await session.open({ init: [frameHarness] });
  const { W, H } = await page.evaluate(async () => { window.__rnd = 0.1; return window.__glow(true); });
  // Circles are drawn newest first. The newest has moved once: it was born 4 px above the
  // button's bottom edge, at u of the button's width.
  const [x, y] = (await page.evaluate(() => window.__frame()))[0];
  assert.ok(Math.abs(x - (30 + 0.1 * (W - 60) - 0.1)) < 1e-9, `x ${x}`);
  assert.ok(Math.abs(y - (H - 40 - 4 - 0.305)) < 1e-9, `y ${y}`);
  assert.equal((await page.evaluate(() => { window.__frames(99); return window.__frame(); })).length, 26);

  const button = await page.evaluate(() => {
    const r = window.__btn.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  await page.mouse.click(button.x, button.y);
  assert.equal((await page.evaluate(() => window.__frame())).length, 26, 'no burst from a disabled button');

  await page.evaluate(() => { window.__btn.disabled = false; });
  await page.mouse.click(button.x, button.y);
  const burst = await page.evaluate(() => window.__frame());
  assert.equal(burst.length, 66);
  const a = 0.2 * Math.PI;
  const s = 1.5 + 3.5 * 0.1;
  assert.ok(Math.abs(burst[0][0] - (W / 2 + Math.cos(a) * s)) < 1e-9, 'burst from the centre');
  assert.ok(Math.abs(burst[0][1] - (H / 2 + Math.sin(a) * s - 1)) < 1e-9, 'with an upward kick');

  await page.mouse.click(button.x, button.y);
  assert.equal((await page.evaluate(() => window.__frame())).length, 106, 'bursts ignore the cap');
  await page.close();
});

test('each spark looks as a circle with a canvas shadow of 6 px in the glow colour would', async () => {
  for (const ratio of [1, 2]) {
    const page = await session.open({
      init: [frameHarness, { content: `Object.defineProperty(window, 'devicePixelRatio', { get: () => ${ratio} })` }],
    });
    const diff = await page.evaluate(async () => {
      window.__rnd = 0.1; // one ambient spark in the first frame, then none
      await window.__glow(false);
      window.__rnd = 0.7; // drawn in #B48AF7
      const [[x, y, r]] = window.__frame();
      const cv = window.__cv;
      const shown = cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data;
      // The same spark drawn with a shadow, after two frames of its life (0.007 each).
      const ref = document.createElement('canvas');
      ref.width = cv.width;
      ref.height = cv.height;
      const g = ref.getContext('2d');
      g.setTransform(devicePixelRatio, 0, 0, devicePixelRatio, 0, 0);
      g.globalAlpha = (1 - 2 * 0.007) * 0.9;
      g.fillStyle = g.shadowColor = '#B48AF7';
      g.shadowBlur = 6;
      g.beginPath();
      g.arc(x, y, r, 0, 2 * Math.PI);
      g.fill();
      const want = g.getImageData(0, 0, ref.width, ref.height).data;
      // Compared premultiplied: the colour of an almost transparent pixel is of no weight.
      let most = 0, lit = 0;
      for (let i = 0; i < want.length; i += 4) {
        for (let c = 0; c < 4; c++) {
          const [a, b] = c === 3 ? [want[i + 3], shown[i + 3]] : [want[i + c] * want[i + 3] / 255, shown[i + c] * shown[i + 3] / 255];
          most = Math.max(most, Math.abs(a - b));
        }
        if (want[i + 3] > 0) lit++;
      }
      return { most, lit };
    });
    assert.ok(diff.lit > 100, `the glow covers pixels around the spark at ratio ${ratio}: ${diff.lit}`);
    assert.ok(diff.most <= 4, `ratio ${ratio}: largest difference ${diff.most} of 255`);
    await page.close();
  }
});

test('the spark loop rests while its canvas is out of view and goes on from the same sparks when back', async () => {
  const page = await session.open({ init: [frameHarness] });
  await page.evaluate(async () => { window.__rnd = 0.1; await window.__glow(false); window.__frames(5); });
  // From here no spark is born; the glow learns of the scrolling from its intersection
  // observer, a moment later: frames are run until it has (a frame that draws nothing).
  const frames = await page.evaluate(() => { window.__rnd = 0.99; window.scrollTo(0, 0); return [window.__frame()]; });
  assert.equal(frames[0].length, 6, 'one spark born in each of the first six frames');
  await page.waitForFunction(() => {
    const r = window.__cv.getBoundingClientRect();
    return r.bottom < 0 || r.top > innerHeight;
  });
  while (frames.at(-1).length) frames.push(await page.evaluate(() => window.__frame()));
  const before = frames.at(-2);
  assert.deepEqual(await page.evaluate(() => { window.__frames(30); return [window.__arcs, window.__queued()]; }), [[], 0],
    'nothing drawn and no frame asked for');

  await page.evaluate(() => window.__cv.scrollIntoView({ block: 'center' }));
  let after = [];
  while (!after.length) after = await page.evaluate(() => window.__frame());
  // Every spark has moved once more from where it was (ambient sparks of this draw move by
  // (-0.1, -0.305) a frame).
  assert.equal(after.length, before.length);
  after.forEach(([x, y, r], i) => {
    assert.ok(Math.abs(x - (before[i][0] - 0.1)) < 1e-9 && Math.abs(y - (before[i][1] - 0.305)) < 1e-9, `spark ${i}`);
    assert.equal(r, before[i][2]);
  });
  await page.close();
});

test('the particle buffer follows the device pixel ratio up to 2', async () => {
  for (const [ratio, scale] of [[1, 1], [3, 2]]) {
    const page = await session.open({
      init: [[(r) => Object.defineProperty(window, 'devicePixelRatio', { get: () => r }), ratio]]
        .map(([fn, arg]) => ({ content: `(${fn})(${arg})` })),
    });
    const got = await page.$eval('.magic canvas', (cv) => {
      const r = cv.getBoundingClientRect();
      return { css: [r.width, r.height], buffer: [cv.width, cv.height], transform: cv.getContext('2d').getTransform().a };
    });
    assert.deepEqual(got.buffer, got.css.map((v) => Math.floor(v * scale)), `ratio ${ratio}`);
    assert.equal(got.transform, scale);
    await page.close();
  }
});

test('under reduced motion nothing moves: no sparks, no bursts, no logo turns', async () => {
  const page = await session.open({ init: [frameHarness], reducedMotion: 'reduce' });
  assert.equal(await page.evaluate(() => { window.__rnd = 0.01; window.__frames(30); return window.__arcs.length; }), 0);
  await page.evaluate(() => window.__glow(false));
  const button = await page.evaluate(() => {
    const r = window.__btn.getBoundingClientRect();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  });
  await page.mouse.click(button.x, button.y);
  const blank = await page.evaluate(() => {
    window.__frames(5);
    const cv = window.__cv;
    return window.__arcs.length === 0 && cv.getContext('2d').getImageData(0, 0, cv.width, cv.height).data.every((v) => v === 0);
  });
  assert.ok(blank);

  await page.hover('.zk-tb .qv-logo');
  await page.$eval('.zk-tb .qv-logo', (el) => el.dispatchEvent(new Event('touchstart')));
  assert.equal(await page.$eval('.zk-tb .qv-logo', (el) => el.className), 'qv-logo zk-logo');
  await page.close();
});

test('logo flips turn on hover and touch', async () => {
  const page = await session.open();
  const logo = '.zk-tb .qv-logo';
  const state = () => page.$eval(logo, (el) => ({
    cls: [...el.classList].filter((c) => c === 'spin' || c === 'unspin').join(' '),
    turn: getComputedStyle(el.querySelector('.flip')).animationName,
  }));
  await page.hover(logo);
  assert.deepEqual(await state(), { cls: 'spin', turn: 'qvspin' });
  await page.mouse.move(700, 600);
  assert.deepEqual(await state(), { cls: 'unspin', turn: 'qvspinBack' });
  await page.$eval(logo, (el) => el.dispatchEvent(new MouseEvent('mouseleave')));
  assert.equal((await state()).cls, 'unspin', 'leaving a logo not in spin changes nothing');

  // The touch, the state right after it and the start of the turn back are all taken on the
  // page's own clock, so a slow round trip to the page can neither hide nor fake the delay.
  const touched = await page.$eval(logo, (el) => {
    window.__unspunAt = new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        if (!el.classList.contains('unspin')) return;
        watch.disconnect();
        resolve(performance.now());
      });
      watch.observe(el, { attributeFilter: ['class'] });
    });
    window.__touched = performance.now();
    el.dispatchEvent(new Event('touchstart'));
    return el.classList.contains('spin') && !el.classList.contains('unspin');
  });
  assert.ok(touched, 'in spin at once');
  // The turn back starts 1400 ms after the touch (less a millisecond for the coarsened clock).
  const turnsBackAfter = await page.evaluate(async () => (await window.__unspunAt) - window.__touched);
  assert.ok(turnsBackAfter >= 1399, `turned back after ${turnsBackAfter} ms`);
  assert.equal((await state()).cls, 'unspin');
  await page.close();
});

/** Runs before the page: the window's outer width is `__ow` when set, so tests choose the zoom ratio. */
function outerWidthControl() {
  Object.defineProperty(window, 'outerWidth', { get: () => window.__ow ?? window.innerWidth, configurable: true });
}

/**
 * Runs in the page once the overlay exists: `__changedAt` is set by each change the test makes,
 * and `__hiddenAt` lists the moments at which the overlay lost `on`, both on the page's clock.
 */
function watchZoomOverlay() {
  const el = document.getElementById('qv-zoomhud');
  window.__hiddenAt = [];
  new MutationObserver(() => {
    if (!el.classList.contains('on')) window.__hiddenAt.push(performance.now());
  }).observe(el, { attributeFilter: ['class'] });
}

test('zoom overlay: nearest level with its ties, shown for 1.8 s after the last change', async () => {
  for (const reducedMotion of ['no-preference', 'reduce']) {
    const page = await session.open({ width: 1000, reducedMotion, init: [outerWidthControl] });
    await page.waitForSelector('#qv-zoomhud');
    await page.evaluate(watchZoomOverlay);
    // [ratio in percent, shown level, shown word]; null when nothing shows
    const cases = [[104, null], [106, '110 %', 'größer'], [95, '100 %', 'Standard'], [65, '63 %', 'kleiner'],
      [80, '80 %', 'kleiner'], [112.5, '110 %', 'größer'], [56, '50 %', 'kleiner'], [480, '500 %', 'größer']];
    let look;
    for (const [ratio, level, word] of cases) {
      const { overlay, ...hud } = await page.evaluate((r) => {
        window.__ow = r * 10;
        window.__changedAt = performance.now();
        window.dispatchEvent(new Event('resize'));
        const el = document.getElementById('qv-zoomhud');
        return {
          on: el.classList.contains('on'), level: el.querySelector('span').textContent, word: el.querySelector('small').textContent,
          overlay: [el.className, el.getAttribute('aria-live'), el.children.length, getComputedStyle(el).position, getComputedStyle(el).zIndex],
        };
      }, ratio);
      if (level === null) assert.deepEqual(hud, { on: false, level: '', word: '' }, `ratio ${ratio}`);
      else assert.deepEqual(hud, { on: true, level, word }, `ratio ${ratio}`);
      look = overlay;
    }
    assert.deepEqual(look, ['qv-zoomhud on', 'polite', 3, 'fixed', '100000']);
    // Hidden again 1800 ms after the last change: from that change to the overlay's first hiding
    // after it, both on the page's clock (less a millisecond, as the clock is coarsened).
    await page.waitForFunction(() => window.__hiddenAt.some((t) => t > window.__changedAt));
    const shownFor = await page.evaluate(() => window.__hiddenAt.find((t) => t > window.__changedAt) - window.__changedAt);
    assert.ok(shownFor >= 1799, `hidden ${shownFor} ms after the last change`);
    await page.close();
  }
});

test('zoom overlay: never in a window that was 900 px wide or narrower at load', async () => {
  const page = await session.open({ width: 900, init: [outerWidthControl] });
  await page.setViewportSize({ width: 1300, height: 900 });
  await page.evaluate(() => { window.__ow = 1500; window.dispatchEvent(new Event('resize')); });
  assert.equal(await page.$$eval('.qv-zoomhud', (els) => els.length), 0);
  await page.close();
});

/**
 * Runs before the page: records in `__order` when the main script has finished (its last step
 * puts the particle canvas into the download wrapper) and when each tail script starts (each
 * looks up its elements first).
 */
function scriptOrder() {
  window.__order = [];
  const tails = { '.qv-back a': 'back link', '.qv-logo': 'logo flips', '.qv-zoomhud': 'zoom overlay' };
  for (const method of ['querySelector', 'querySelectorAll']) {
    const native = Document.prototype[method];
    Document.prototype[method] = function (sel) {
      if (tails[sel]) window.__order.push(tails[sel]);
      return native.call(this, sel);
    };
  }
  new MutationObserver((records) => {
    for (const r of records) {
      for (const n of r.addedNodes) {
        if (n.nodeName === 'CANVAS' && r.target.classList?.contains('magic')) window.__order.push('main script');
      }
    }
  }).observe(document, { childList: true, subtree: true });
}

test('the main script runs first, then the back link, the logo flips and the zoom overlay', async () => {
  const page = await session.open({ init: [scriptOrder] });
  await page.waitForSelector('#qv-zoomhud');
  assert.deepEqual(await page.evaluate(() => window.__order), ['main script', 'back link', 'logo flips', 'zoom overlay']);
  await page.close();
});

test('back link steps back only after a page of the same origin', async () => {
  const page = await session.open({ path: null });
  const opened = [];
  page.on('request', (r) => { if (r.url().endsWith('/index.html')) opened.push(new URL(r.url()).pathname); });

  // Reached from the page itself: one step back, nothing loaded.
  await page.goto(`${session.url}${PAGE}?first`);
  await page.evaluate(() => { location.assign('index.html?second'); });
  await page.waitForURL('**?second');
  opened.length = 0;
  await page.click('.qv-back a');
  await page.waitForURL('**?first');
  assert.deepEqual(opened, []);

  // Reached from another origin, or with no referrer: the link goes to the redirect page.
  for (const referer of ['http://localhost:9/', undefined]) {
    await page.goto('about:blank');
    await page.goto(`${session.url}${PAGE}?third`, { referer });
    assert.equal(await page.evaluate(() => document.referrer), referer ?? '');
    opened.length = 0;
    await page.click('.qv-back a');
    await page.waitForURL(`${session.url}${PAGE}`);
    assert.deepEqual(opened, ['/index.html', PAGE], `referrer ${referer}`);
  }
  await page.close();
});
