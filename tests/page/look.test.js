// The app look as a user sees it: card width, one or two columns by viewport width, footer,
// download button states, reference tile layouts, theme colours by colour-scheme preference.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSession } from './markup-support.js';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.close(); });

const box = (page, sel) => page.$eval(sel, (e) => {
  const r = e.getBoundingClientRect();
  return { x: r.x, y: r.y, w: r.width, h: r.height };
});
const style = (page, sel, prop) => page.$eval(sel, (e, p) => getComputedStyle(e)[p], prop);

test('the card is at most 640 px wide at every window width', async () => {
  for (const [width, expected] of [[1440, 640], [700, 640], [500, 468]]) {
    const page = await session.open({ width });
    assert.equal((await box(page, '.wrap')).w, expected, `window ${width}`);
    await page.close();
  }
});

test('form and slider grids: one column up to 640 px, two from 641 px', async () => {
  for (const [width, columns] of [[640, 1], [641, 2]]) {
    const page = await session.open({ width });
    for (const sel of ['.grid', '#sliders']) {
      const template = await style(page, sel, 'gridTemplateColumns');
      assert.equal(template.split(' ').length, columns, `${sel} at ${width}: ${template}`);
    }
    await page.close();
  }
});

test("the footer's notice sits on the right, and on a line of its own at 480 px", async () => {
  for (const [width, ownLine] of [[480, true], [481, false]]) {
    const page = await session.open({ width });
    const footer = await box(page, '.zk-ft');
    const version = await box(page, '.zk-ft span:first-of-type');
    const notice = await box(page, '.zk-ft span:last-child');
    if (ownLine) {
      assert.ok(notice.y >= version.y + version.h, 'below the version');
      assert.equal(notice.x, footer.x + 16);
    } else {
      assert.equal(notice.y, version.y);
      assert.ok(Math.abs(notice.x + notice.w - (footer.x + footer.w - 16)) < 1, 'pushed to the right edge');
    }
    await page.close();
  }
});

test('download button: faded without shadow while disabled, glowing when enabled, shrinks when pressed', async () => {
  const page = await session.open();
  const look = () => page.$eval('#dl', (b) => {
    const s = getComputedStyle(b);
    return { opacity: s.opacity, shadow: s.boxShadow, cursor: s.cursor, radius: s.borderRadius };
  });
  assert.deepEqual(await look(), { opacity: '0.45', shadow: 'none', cursor: 'default', radius: '11px' });

  await page.$eval('#dl', (b) => { b.disabled = false; });
  await page.waitForFunction(() => getComputedStyle(document.getElementById('dl')).opacity === '1');
  await page.waitForFunction(() => /rgba\(143, 91, 234, 0\.75\) 0px 6px 30px/.test(getComputedStyle(document.getElementById('dl')).boxShadow));
  const enabled = await look();
  assert.equal(enabled.opacity, '1');
  assert.equal(enabled.cursor, 'pointer');
  assert.match(enabled.shadow, /rgba\(143, 91, 234, 0\.75\) 0px 6px 30px/);

  await page.$eval('#dl', (e) => e.scrollIntoView({ block: 'center' }));
  const b = await box(page, '#dl');
  await page.mouse.move(b.x + b.w / 2, b.y + b.h / 2);
  await page.mouse.down();
  await page.waitForFunction(() => getComputedStyle(document.getElementById('dl')).transform === 'matrix(0.98, 0, 0, 0.98, 0, 0)');
  await page.mouse.move(5, 5);
  await page.mouse.up();
  await page.close();
});

test('the particle canvas lies behind the button, 30 px beyond each side and 40 px above and below', async () => {
  const page = await session.open();
  const wrap = await box(page, '.magic');
  const canvas = await box(page, '.magic canvas');
  assert.deepEqual(canvas, { x: wrap.x - 30, y: wrap.y - 40, w: wrap.w + 60, h: wrap.h + 80 });
  assert.equal(await style(page, '.magic canvas', 'zIndex'), '-1');
  assert.equal(await style(page, '.magic canvas', 'pointerEvents'), 'none');
  await page.close();
});

test('reference tiles are laid out by their count', async () => {
  const page = await session.open();
  // [count, columns, rows, cells as [column, row, column span, row span]]
  const layouts = [
    [1, 1, 1, [[0, 0, 1, 1]]],
    [2, 2, 1, [[0, 0, 1, 1], [1, 0, 1, 1]]],
    [3, 2, 2, [[0, 0, 1, 2], [1, 0, 1, 1], [1, 1, 1, 1]]],
    [4, 2, 2, [[0, 0, 1, 1], [1, 0, 1, 1], [0, 1, 1, 1], [1, 1, 1, 1]]],
    [5, 3, 2, [[0, 0, 1, 1], [1, 0, 1, 1], [2, 0, 1, 1], [0, 1, 1, 1], [1, 1, 1, 1]]],
    // From seven on, as many columns as two rows need: three rows would leave the first and
    // the last row's tiles no room for a remove button beside the zone's tag and buttons.
    [7, 4, 2, [[0, 0, 1, 1], [1, 0, 1, 1], [2, 0, 1, 1], [3, 0, 1, 1], [0, 1, 1, 1], [1, 1, 1, 1], [2, 1, 1, 1]]],
  ];
  for (const [n, cols, rows, cells] of layouts) {
    const got = await page.evaluate(async (count) => {
      const { REFS, drawRefs } = await import('/lut-generator/intake.js');
      REFS.length = 0;
      for (let i = 0; i < count; i++) REFS.push(new Image());
      drawRefs();
      const zone = document.getElementById('dRef');
      const grid = zone.querySelector('.refs');
      const g = grid.getBoundingClientRect();
      return {
        grid: { w: g.width, h: g.height, zone: zone.clientWidth },
        tiles: [...grid.children].map((t) => {
          const r = t.getBoundingClientRect();
          return { x: r.x - g.x, y: r.y - g.y, w: r.width, h: r.height };
        }),
      };
    }, n);
    assert.ok(Math.abs(got.grid.zone - got.grid.w) < 1, 'the grid fills the zone inside its border');
    const cw = (got.grid.w - 3 * (cols - 1)) / cols;
    const ch = (got.grid.h - 3 * (rows - 1)) / rows;
    cells.forEach(([c, r, cs, rs], i) => {
      const want = { x: c * (cw + 3), y: r * (ch + 3), w: cs * cw + 3 * (cs - 1), h: rs * ch + 3 * (rs - 1) };
      for (const k of ['x', 'y', 'w', 'h']) {
        assert.ok(Math.abs(got.tiles[i][k] - want[k]) < 1, `${n} tiles, tile ${i} ${k}: ${got.tiles[i][k]} vs ${want[k]}`);
      }
    });
  }
  await page.close();
});

test('theme colours follow the colour-scheme preference only where the muted and accent texts show', async () => {
  const read = (page) => page.evaluate(() => {
    const c = (sel, p = 'color') => getComputedStyle(document.querySelector(sel))[p];
    return {
      label: c('label.l'), zoneText: c('#dSrc .t'), msg: c('#msg'), info: c('.info'),
      demo: c('#demo'), reset: c('#reset'),
      ink: c('.info b'), zoneTitle: c('#dSrc .t b'), heading: c('h2'), hint: c('.hint'), lead: c('.lead'),
      card: c('.wrap', 'backgroundColor'), page: c('body', 'backgroundColor'), title: c('.zk-tb b'),
    };
  });
  const same = {
    ink: 'rgb(245, 245, 247)', zoneTitle: 'rgb(245, 245, 247)', heading: 'rgb(142, 142, 147)', hint: 'rgb(142, 142, 147)',
    lead: 'rgb(161, 161, 166)', card: 'rgb(28, 28, 30)', page: 'rgb(13, 13, 16)', title: 'rgb(245, 245, 247)',
  };
  for (const [scheme, mute, accentText] of [['dark', 'rgb(167, 167, 170)', 'rgb(180, 156, 224)'],
    ['light', 'rgb(152, 152, 157)', 'rgb(187, 169, 210)']]) {
    const page = await session.open({ colorScheme: scheme });
    assert.deepEqual(await read(page), {
      label: mute, zoneText: mute, msg: mute, info: mute, demo: accentText, reset: accentText, ...same,
    }, scheme);
    await page.focus('#name');
    assert.match(await style(page, '#name', 'boxShadow'), /^color\(srgb 0\.521569 0\.403922 0\.670588 \/ 0\.25\) 0px 0px 0px 3px/);
    await page.close();
  }
});

test('hidden parts, zone states and the chosen select chevron and drag-over highlight', async () => {
  const page = await session.open();
  const display = (sel) => style(page, sel, 'display');
  for (const sel of ['header .brand', 'h1', '#dRef input', '#dSrc input', '#dRef .x', '#dRef .addref', '#dSrc .x']) {
    assert.equal(await display(sel), 'none', sel);
  }
  await page.$eval('#dRef', (z) => z.classList.add('has', 'over'));
  assert.notEqual(await display('#dRef .x'), 'none');
  assert.notEqual(await display('#dRef .addref'), 'none');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('dRef')).borderTopColor === 'rgb(180, 138, 247)');
  assert.equal(await style(page, '#dSrc', 'borderTopColor'), 'rgba(255, 255, 255, 0.12)');
  assert.match(await style(page, '#size', 'backgroundImage'), /^linear-gradient.*linear-gradient/);
  assert.equal(await style(page, '#size', 'backgroundColor'), 'rgb(17, 17, 19)');

  await page.emulateMedia({ media: 'print' });
  assert.equal(await display('.qv-back'), 'none');
  assert.equal(await display('.qv-wa'), 'none');
  await page.close();
});
