// Compare view in Chromium: labels, the three before modes, the reference grid, the split drag,
// render coalescing and the bounded preview size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedPageSession, drawPicture, settle } from '../support/lut-page.js';

const session = sharedPageSession();

// In-page helpers, installed on window: image loading, selection, and pixel comparisons
// against the engine run on the same pixels.
async function openPreviewPage() {
  const page = await session.open();
  await page.evaluate(() => {
    window.T = {
      async mods() {
        return {
          e: await import('/lut-generator/engine/index.js'),
          pv: await import('/lut-generator/preview.js'),
          io: await import('/lut-generator/intake.js'),
        };
      },
      // Chooses profile and output through the page's two selects.
      select(prof, out) {
        for (const [id, v] of [['prof', prof], ['out', out]]) {
          const sel = document.getElementById(id);
          if (sel.value === v) continue;
          sel.value = v;
          sel.dispatchEvent(new Event('change'));
        }
      },
      // Two frames, then until the renders they started are drawn.
      async frames() {
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        await (await import('/lut-generator/preview.js')).previewIdle();
      },
      data: (id) => {
        const c = document.getElementById(id);
        return c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      },
      maxDiff(a, b) {
        let m = 0;
        for (let i = 0; i < a.length; i++) m = Math.max(m, Math.abs(a[i] - b[i]));
        return m;
      },
      solid(w, h, css) {
        const c = document.createElement('canvas');
        c.width = w;
        c.height = h;
        const ctx = c.getContext('2d');
        ctx.fillStyle = css;
        ctx.fillRect(0, 0, w, h);
        return c.toDataURL('image/png');
      },
    };
  });
  return page;
}

const loadStill = (page, url) => page.evaluate(async (u) => {
  const { io } = await T.mods();
  await io.useImage('src', u);
  await T.frames();
}, url);

const loadRefs = (page, urls) => page.evaluate(async (us) => {
  const { io } = await T.mods();
  await io.useImage('ref', null);
  await io.addRefs(us);
  await T.frames();
}, urls);

const labels = (page) => page.evaluate(() => [labA.textContent, labB.textContent]);

test('the empty message stands until the first picture and returns after the last one goes', async () => {
  const page = await openPreviewPage();
  const shown = () => page.evaluate(() => getComputedStyle(empty).display !== 'none');
  assert.equal(await shown(), true);
  await settle(page);
  const atLoad = await page.evaluate(async () => {
    const { pv } = await T.mods();
    return [pv.pending, pv.mode, pv.split, cvB.width, bar.style.left, clip.style.clipPath,
      labA.textContent, labB.textContent];
  });
  assert.deepEqual(atLoad, [false, 'log', 0.5, 300, '', '', 'Vorher · Log', 'Nachher · mit LUT'],
    'start-up renders nothing and leaves the split unapplied');
  await loadStill(page, await page.evaluate(drawPicture, [64, 36]));
  assert.equal(await shown(), false);
  await page.evaluate(async () => {
    const { io } = await T.mods();
    await io.useImage('src', null);
    await T.frames();
  });
  assert.equal(await shown(), true);
  assert.equal(await page.evaluate(() => empty.style.display), 'grid');
  const painted = await page.evaluate(() => ['cvA', 'cvB'].map((id) => Math.max(...T.data(id))));
  assert.deepEqual(painted, [0, 0], 'the last picture does not show beneath the message');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('before label follows case, mode and profile; after label follows the chosen output', async () => {
  const page = await openPreviewPage();
  const ref = await page.evaluate(drawPicture, [48, 27, 1]);
  const still = await page.evaluate(drawPicture, [48, 27, 2]);
  const clickMode = (v) => page.click(`#seg button[data-v="${v}"]`);

  await loadRefs(page, [ref]);
  for (const [prof, mode] of [['sg3c', 'log'], ['709', 'log'], ['sg3c', 'base'], ['sg3c', 'ref']]) {
    await clickMode(mode);
    await page.evaluate((p) => (T.select(p, '709_24'), T.frames()), prof);
    assert.equal((await labels(page))[0], 'Vorher', `references only, ${prof}, ${mode}`);
  }

  await loadStill(page, still);
  const cases = [
    ['sg3c', 'log', 'Vorher · Log'],
    ['709', 'log', 'Vorher'],
    ['sg3c', 'base', 'Vorher · nur umgewandelt'],
    ['709', 'base', 'Vorher · nur umgewandelt'],
    ['sg3c', 'ref', 'Referenz'],
  ];
  for (const [prof, mode, text] of cases) {
    await clickMode(mode);
    await page.evaluate((p) => (T.select(p, '709_24'), T.frames()), prof);
    assert.equal((await labels(page))[0], text, `${prof}, ${mode}`);
  }

  const afterTexts = {
    '709_24': 'Nachher · mit LUT',
    '709_22': 'Nachher · mit LUT',
    srgb: 'Nachher · mit LUT',
    dp3: 'Nachher · Vorschau in Rec.709',
    '2020_24': 'Nachher · Vorschau in Rec.709',
    p3_26: 'Nachher · Vorschau in Rec.709',
    dci_26: 'Nachher · Vorschau in Rec.709',
    '2020_pq': 'Nachher · Vorschau in Rec.709',
    '2020_hlg': 'Nachher · Vorschau in Rec.709',
    p3_pq: 'Nachher · Vorschau in Rec.709',
  };
  for (const [out, text] of Object.entries(afterTexts)) {
    await page.evaluate((o) => (T.select('sg3c', o), T.frames()), out);
    assert.equal((await labels(page))[1], text, out);
  }
  await page.close();
});

test('with a still the three before modes show log, the converted still and the references', async () => {
  const page = await openPreviewPage();
  await loadRefs(page, [await page.evaluate(drawPicture, [40, 30, 3])]);
  await loadStill(page, await page.evaluate(drawPicture, [96, 54, 4]));
  const r = await page.evaluate(async () => {
    const { e, io } = await T.mods();
    const click = (v) => { document.querySelector(`#seg button[data-v="${v}"]`).click(); };
    const px = io.pixels(io.SRC, 1280).data;
    const lut = new Uint8ClampedArray(px.length);
    e.applyLUT(e.buildLUT(33, '709_24'), 33, px, lut);
    const base = new Uint8ClampedArray(px.length);
    const t = [0, 0, 0];
    for (let i = 0; i < px.length; i += 4) {
      e.encode(e.baseRGB(px[i] / 255, px[i + 1] / 255, px[i + 2] / 255, t), '709_24');
      base.set([t[0] * 255, t[1] * 255, t[2] * 255, 255], i);
    }
    const out = {};
    click('log');
    await T.frames();
    out.log = T.maxDiff(T.data('cvA'), px);
    out.after = T.maxDiff(T.data('cvB'), lut);
    click('base');
    await T.frames();
    out.base = T.maxDiff(T.data('cvA'), base);
    out.onBase = [...document.querySelectorAll('#seg .on')].map((b) => b.dataset.v);
    click('ref');
    await T.frames();
    const a = T.data('cvA');
    out.refCentre = [...a.slice((27 * 96 + 48) * 4, (27 * 96 + 48) * 4 + 4)];
    out.refEdge = [...a.slice(0, 4)];
    out.afterInRef = T.maxDiff(T.data('cvB'), lut);
    return out;
  });
  assert.equal(r.log, 0, 'log mode shows the still unchanged');
  assert.equal(r.after, 0, 'after side is the 33-point LUT for Rec.709 gamma 2.4');
  assert.equal(r.base, 0, 'base mode is the profile conversion alone');
  assert.deepEqual(r.onBase, ['base']);
  assert.deepEqual(r.refEdge, [0x11, 0x11, 0x11, 255], 'the grid frame is #111');
  assert.notDeepEqual(r.refCentre, [0x11, 0x11, 0x11, 255], 'the reference fills its cell');
  assert.equal(r.afterInRef, 0, 'the mode never changes the after side');
  await page.close();
});

test('each side is drawn again whenever what it shows changes, and only then stays as it stands', async () => {
  const page = await openPreviewPage();
  await loadRefs(page, [await page.evaluate(drawPicture, [40, 30, 3])]);
  await loadStill(page, await page.evaluate(drawPicture, [96, 54, 4]));
  const otherStill = await page.evaluate(drawPicture, [96, 54, 9]);
  const r = await page.evaluate(async (other) => {
    const { e, io } = await T.mods();
    const click = (v) => { document.querySelector(`#seg button[data-v="${v}"]`).click(); };
    // What each before mode shows for the current still and state.
    const expected = {
      log: () => io.pixels(io.SRC, 1280).data,
      base: () => {
        const px = io.pixels(io.SRC, 1280).data, out = new Uint8ClampedArray(px.length), t = [0, 0, 0];
        for (let i = 0; i < px.length; i += 4) {
          e.encode(e.baseRGB(px[i] / 255, px[i + 1] / 255, px[i + 2] / 255, t), '709_24');
          out.set([t[0] * 255, t[1] * 255, t[2] * 255, 255], i);
        }
        return out;
      },
    };
    const after = () => {
      const px = io.pixels(io.SRC, 1280).data, out = new Uint8ClampedArray(px.length);
      e.applyLUT(e.buildLUT(33, '709_24'), 33, px, out);
      return out;
    };
    const steps = [
      ['base', () => click('base')],
      ['base', () => T.select('vlog', '709_24')],
      ['base', () => T.select('vlog', 'srgb')],
      ['log', () => click('log')],
      ['log', () => io.useImage('src', other)],
      ['ref', () => click('ref')],
      ['log', () => click('log')],
      ['base', () => click('base')],
    ];
    const out = [];
    for (const [shows, change] of steps) {
      await change();
      await T.frames();
      const before = shows === 'ref' ? null : T.maxDiff(T.data('cvA'), expected[shows]());
      out.push([shows, before, T.maxDiff(T.data('cvB'), after())]);
    }
    return out;
  }, otherStill);
  for (const [shows, before, after] of r) {
    if (before !== null) assert.equal(before, 0, `before side in mode ${shows}`);
    assert.equal(after, 0, `after side with mode ${shows}`);
  }
  await page.close();
});

test('mode ref without references leaves the before side blank', async () => {
  const page = await openPreviewPage();
  await loadStill(page, await page.evaluate(drawPicture, [32, 18]));
  await page.click('#seg button[data-v="ref"]');
  await settle(page);
  const alpha = await page.evaluate(() => Math.max(...T.data('cvA').filter((_, i) => i % 4 === 3)));
  assert.equal(alpha, 0);
  assert.equal((await labels(page))[0], 'Referenz');
  await page.close();
});

test('clicks between the mode buttons change nothing', async () => {
  const page = await openPreviewPage();
  await page.evaluate(() => {
    seg.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  });
  const r = await page.evaluate(async () => {
    const { pv } = await T.mods();
    return [pv.mode, pv.pending, [...document.querySelectorAll('#seg .on')].map((b) => b.dataset.v)];
  });
  assert.deepEqual(r, ['log', false, ['log']]);
  await page.close();
});

test('references only: sliders on the reference under a log profile, the full LUT under 709', async () => {
  const page = await openPreviewPage();
  await loadRefs(page, [await page.evaluate(drawPicture, [80, 45, 5])]);
  const r = await page.evaluate(async () => {
    const { e, io, pv } = await T.mods();
    const px = io.pixels(io.REF, 1280).data;
    const out = {};
    for (const mode of ['base', 'ref']) {
      document.querySelector(`#seg button[data-v="${mode}"]`).click();
      await T.frames();
      out[mode] = T.maxDiff(T.data('cvA'), px);
    }
    out.same = T.maxDiff(T.data('cvB'), px);
    e.V.sat = -100;
    pv.schedule();
    await T.frames();
    out.before = T.maxDiff(T.data('cvA'), px);
    const adj = new Uint8ClampedArray(px.length);
    const t = [0, 0, 0];
    for (let i = 0; i < px.length; i += 4) {
      t[0] = px[i] / 255; t[1] = px[i + 1] / 255; t[2] = px[i + 2] / 255;
      e.encode(e.adjust(t), '709_24');
      adj.set([t[0] * 255, t[1] * 255, t[2] * 255, 255], i);
    }
    out.adjusted = T.maxDiff(T.data('cvB'), adj);
    const b = T.data('cvB');
    out.grey = b[40 * 4] === b[40 * 4 + 1] && b[40 * 4 + 1] === b[40 * 4 + 2];
    T.select('709', '2020_pq');
    await T.frames();
    const lut = new Uint8ClampedArray(px.length);
    e.applyLUT(e.buildLUT(33, '709_24'), 33, px, lut);
    out.lut709 = T.maxDiff(T.data('cvB'), lut);
    e.V.sat = 0;
    return out;
  });
  assert.equal(r.base, 0, 'every mode shows the reference itself');
  assert.equal(r.ref, 0);
  assert.ok(r.same <= 2, `default sliders keep the reference (off by ${r.same})`);
  assert.equal(r.before, 0, 'a slider change leaves the before side');
  assert.equal(r.adjusted, 0);
  assert.ok(r.grey, 'saturation -100 shows grey');
  assert.equal(r.lut709, 0, 'profile 709 applies the whole LUT, always for Rec.709');
  await page.close();
});

test('per-pixel paths give every pixel its own exact result, with many and with repeated colours', async () => {
  const page = await openPreviewPage();
  // 1024 × 1024: the top half holds 2^19 different colours, the bottom half repeats it.
  const url = await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = c.height = 1024;
    const ctx = c.getContext('2d');
    const id = ctx.createImageData(1024, 1024);
    for (let p = 0; p < 1024 * 1024; p++) {
      const i = p % (1 << 19);
      id.data.set([i & 255, (i >> 8) & 255, (i >> 16) * 36, 255], p * 4);
    }
    ctx.putImageData(id, 0, 0);
    return c.toDataURL('image/png');
  });
  await loadRefs(page, [url]);
  const r = await page.evaluate(async (u) => {
    const { e, io, pv } = await T.mods();
    const direct = (px, f) => {
      const d = new Uint8ClampedArray(px.length);
      const t = [0, 0, 0];
      for (let i = 0; i < px.length; i += 4) {
        f(px[i] / 255, px[i + 1] / 255, px[i + 2] / 255, t);
        d.set([t[0] * 255, t[1] * 255, t[2] * 255, 255], i);
      }
      return d;
    };
    e.V.temp = 30;
    e.V.sat = -20;
    pv.schedule();
    await T.frames();
    const px = io.pixels(io.REF, 1280).data;
    const adjusted = direct(px, (r, g, b, t) => {
      t[0] = r; t[1] = g; t[2] = b;
      e.encode(e.adjust(t), '709_24');
    });
    const out = { adjusted: T.maxDiff(T.data('cvB'), adjusted) };
    await io.useImage('src', u);
    document.querySelector('#seg button[data-v="base"]').click();
    await T.frames();
    const base = direct(px, (r, g, b, t) => e.encode(e.baseRGB(r, g, b, t), '709_24'));
    out.base = T.maxDiff(T.data('cvA'), base);
    return out;
  }, url);
  assert.deepEqual(r, { adjusted: 0, base: 0 });
  await page.close();
});

test('the reference grid fills cells row by row with a 1-pixel frame', async () => {
  const page = await openPreviewPage();
  const colours = ['#ff0000', '#00ff00', '#0000ff', '#ffff00', '#ff00ff', '#00ffff', '#ffffff'];
  const rgb = (hex) => [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  // A still of 1260 × 720 gives whole-pixel cells for every grid below.
  await loadStill(page, await page.evaluate(drawPicture, [1260, 720]));
  await page.click('#seg button[data-v="ref"]');
  const grids = { 1: [1, 1], 2: [2, 1], 3: [2, 2], 5: [3, 2], 7: [3, 3] };
  for (const [n, [cols, rows]] of Object.entries(grids)) {
    // Mixed shapes: every reference must cover its cell whatever its aspect ratio.
    const urls = await page.evaluate(([k, cs]) => cs.slice(0, k)
      .map((c, i) => T.solid(i % 2 ? 30 : 90, i % 2 ? 90 : 20, c)), [Number(n), colours]);
    await loadRefs(page, urls);
    const cells = await page.evaluate(([c, r]) => {
      const d = T.data('cvA');
      const at = (x, y) => [...d.slice((y * 1260 + x) * 4, (y * 1260 + x) * 4 + 3)];
      const cw = 1260 / c, ch = 720 / r;
      const out = [];
      for (let k = 0; k < c * r; k++) {
        const x0 = (k % c) * cw, y0 = Math.floor(k / c) * ch;
        out.push({
          frame: [at(x0, y0 + ch / 2), at(x0 + cw / 2, y0 + ch - 1)],
          inside: [at(x0 + 1, y0 + 1), at(x0 + cw / 2, y0 + ch / 2), at(x0 + cw - 2, y0 + ch - 2)],
        });
      }
      return out;
    }, [cols, rows]);
    cells.forEach((cell, k) => {
      const want = k < n ? rgb(colours[k]) : [0x11, 0x11, 0x11];
      for (const p of cell.inside) assert.deepEqual(p, want, `${n} references, cell ${k}`);
      for (const p of cell.frame) assert.deepEqual(p, [0x11, 0x11, 0x11], `${n} references, frame ${k}`);
    });
  }
  await page.close();
});

test('dragging the split reaches both ends, also outside the view and while it is empty', async () => {
  const page = await openPreviewPage();
  await page.locator('#cmp').scrollIntoViewIfNeeded();
  const box = await page.locator('#cmp').boundingBox();
  const state = () => page.evaluate(async () => {
    const { pv } = await T.mods();
    return [pv.split, bar.style.left, knob.style.left, clip.style.clipPath];
  });
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + box.width / 4, y);
  await page.mouse.down();
  let [split] = await state();
  assert.ok(Math.abs(split - 0.25) < 0.01, 'a press moves the split at once');
  await page.mouse.move(box.x + box.width + 80, y);
  assert.deepEqual(await state(), [1, '100%', '100%', 'inset(0px 0px 0px 100%)']);
  await page.mouse.move(box.x - 80, y);
  assert.deepEqual(await state(), [0, '0%', '0%', 'inset(0px 0px 0px 0%)']);
  await page.mouse.up();
  await page.mouse.move(box.x + box.width / 2, y);
  [split] = await state();
  assert.equal(split, 0, 'the drag ends on release');

  // A render applies the stored split again.
  await loadStill(page, await page.evaluate(drawPicture, [64, 36]));
  assert.deepEqual(await state(), [0, '0%', '0%', 'inset(0px 0px 0px 0%)']);
  await page.close();
});

test('several changes within one frame give one render that includes the last change', async () => {
  const page = await openPreviewPage();
  await loadStill(page, await page.evaluate(drawPicture, [64, 36]));
  const r = await page.evaluate(async () => {
    const { pv, e } = await T.mods();
    let renders = 0;
    // Every render sets the after label anew.
    new MutationObserver((ms) => { renders += ms.length; }).observe(labB, { childList: true });
    const slider = document.getElementById('s_str');
    for (const v of [40, 10]) {
      slider.value = v;
      slider.dispatchEvent(new Event('input', { bubbles: true }));
    }
    document.querySelector('#seg button[data-v="base"]').click();
    pv.schedule();
    const queued = pv.pending;
    await T.frames();
    await T.frames();
    return { renders, queued, pending: pv.pending, str: e.V.str, label: labA.textContent };
  });
  assert.deepEqual(r, {
    renders: 1, queued: true, pending: false, str: 10, label: 'Vorher · nur umgewandelt',
  });
  await page.close();
});

test('a large picture is shown at most 1280 pixels wide, a small one at its own size', async () => {
  const page = await openPreviewPage();
  for (const [w, h, want] of [[4000, 3000, [1280, 960]], [800, 600, [800, 600]]]) {
    const url = await page.evaluate(([cw, ch]) => new Promise((res) => {
      const c = document.createElement('canvas');
      c.width = cw;
      c.height = ch;
      const ctx = c.getContext('2d');
      ctx.fillStyle = '#808080';
      ctx.fillRect(0, 0, cw, ch);
      c.toBlob((b) => res(URL.createObjectURL(b)), 'image/jpeg');
    }), [w, h]);
    await loadStill(page, url);
    const got = await page.evaluate(() => [cvA.width, cvA.height, cvB.width, cvB.height, cmp.style.aspectRatio]);
    assert.deepEqual(got, [...want, ...want, `${want[0]} / ${want[1]}`], `${w} × ${h}`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});
