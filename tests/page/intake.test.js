// Image intake in Chromium: choosing and dropping files on both zones, the file rules, bad
// files, tiles and their buttons, the download button through the four image states.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageSession } from '../support/lut-page.js';
import { installIntakeKit } from '../support/intake-kit.js';

let session;
before(async () => { session = await startPageSession(); });
after(async () => { await session?.close(); });

let current;
async function freshPage() {
  await current?.close();
  const page = await session.open();
  current = page;
  await installIntakeKit(page);
  return page;
}

const state = (page) => page.evaluate(() => window.kit.state());

test('pixels reduces the long side to the bound and never enlarges', async () => {
  const page = await freshPage();
  const sizes = await page.evaluate(async () => {
    const { pixels, loadImg } = await window.kit.intake;
    const cases = [[960, 540, 360], [960, 540, 1280], [200, 100, 360], [1080, 1920, 360], [4000, 3000, 1280],
      // exact halves whose scale factor is not exact in binary: they still round up
      [608, 342, 360], [297, 528, 360]];
    const out = [];
    for (const [w, h, max] of cases) {
      const im = await loadImg(URL.createObjectURL(await window.kit.file(w, h)));
      const px = pixels(im, max);
      out.push([px.width, px.height, px.data.length === px.width * px.height * 4]);
    }
    return out;
  });
  assert.deepEqual(sizes, [[360, 203, true], [960, 540, true], [200, 100, true], [203, 360, true], [1280, 960, true],
    [360, 203, true], [203, 360, true]]);
});

test('at load nothing is analysed and the download is disabled', async () => {
  const page = await freshPage();
  const s = await state(page);
  assert.equal(s.refs, 0);
  assert.equal(s.src, null);
  assert.equal(s.dlDisabled, true);
  assert.deepEqual([s.refHas, s.srcHas, s.refStats, s.srcStats, s.curve], [false, false, false, false, false]);
  assert.equal(s.refTag, 'Referenz · der Look');
});

test('chooser on the reference zone appends, tiles follow the count, the same file twice counts twice', async () => {
  const page = await freshPage();
  const value = await page.evaluate(async () => {
    const a = await window.kit.file(64, 36, { seed: 1 });
    const b = await window.kit.file(48, 48, { seed: 2 });
    window.kit.a = a;
    return window.kit.choose('dRef', [a, b]);
  });
  assert.equal(value, '', 'the chooser is reset so the same file can be chosen again');
  await page.evaluate(() => window.kit.idle());
  let s = await state(page);
  assert.deepEqual(s.refSizes, [[64, 36], [48, 48]]);
  assert.equal(s.ref, true);
  assert.equal(s.refTag, 'Referenz · 2 Bilder');
  assert.deepEqual([s.tiles, s.removeButtons, s.gridN, s.many, s.gridFirst], [2, 2, '2', false, true]);
  assert.deepEqual([s.refHas, s.dlDisabled, s.refStats, s.srcStats, s.curve], [true, false, true, false, false]);

  await page.evaluate(() => { window.kit.choose('dRef', [window.kit.a]); return window.kit.idle(); });
  s = await state(page);
  assert.deepEqual(s.refSizes, [[64, 36], [48, 48], [64, 36]]);
  assert.equal(s.refTag, 'Referenz · 3 Bilder');

  const rx = await page.$$eval('#dRef .rf .rx', (bs) => bs.map((b) => [b.type, b.textContent, b.getAttribute('aria-label')]));
  assert.deepEqual(rx[0], ['button', '×', 'Diese Referenz entfernen']);
});

test('removing tiles: the second of two leaves one tile without a button', async () => {
  const page = await freshPage();
  await page.evaluate(async () => {
    window.kit.choose('dRef', [await window.kit.file(30, 20), await window.kit.file(40, 20)]);
    await window.kit.idle();
  });
  await page.evaluate(() => document.querySelector('#dRef .rf:nth-child(2) .rx').click());
  await page.evaluate(() => window.kit.idle());
  const s = await state(page);
  assert.deepEqual(s.refSizes, [[30, 20]]);
  assert.deepEqual([s.tiles, s.removeButtons, s.refTag], [1, 0, 'Referenz · der Look']);
  assert.equal(await page.evaluate(() => document.querySelector('input[type=file]').value), '');

  // Removing the first tile makes the next reference the first one.
  await page.evaluate(async () => {
    window.kit.choose('dRef', [await window.kit.file(50, 20)]);
    await window.kit.idle();
  });
  await page.evaluate(() => document.querySelector('#dRef .rf:nth-child(1) .rx').click());
  await page.evaluate(() => window.kit.idle());
  const t = await state(page);
  assert.deepEqual(t.refSizes, [[50, 20]]);
  assert.equal(t.ref, true);
});

test('five references: three-column grid; the clear button removes all of them', async () => {
  const page = await freshPage();
  await page.evaluate(async () => {
    const files = [];
    for (let i = 0; i < 5; i++) files.push(await window.kit.file(40 + i, 30, { seed: i }));
    window.kit.choose('dRef', files);
    await window.kit.idle();
  });
  let s = await state(page);
  assert.deepEqual([s.refs, s.gridN, s.many, s.refTag], [5, '5', true, 'Referenz · 5 Bilder']);
  await page.click('#dRef > .x');
  await page.evaluate(() => window.kit.idle());
  s = await state(page);
  assert.deepEqual([s.refs, s.tiles, s.refHas, s.refTag, s.dlDisabled, s.refStats], [0, 0, false, 'Referenz · der Look', true, false]);
});

test('download button through the four image states', async () => {
  const page = await freshPage();
  const step = async (fn) => {
    await page.evaluate(fn);
    await page.evaluate(() => window.kit.idle());
    const s = await state(page);
    return [s.refs > 0, Boolean(s.src), s.dlDisabled, s.refStats, s.srcStats, s.curve];
  };
  // [references?, still?, dl disabled, refStats, srcStats, curve]
  assert.deepEqual(await step(async () => window.kit.choose('dSrc', [await window.kit.file(90, 50)])),
    [false, true, false, false, true, false], 'a still alone is enough');
  assert.deepEqual(await step(async () => window.kit.choose('dRef', [await window.kit.file(90, 50)])),
    [true, true, false, true, true, true]);
  assert.deepEqual(await step(() => document.querySelector('#dSrc > .x').click()),
    [true, false, false, true, false, false]);
  assert.deepEqual(await step(() => document.querySelector('#dRef > .x').click()),
    [false, false, true, false, false, false]);
  const s = await state(page);
  assert.deepEqual([s.srcHas, s.srcImg], [false, null]);
});

test('chooser takes image types and picture names in any case; drops take image types only', async () => {
  const page = await freshPage();
  const taken = await page.evaluate(async () => {
    // A real PNG named like a HEIC file and without a type: the chooser's name rule takes it.
    const heic = await window.kit.file(33, 22, { name: 'IMG_0001.HEIC', type: '' });
    const text = new File(['hello'], 'notes.txt', { type: 'text/plain' });
    const out = {};
    window.kit.urlsMade = 0;
    window.kit.drop('dRef', [heic, text]);
    out.dropUrls = window.kit.urlsMade;
    window.kit.choose('dRef', [text]);
    out.textUrls = window.kit.urlsMade;
    window.kit.choose('dRef', [heic, text]);
    out.chooseUrls = window.kit.urlsMade;
    await window.kit.idle();
    return out;
  });
  assert.deepEqual(taken, { dropUrls: 0, textUrls: 0, chooseUrls: 1 });
  assert.deepEqual((await state(page)).refSizes, [[33, 22]]);
});

test('undecodable files and pictures without pixels are skipped, the others added', async () => {
  const page = await freshPage();
  await page.evaluate(async () => {
    const k = window.kit;
    k.drop('dRef', [
      await k.file(20, 10, { seed: 1 }),
      k.junk('broken.png'),
      await k.file(1, 1000, { name: 'needle.png' }), // 720:1 and beyond: no pixel at the analysis size
      await k.file(1, 700, { name: 'thin.png' }),
      await k.file(30, 10, { name: 'photo.jpg', type: 'image/jpeg', encode: 'image/jpeg' }),
    ]);
    await k.idle();
  });
  const s = await state(page);
  assert.deepEqual(s.refSizes, [[20, 10], [1, 700], [30, 10]]);
  assert.equal(s.refStats, true);
  assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#dRef .rf img')].length), 3);
});

test('a still that cannot be used changes nothing', async () => {
  const page = await freshPage();
  const before = await page.evaluate(async () => {
    window.kit.choose('dSrc', [await window.kit.file(80, 45)]);
    await window.kit.idle();
    const { getAnalysis } = await window.kit.engine;
    window.kit.stats = getAnalysis().srcStats;
    return document.querySelector('#dSrc > img').src;
  });
  for (const files of ['junk', 'needle']) {
    const same = await page.evaluate(async (which) => {
      const k = window.kit;
      const f = which === 'junk' ? k.junk('frame.png') : await k.file(2000, 1, { name: 'line.png' });
      k.drop('dSrc', [f]);
      await k.idle();
      const { getAnalysis } = await k.engine;
      return getAnalysis().srcStats === k.stats;
    }, files);
    assert.equal(same, true, `${files}: statistics kept`);
    const s = await state(page);
    assert.deepEqual(s.src, [80, 45]);
    assert.equal(s.srcImg, before);
  }
});

test('three files dropped on the still zone: the first is used', async () => {
  const page = await freshPage();
  const prevented = await page.evaluate(async () => {
    const k = window.kit;
    const files = [await k.file(70, 40), await k.file(50, 40), await k.file(60, 40)];
    k.urlsMade = 0;
    const p = k.drop('dSrc', files);
    await k.idle();
    return [p, k.urlsMade];
  });
  assert.deepEqual(prevented, [true, 1]);
  const s = await state(page);
  assert.deepEqual([s.src, s.srcHas, s.refs, s.srcTag], [[70, 40], true, 0, 'Dein Standbild · S-Log3']);
});

test('drops on the reference zone append; dragging marks the zone', async () => {
  const page = await freshPage();
  const marks = await page.evaluate(async () => {
    const k = window.kit;
    const zone = document.getElementById('dRef');
    const dt = new DataTransfer();
    dt.items.add(await k.file(10, 10));
    const over = new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true });
    zone.querySelector('.t').dispatchEvent(over);
    const marked = [over.defaultPrevented, zone.classList.contains('over')];
    zone.dispatchEvent(new DragEvent('dragleave', { bubbles: true, relatedTarget: document.body }));
    marked.push(zone.classList.contains('over'));
    zone.dispatchEvent(new DragEvent('dragover', { dataTransfer: dt, bubbles: true, cancelable: true }));
    k.choose('dRef', [await k.file(12, 10)]);
    await k.idle();
    k.drop('dRef', [await k.file(14, 10), await k.file(16, 10)]);
    marked.push(zone.classList.contains('over'));
    await k.idle();
    return marked;
  });
  assert.deepEqual(marks, [true, true, false, false]);
  assert.deepEqual((await state(page)).refSizes, [[12, 10], [14, 10], [16, 10]]);
});

test('clicks open the chooser once, except on the clear and remove buttons', async () => {
  const page = await freshPage();
  await page.evaluate(async () => {
    window.kit.choose('dRef', [await window.kit.file(20, 20), await window.kit.file(20, 20)]);
    await window.kit.idle();
    window.kit.opened = { dRef: 0, dSrc: 0 };
    for (const id of ['dRef', 'dSrc']) {
      const input = document.querySelector(`#${id} input[type=file]`);
      input.addEventListener('click', (e) => { window.kit.opened[id]++; e.preventDefault(); });
    }
  });
  const opened = async (fn) => {
    await page.evaluate(() => { window.kit.opened = { dRef: 0, dSrc: 0 }; });
    await page.evaluate(fn);
    return page.evaluate(() => window.kit.opened);
  };
  assert.deepEqual(await opened(() => document.querySelector('#dRef .tag').click()), { dRef: 1, dSrc: 0 });
  assert.deepEqual(await opened(() => document.querySelector('#dRef .rf img').click()), { dRef: 1, dSrc: 0 });
  assert.deepEqual(await opened(() => document.querySelector('#dRef .addref').click()), { dRef: 1, dSrc: 0 });
  assert.deepEqual(await opened(() => document.querySelector('#dSrc .t').click()), { dRef: 0, dSrc: 1 });
  assert.deepEqual(await opened(() => document.querySelector('#dSrc').click()), { dRef: 0, dSrc: 1 });
  assert.deepEqual(await opened(() => document.querySelector('#dRef .rf .rx').click()), { dRef: 0, dSrc: 0 });
  await page.evaluate(() => window.kit.idle());
  assert.deepEqual(await opened(() => document.querySelector('#dRef > .x').click()), { dRef: 0, dSrc: 0 });
  assert.deepEqual(await opened(() => document.querySelector('#dSrc > .x').click()), { dRef: 0, dSrc: 0 });
});

test('the still of profile 709 is analysed as a display picture, other profiles decode it', async () => {
  const page = await freshPage();
  await page.evaluate(async () => {
    window.kit.choose('dSrc', [await window.kit.file(64, 36, { seed: 3 })]);
    await window.kit.idle();
  });
  const compare = () => page.evaluate(async () => {
    const { SRC, pixels } = await window.kit.intake;
    const { analyse, getAnalysis } = await window.kit.engine;
    const px = pixels(SRC, 360).data;
    const same = (x) => JSON.stringify(x) === JSON.stringify(getAnalysis().srcStats);
    return { display: same(analyse(px, false)), decoded: same(analyse(px, true)) };
  });
  assert.deepEqual(await compare(), { display: false, decoded: true });
  await page.selectOption('#prof', '709');
  assert.deepEqual(await compare(), { display: true, decoded: true });
  assert.equal(page.errors.length, 0);
});

// Zone widths from the narrowest to the widest: a 320 px phone screen, the narrowest two-column
// page (641 px), the widest one-column page (640 px), and a 2560 px desktop window whose card
// fills the window (the desktop page script takes the body's padding and the card's width cap).
const ZONE_WIDTHS = [[244, 320, false], [275.5, 641, false], [564, 640, false], [1251, 2560, true]];

test('no control of the reference zone covers another, for 1 to 7 references at every zone width', async () => {
  const page = await freshPage();
  await page.evaluate(async () => {
    window.files = [];
    for (let i = 0; i < 7; i++) window.files.push(await window.kit.file(64, 36, { seed: i }));
  });
  for (let n = 1; n <= 7; n++) {
    await page.evaluate(async (count) => {
      (await window.kit.intake).useImage('ref', null);
      window.kit.choose('dRef', window.files.slice(0, count));
      await window.kit.idle();
    }, n);
    for (const [zoneWidth, viewport, desktopCard] of ZONE_WIDTHS) {
      await page.setViewportSize({ width: viewport, height: 1000 });
      const faults = await page.evaluate(async ([want, desktop]) => {
        const card = document.querySelector('.wrap');
        for (const [el, prop, value] of [[document.body, 'padding', '0'], [card, 'max-width', 'none'], [card, 'width', '100%'], [card, 'margin', '0']]) {
          if (desktop) el.style.setProperty(prop, value, 'important');
          else el.style.removeProperty(prop);
        }
        const zone = document.getElementById('dRef');
        zone.scrollIntoView({ block: 'center' });
        await new Promise((r) => requestAnimationFrame(r));
        const n = zone.querySelectorAll('.rf').length;
        const out = [];
        if (Math.abs(zone.offsetWidth - want) > 0.6) out.push(`zone ${zone.getBoundingClientRect().width} px wide`);
        const name = (el) => (el.classList.contains('rx') ? `remove button ${[...zone.querySelectorAll('.rx')].indexOf(el) + 1}` : el.className);
        const controls = [zone.querySelector('.x'), zone.querySelector('.addref'), ...zone.querySelectorAll('.rx')];
        // The centre and the four corners of each control's rounded shape must hit the control.
        for (const el of controls) {
          const r = el.getBoundingClientRect();
          const d = (Math.min(r.width, r.height) / 2) * (1 - Math.SQRT1_2) + 1;
          const points = [[r.left + r.width / 2, r.top + r.height / 2], [r.left + d, r.top + d], [r.right - d, r.top + d],
            [r.left + d, r.bottom - d], [r.right - d, r.bottom - d]];
          for (const [x, y] of points) {
            const hit = document.elementFromPoint(x, y);
            if (!el.contains(hit)) out.push(`${name(el)} at ${Math.round(x - r.left)},${Math.round(y - r.top)} hits ${hit?.className || hit?.tagName}`);
          }
        }
        // Each lies whole inside its box: the zone, or for a remove button its tile (which clips it).
        for (const el of controls) {
          const r = el.getBoundingClientRect();
          const box = (el.closest('.rf') ?? zone).getBoundingClientRect();
          if (r.left < box.left || r.top < box.top || r.right > box.right || r.bottom > box.bottom) out.push(`${name(el)} is cut off`);
        }
        // No two of them, nor a control and the tag, share a pixel.
        const boxes = [zone.querySelector('.tag'), ...controls].map((el) => [el, el.getBoundingClientRect()]);
        boxes.forEach(([a, ra], i) => boxes.slice(i + 1).forEach(([b, rb]) => {
          if (ra.left < rb.right && rb.left < ra.right && ra.top < rb.bottom && rb.top < ra.bottom) out.push(`${name(a)} overlaps ${name(b)}`);
        }));
        return out.map((f) => `${n} references, zone ${want} px: ${f}`);
      }, [zoneWidth, desktopCard]);
      assert.deepEqual(faults, []);
    }
  }
});
