// The engine pool in Chromium: its lattices and pictures equal the page thread's bit for bit,
// renders stay one at a time while the workers compute, and the page works as before where
// workers cannot start or fail.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { sharedPageSession, drawPicture } from '../support/lut-page.js';

const session = sharedPageSession();

// A page with the test helpers T, and with initScript run before the page's scripts.
async function openPage(initScript) {
  const page = await session.open(initScript);
  await page.evaluate(() => {
    window.T = {
      async mods() {
        return {
          e: await import('/lut-generator/engine/index.js'),
          pv: await import('/lut-generator/preview.js'),
          io: await import('/lut-generator/intake.js'),
          pool: await import('/lut-generator/pool.js'),
        };
      },
      move(key, v) {
        const s = document.getElementById('s_' + key);
        s.value = v;
        s.dispatchEvent(new Event('input', { bubbles: true }));
      },
      frame: () => new Promise((r) => requestAnimationFrame(r)),
      data: (id) => {
        const c = document.getElementById(id);
        return c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      },
      // The after side the page thread computes for the current state.
      async expectedAfter() {
        const { e, io } = await T.mods();
        const px = io.pixels(io.SRC || io.REF, 1280).data;
        const out = new Uint8ClampedArray(px.length);
        if (!io.SRC && e.P.prof !== '709') e.mapPixels('adjusted', px, out);
        else e.applyLUT(e.buildLUT(33, '709_24'), 33, px, out);
        return out;
      },
      same: (a, b) => a.length === b.length && a.every((v, i) => v === b[i]),
    };
  });
  return page;
}

const loadPictures = (page, still, refs) => page.evaluate(async ([s, rs]) => {
  const { io, pv } = await T.mods();
  if (rs.length) await io.addRefs(rs);
  if (s) await io.useImage('src', s);
  await pv.previewIdle();
}, [still, refs]);

// Holds the workers' answers until release(): a render stays in flight as long as a test needs.
function gateWorkers() {
  const held = [];
  window.gate = {
    closed: false,
    release() {
      this.closed = false;
      held.splice(0).forEach((deliver) => deliver());
    },
  };
  window.Worker = class extends window.Worker {
    set onmessage(f) {
      super.onmessage = (e) => (gate.closed ? held.push(() => f(e)) : f(e));
    }
  };
}

test('the pool\'s lattice equals buildLUT bit for bit for the state at the call', async () => {
  const page = await openPage();
  const ref = await page.evaluate(drawPicture, [48, 27, 6]);
  const still = await page.evaluate(drawPicture, [64, 36, 2]);
  const r = await page.evaluate(async ([refUrl, stillUrl]) => {
    const { e, io, pool } = await T.mods();
    const states = [
      // profile, output, sliders, pictures
      ['sg3c', '709_24', {}, 'none'],
      ['709', '709_24', { sat: 30, exp: -12 }, 'refs'],
      ['logc4', '2020_pq', { temp: 40, gsA: 60, h_blue: 20 }, 'refs+still'],
      ['clog3709', 'dci_26', { con: 20, skin: 0, fade: 15 }, 'refs+still'],
      ['shlg', '2020_hlg', { vib: -50, l_orange: 30 }, 'still'],
    ];
    const out = [];
    for (const [prof, outId, values, pics] of states) {
      await io.useImage('ref', null);
      await io.useImage('src', null);
      if (pics.includes('refs')) await io.addRefs([refUrl]);
      if (pics.includes('still')) await io.useImage('src', stillUrl);
      for (const [id, v] of [['prof', prof], ['out', outId]]) {
        const sel = document.getElementById(id);
        sel.value = v;
        sel.dispatchEvent(new Event('change'));
      }
      Object.assign(e.V, e.DEF, values);
      const N = prof === 'logc4' ? 65 : 17;
      const pending = pool.poolLattice(e.takeSnapshot(), N, outId);
      const want = e.buildLUT(N, outId);
      // A change after the call must not reach the lattice being computed.
      e.V.sat = -100;
      const got = await pending;
      const bits = (a) => new Uint32Array(a.buffer);
      out.push([prof, outId, pics, T.same(bits(got), bits(want))]);
    }
    return { out, workers: pool.poolSize(), hc: Math.min(8, navigator.hardwareConcurrency) };
  }, [ref, still]);
  for (const [prof, outId, pics, same] of r.out) assert.ok(same, `${prof} → ${outId} with ${pics}`);
  assert.equal(r.workers, r.hc, 'every worker answered; none failed');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('preview renders on the pool equal the page thread\'s, and no worker falls out', async () => {
  const page = await openPage();
  await loadPictures(page, await page.evaluate(drawPicture, [160, 90, 4]),
    [await page.evaluate(drawPicture, [120, 68, 3])]);
  const r = await page.evaluate(async () => {
    const { e, io, pv, pool } = await T.mods();
    const out = {};
    e.V.sat = 30;
    e.V.temp = -20;
    document.querySelector('#seg button[data-v="base"]').click();
    await T.frame();
    await pv.previewIdle();
    out.still = T.same(T.data('cvB'), await T.expectedAfter());
    const px = io.pixels(io.SRC, 1280).data;
    const base = new Uint8ClampedArray(px.length);
    e.mapPixels('converted', px, base);
    out.base = T.same(T.data('cvA'), base);
    await io.useImage('src', null);
    await pv.previewIdle();
    out.refOnly = T.same(T.data('cvB'), await T.expectedAfter());
    out.workers = pool.poolSize() === Math.min(8, navigator.hardwareConcurrency);
    return out;
  });
  assert.deepEqual(r, { still: true, base: true, refOnly: true, workers: true });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the pool holds one worker per reported core, at most 8', async () => {
  for (const [cores, want] of [[3, 3], [12, 8], [0, 1]]) {
    const page = await openPage(`Object.defineProperty(navigator, 'hardwareConcurrency', { get: () => ${cores} })`);
    assert.equal(await page.evaluate(async () => (await T.mods()).pool.poolSize()), want, `${cores} cores`);
    await page.close();
  }
});

test('moves during a render lead to one more render with the last values', async () => {
  const page = await openPage(gateWorkers);
  await loadPictures(page, await page.evaluate(drawPicture, [96, 54, 4]),
    [await page.evaluate(drawPicture, [40, 30, 3])]);
  const r = await page.evaluate(async () => {
    const { e, pv, pool } = await T.mods();
    pool.setRouting('pool'); // however small the picture, the render waits for the workers
    const ctx = cvB.getContext('2d');
    const put = ctx.putImageData.bind(ctx);
    let draws = 0;
    ctx.putImageData = (...args) => { draws++; put(...args); };
    gate.closed = true;
    T.move('str', 90);
    await T.frame();
    await T.frame();
    for (const v of [70, 50, 30]) {
      T.move('str', v);
      await T.frame();
      await T.frame();
    }
    const drawnWhileHeld = draws;
    gate.release();
    await pv.previewIdle();
    return {
      drawnWhileHeld, draws, str: e.V.str,
      last: T.same(T.data('cvB'), await T.expectedAfter()),
    };
  });
  assert.deepEqual(r, { drawnWhileHeld: 0, draws: 2, str: 30, last: true });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('removing the last picture during a render leaves the message and no picture', async () => {
  const page = await openPage(gateWorkers);
  await loadPictures(page, await page.evaluate(drawPicture, [64, 36, 4]), []);
  const r = await page.evaluate(async () => {
    const { io, pv, pool } = await T.mods();
    pool.setRouting('pool');
    gate.closed = true;
    T.move('str', 25);
    await T.frame();
    await T.frame();
    await io.useImage('src', null);
    await T.frame();
    gate.release();
    await pv.previewIdle();
    await T.frame();
    await T.frame();
    return {
      message: getComputedStyle(empty).display,
      painted: ['cvA', 'cvB'].map((id) => Math.max(...T.data(id))),
    };
  });
  assert.deepEqual(r, { message: 'grid', painted: [0, 0] });
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Counts the pieces sent to the workers and the pictures, states and lattices that travel with them.
function countMessages() {
  window.sent = { pieces: 0, picture: 0, state: 0, lattice: 0 };
  const post = window.Worker.prototype.postMessage;
  window.Worker.prototype.postMessage = function (message, transfer) {
    if (message?.job) {
      sent.pieces++;
      if (message.picture) sent.picture++;
      if (message.state) sent.state++;
      if (message.lattice) sent.lattice++;
    }
    return post.call(this, message, transfer);
  };
}

test('pictures and states kept in the workers and colours on the page: each goes out once, every render equals the page thread\'s', async () => {
  const page = await openPage(countMessages);
  const [stillA, stillB, ref] = [
    await page.evaluate(drawPicture, [96, 54, 4]),
    await page.evaluate(drawPicture, [96, 54, 9]),
    await page.evaluate(drawPicture, [40, 30, 3]),
  ];
  await loadPictures(page, stillA, [ref]);
  const steps = await page.evaluate(async ([b]) => {
    const { io, pv, pool } = await T.mods();
    pool.setRouting('pool');
    const workers = pool.poolSize();
    const steps = [];
    // Runs change(), waits for its render and notes what travelled and whether the picture is exact.
    const step = async (name, change) => {
      Object.assign(sent, { pieces: 0, picture: 0, state: 0, lattice: 0 });
      await change();
      pv.schedule();
      await T.frame();
      await pv.previewIdle();
      steps.push([name, { ...sent, exact: T.same(T.data('cvB'), await T.expectedAfter()) }]);
    };
    await step('first render on the pool', () => T.move('str', 90));
    await step('same picture, same state', () => {});
    await step('same picture, a slider moved', () => T.move('con', 40));
    await step('same picture, another profile', () => {
      prof.value = 'vlog';
      prof.dispatchEvent(new Event('change'));
    });
    await step('another still of the same size', () => io.useImage('src', b));
    await step('the reference alone (per-pixel path)', () => io.useImage('src', null));
    await step('the reference alone, a slider of the look moved', () => T.move('con', 70));
    await step('the reference alone, an adjustment moved', async () => { (await T.mods()).e.V.sat = 20; });
    return { steps, workers };
  }, [stillB]);
  const w = steps.workers;
  // A render through the lattice sends each worker that applies it the render's lattice, once.
  const lattice = (s) => s.lattice >= 1 && s.lattice <= w;
  // Colours whose inputs did not change are the page's from the last render: no pieces at all.
  const want = {
    'first render on the pool': (s) => s.picture <= w && s.state <= w && lattice(s),
    'same picture, same state': (s) => s.pieces === 0,
    'same picture, a slider moved': (s) => s.picture === 0 && s.state >= 1 && s.state <= w && lattice(s),
    'same picture, another profile': (s) => s.picture === 0 && s.state >= 1 && s.state <= w && lattice(s),
    'another still of the same size': (s) => s.picture >= 1 && s.picture <= w && lattice(s),
    // The per-pixel path's pieces carry their colours.
    'the reference alone (per-pixel path)': (s) => s.picture === 0 && s.lattice === 0,
    // The per-pixel path runs without the look.
    'the reference alone, a slider of the look moved': (s) => s.pieces === 0,
    'the reference alone, an adjustment moved': (s) => s.picture === 0 && s.state >= 1 && s.state <= w,
  };
  for (const [name, s] of steps.steps) {
    if (!name.startsWith('same picture, same') && !name.includes('of the look')) assert.ok(s.pieces > 0, `${name}: the workers took part`);
    assert.ok(s.exact, `${name}: the after side equals the page thread's`);
    assert.ok(want[name](s), `${name}: ${JSON.stringify(s)} with ${w} workers`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('buffers handed round between renders never show through: every render of a run of pictures and moves is exact', async () => {
  const page = await openPage();
  const pictures = [];
  for (const [w, h, seed] of [[96, 54, 4], [160, 90, 9], [40, 30, 3]]) pictures.push(await page.evaluate(drawPicture, [w, h, seed]));
  await loadPictures(page, pictures[0], [pictures[2]]);
  const r = await page.evaluate(async ([a, b]) => {
    const { e, io, pv, pool } = await T.mods();
    pool.setRouting('pool');
    const wrong = [];
    // Each step changes what is shown; the after side must equal the page thread's every time,
    // although results, lattices and colour arrays of earlier renders are written over.
    const steps = [
      () => T.move('con', 30), () => T.move('con', 50), () => { e.V.sat = 40; },
      () => io.useImage('src', b), () => T.move('con', 30), () => T.move('con', 50),
      () => io.useImage('src', null), () => { e.V.sat = 10; }, () => { e.V.sat = 20; },
      () => io.useImage('src', a), () => { e.V.temp = 20; }, () => { e.V.temp = -20; },
    ];
    for (const [k, step] of steps.entries()) {
      await step();
      pv.schedule();
      await T.frame();
      await pv.previewIdle();
      if (!T.same(T.data('cvB'), await T.expectedAfter())) wrong.push(k);
    }
    return { wrong, onPool: pool.jobsRun.pool > 0, sat: e.V.sat };
  }, [pictures[0], pictures[1]]);
  assert.deepEqual(r, { wrong: [], onPool: true, sat: 20 });
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a render too small to pay for a round trip stays on the page thread with the same bytes', async () => {
  const page = await openPage(countMessages);
  await loadPictures(page, await page.evaluate(drawPicture, [4, 2, 4]), [await page.evaluate(drawPicture, [4, 2, 3])]);
  const r = await page.evaluate(async () => {
    const { pv, pool } = await T.mods();
    // Round trips of 2 ms, as on an idle desktop: the decision then rests on the job's size alone,
    // not on how busy the machine was while the pictures loaded.
    const costs = await import('/lut-generator/pool-costs.js');
    for (let i = 0; i < 8; i++) costs.measured('roundTrip', 2);
    T.move('con', 40);
    await T.frame();
    await pv.previewIdle();
    return { pieces: sent.pieces, onPool: pool.jobsRun.pool, exact: T.same(T.data('cvB'), await T.expectedAfter()) };
  });
  assert.deepEqual(r, { pieces: 0, onPool: 0, exact: true });
  await page.close();
});

test('the .cube lines from the workers\' runs and from the page thread are the engine\'s text, also for exports at once', async () => {
  const page = await openPage(countMessages);
  await loadPictures(page, await page.evaluate(drawPicture, [64, 36, 4]), [await page.evaluate(drawPicture, [40, 30, 3])]);
  const r = await page.evaluate(async () => {
    const { e, pool } = await T.mods();
    Object.assign(e.V, { temp: 30, fade: 10 });
    const file = async (N, outId) => {
      const header = e.cubeHeader(N, e.IN[e.P.prof], e.OUT[outId], '');
      const parts = await pool.poolCubeLines(e.takeSnapshot(), N, outId);
      const same = await new Blob([header, ...parts]).text()
        === e.cubeText(e.buildLUT(N, outId), N, e.IN[e.P.prof], e.OUT[outId], '');
      return { N, outId, same };
    };
    const out = [];
    for (const [route, N, outId] of [['pool', 17, '2020_pq'], ['pool', 33, '709_24'], ['page', 17, 'dci_26']]) {
      pool.setRouting(route);
      sent.pieces = 0;
      out.push({ route, ...(await file(N, outId)), pieces: sent.pieces });
    }
    // Exports clicked in one moment run side by side and each gathers its own lines.
    pool.setRouting('pool');
    const atOnce = await Promise.all([file(33, '2020_pq'), file(17, '709_24'), file(33, 'dci_26')]);
    return { out, atOnce, workers: pool.poolSize() };
  });
  for (const { route, N, same, pieces } of r.out) {
    assert.ok(same, `${route}, ${N} points`);
    // On the pool the runs go to the workers; on the page thread the whole lattice is one run.
    assert.ok(route === 'pool' ? pieces > 1 : pieces === 0, `${route}, ${N} points: ${pieces} runs sent`);
  }
  for (const { N, outId, same } of r.atOnce) assert.ok(same, `at once: ${N} points, ${outId}`);
  assert.ok(r.workers > 0, 'no worker failed');
  await page.close();
});

// Without workers, or with workers that fail, the page thread computes the same pictures and file.
const NO_WORKERS = [
  ['no Worker at all', () => { delete window.Worker; }, 0],
  ['workers whose script fails to load', () => {
    window.Worker = class extends window.Worker {
      constructor(url, options) { super(url + '.missing.js', options); }
    };
  }, 0],
];

for (const [name, initScript, workersAfter] of NO_WORKERS) {
  test(`${name}: the preview and the download are those of the page thread`, async () => {
    const page = await openPage(initScript);
    await loadPictures(page, await page.evaluate(drawPicture, [96, 54, 4]),
      [await page.evaluate(drawPicture, [40, 30, 3])]);
    const r = await page.evaluate(async () => {
      const { e, pv, pool } = await T.mods();
      e.V.sat = 35;
      pv.schedule();
      await T.frame();
      await pv.previewIdle();
      const still = T.same(T.data('cvB'), await T.expectedAfter());
      const { io } = await T.mods();
      await io.useImage('src', null);
      await pv.previewIdle();
      const refOnly = T.same(T.data('cvB'), await T.expectedAfter());
      document.getElementById('size').value = '17';
      const text = e.cubeText(e.buildLUT(17, e.P.out), 17, e.IN[e.P.prof], e.OUT[e.P.out], '');
      return { still, refOnly, text, workers: pool.poolSize() };
    });
    assert.deepEqual([r.still, r.refOnly], [true, true]);
    const [dl] = await Promise.all([page.waitForEvent('download'), page.click('#dl')]);
    assert.equal((await fs.readFile(await dl.path())).toString('latin1'), r.text);
    assert.equal(r.workers, workersAfter);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
}
