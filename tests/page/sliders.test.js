// Slider tabs in Chromium: rows and value texts, tab and swatch dots, double-click reset,
// reset of all values, and which actions ask the preview for a render.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedPageSession } from '../support/lut-page.js';

const session = sharedPageSession();

// Opens the page with helpers: move a slider like a user (value + input event), read dots.
async function openSliderPage() {
  const page = await session.open();
  await page.evaluate(() => {
    window.T = {
      mods: async () => ({
        e: await import('/lut-generator/engine/index.js'),
        pv: await import('/lut-generator/preview.js'),
        sl: await import('/lut-generator/sliders.js'),
      }),
      move(key, v) {
        const s = document.getElementById('s_' + key);
        s.value = v;
        s.dispatchEvent(new Event('input', { bubbles: true }));
        return document.getElementById('v_' + key).textContent;
      },
      tab: (t) => document.querySelector(`#tabs button[data-t="${t}"]`).click(),
      swatch: (c) => document.querySelector(`.hslpick button[data-c="${c}"]`).click(),
      marked: () => [...document.querySelectorAll('#tabs button.mod')].map((b) => b.dataset.t),
      dots: () => [...document.querySelectorAll('.hslpick button.mod')].map((b) => b.dataset.c),
      // Lets any queued render run, then says whether one is queued.
      settle: async () => {
        await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
        await (await import('/lut-generator/preview.js')).previewIdle();
      },
    };
  });
  return page;
}

test('start-up builds the Look tab from the defaults with no tab marked', async () => {
  const page = await openSliderPage();
  const r = await page.evaluate(() => ({
    rows: [...document.querySelectorAll('#sliders .sl')].map((row) => {
      const input = row.querySelector('input');
      return [row.querySelector('label').textContent, input.id, input.dataset.k, input.dataset.f,
        input.min, input.max, input.value, row.querySelector('label').htmlFor];
    }),
    marked: T.marked(),
    open: [...document.querySelectorAll('#tabs .on')].map((b) => b.dataset.t),
  }));
  assert.deepEqual(r.rows, [
    ['Stärke des Looks 100 %', 's_str', 'str', 'pct', '0', '100', '100', 's_str'],
    ['Kontrast übernehmen 80 %', 's_con', 'con', 'pct', '0', '100', '80', 's_con'],
    ['Farbe übernehmen 100 %', 's_col', 'col', 'pct', '0', '150', '100', 's_col'],
    ['Hauttöne schützen 50 %', 's_skin', 'skin', 'pct', '0', '100', '50', 's_skin'],
  ]);
  assert.deepEqual(r.marked, []);
  assert.deepEqual(r.open, ['look']);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('each tab shows its rows with their track classes', async () => {
  const page = await openSliderPage();
  const tabs = {
    licht: ['exp', 'contrast', 'hi', 'sh', 'wh', 'bl', 'fade'],
    farbe: ['temp', 'tint', 'vib', 'sat'],
    hsl: ['h_red', 's_red', 'l_red'],
    grading: ['gsH', 'gsA', 'gmH', 'gmA', 'ghH', 'ghA', 'gBal'],
  };
  for (const [t, keys] of Object.entries(tabs)) {
    const rows = await page.evaluate((tab) => {
      T.tab(tab);
      return [...document.querySelectorAll('#sliders input')].map((i) => [i.dataset.k, i.className]);
    }, t);
    assert.deepEqual(rows.map((r) => r[0]), keys, t);
    const tracks = Object.fromEntries(rows.filter((r) => r[1]));
    if (t === 'farbe') assert.deepEqual(tracks, { temp: 'tr-temp', tint: 'tr-tint' });
    if (t === 'grading') assert.deepEqual(tracks, { gsH: 'tr-hue', gmH: 'tr-hue', ghH: 'tr-hue' });
    if (t === 'licht' || t === 'hsl') assert.deepEqual(tracks, {});
  }
  await page.close();
});

test('values are shown in the four formats with a decimal comma', async () => {
  const page = await openSliderPage();
  const cases = [
    ['licht', 'exp', 15, 'Belichtung +1,5 Blenden', '+1,5 Blenden'],
    ['licht', 'exp', 0, 'Belichtung 0,0 Blenden', '0,0 Blenden'],
    ['licht', 'exp', -30, 'Belichtung -3,0 Blenden', '-3,0 Blenden'],
    ['licht', 'exp', -1, 'Belichtung -0,1 Blenden', '-0,1 Blenden'],
    ['licht', 'contrast', 25, 'Kontrast +25', '+25'],
    ['licht', 'contrast', 0, 'Kontrast 0', '0'],
    ['licht', 'contrast', -40, 'Kontrast -40', '-40'],
    ['look', 'col', 150, 'Farbe übernehmen 150 %', '150 %'],
    ['grading', 'gsH', 360, 'Tiefen · Farbton 360°', '360°'],
  ];
  for (const [tab, key, v, label, text] of cases) {
    const r = await page.evaluate(async ([t, k, val]) => {
      const { e } = await T.mods();
      T.tab(t);
      const shown = T.move(k, val);
      return [shown, document.getElementById('s_' + k).labels[0].textContent, e.V[k]];
    }, [tab, key, v]);
    assert.deepEqual(r, [text, label, v], `${key} = ${v}`);
  }
  await page.close();
});

test('tab dots follow modified values; the grading hues never mark Color Grading', async () => {
  const page = await openSliderPage();
  const r = await page.evaluate(() => {
    const out = [];
    T.tab('grading');
    T.move('gsH', 180);
    T.move('gmH', 0);
    T.move('ghH', 360);
    out.push(T.marked());
    T.move('gBal', -5);
    out.push(T.marked());
    T.move('gBal', 0);
    out.push(T.marked());
    for (const k of ['gsA', 'gmA', 'ghA']) {
      T.move(k, 1);
      out.push(T.marked());
      T.move(k, 0);
    }
    T.tab('licht');
    T.move('fade', 10);
    T.tab('look');
    T.move('con', 81);
    out.push(T.marked());
    return out;
  });
  assert.deepEqual(r, [[], ['grading'], [], ['grading'], ['grading'], ['grading'], ['look', 'licht']]);
  await page.close();
});

test('the HSL picker marks colour ranges, keeps values per range and names the selection', async () => {
  const page = await openSliderPage();
  const r = await page.evaluate(() => {
    const out = {};
    T.tab('hsl');
    const pick = document.querySelector('.hslpick');
    out.picker = [pick.getAttribute('role'), pick.getAttribute('aria-label'),
      [...pick.querySelectorAll('button')].map((b) => [b.dataset.c, b.title, b.getAttribute('aria-label'),
        b.style.getPropertyValue('--c'), b.type])];
    out.moved = T.move('s_red', 20);
    out.afterMove = [T.marked(), T.dots()];
    T.swatch('green');
    out.green = [pick.isConnected, document.querySelector('.hslpick > span').textContent,
      [...document.querySelectorAll('#sliders input')].map((i) => [i.id, i.value]),
      document.querySelector('.hslpick .on').dataset.c, T.dots()];
    T.move('l_green', -7);
    T.swatch('red');
    out.backOnRed = [[...document.querySelectorAll('#sliders input')].map((i) => i.value), T.dots()];
    const s = document.getElementById('s_s_red');
    s.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    out.afterReset = [s.value, document.getElementById('v_s_red').textContent, T.marked(), T.dots()];
    T.swatch('green');
    document.getElementById('s_l_green').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    out.allClear = [T.marked(), T.dots()];
    return out;
  });
  assert.deepEqual(r.picker[0], 'group');
  assert.deepEqual(r.picker[1], 'Farbe');
  assert.deepEqual(r.picker[2][3], ['green', 'Grün', 'Grün', '#4cc96a', 'button']);
  assert.deepEqual(r.picker[2].map((b) => b[0]),
    ['red', 'orange', 'yellow', 'green', 'aqua', 'blue', 'purple', 'magenta']);
  assert.equal(r.moved, '+20');
  assert.deepEqual(r.afterMove, [['hsl'], ['red']]);
  assert.deepEqual(r.green, [false, 'Grün',
    [['s_h_green', '0'], ['s_s_green', '0'], ['s_l_green', '0']], 'green', ['red']]);
  assert.deepEqual(r.backOnRed, [['0', '20', '0'], ['red', 'green']]);
  assert.deepEqual(r.afterReset, ['0', '0', ['hsl'], ['green']]);
  assert.deepEqual(r.allClear, [[], []]);
  await page.close();
});

test('double-click puts a slider back to its default, also above the range middle', async () => {
  const page = await openSliderPage();
  const r = await page.evaluate(async () => {
    const { e } = await T.mods();
    const out = [];
    for (const [k, v] of [['str', 30], ['col', 150]]) {
      T.move(k, v);
      const s = document.getElementById('s_' + k);
      s.dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
      out.push([k, e.V[k], s.value, document.getElementById('v_' + k).textContent]);
    }
    out.push(T.marked());
    return out;
  });
  assert.deepEqual(r, [['str', 100, '100', '100 %'], ['col', 100, '100', '100 %'], []]);

  // With a real mouse the two clicks move the slider first; the double-click still wins.
  await page.locator('#s_con').scrollIntoViewIfNeeded();
  const box = await page.locator('#s_con').boundingBox();
  await page.mouse.dblclick(box.x + box.width * 0.1, box.y + box.height / 2);
  const con = await page.evaluate(async () => {
    const { e } = await T.mods();
    return [e.V.con, document.getElementById('v_con').textContent, T.marked()];
  });
  assert.deepEqual(con, [80, '80 %', []]);
  await page.close();
});

test('"Alles zurücksetzen" restores every value and keeps the open tab, colour and before mode', async () => {
  const page = await openSliderPage();
  const r = await page.evaluate(async () => {
    const { e, sl, pv } = await T.mods();
    document.querySelector('#seg button[data-v="base"]').click();
    T.tab('licht');
    T.move('exp', 12);
    T.tab('hsl');
    T.swatch('purple');
    T.move('h_purple', 50);
    T.move('l_purple', -20);
    T.swatch('red');
    T.move('s_red', 5);
    T.swatch('purple');
    await T.settle();
    document.getElementById('reset').click();
    const queued = pv.pending;
    return {
      same: Object.keys(e.DEF).every((k) => e.V[k] === e.DEF[k]) && Object.keys(e.V).length === 46,
      tab: [sl.curTab, sl.hslSel, [...document.querySelectorAll('#tabs .on')].map((b) => b.dataset.t)],
      swatch: document.querySelector('.hslpick .on').dataset.c,
      values: [...document.querySelectorAll('#sliders input')].map((i) => [i.id, i.value]),
      marks: [T.marked(), T.dots()],
      mode: pv.mode,
      queued,
    };
  });
  assert.deepEqual(r, {
    same: true,
    tab: ['hsl', 'purple', ['hsl']],
    swatch: 'purple',
    values: [['s_h_purple', '0'], ['s_s_purple', '0'], ['s_l_purple', '0']],
    marks: [[], []],
    mode: 'base',
    queued: true,
  });
  await page.close();
});

test('value changes ask for a render; switching tabs or colours asks for none', async () => {
  const page = await openSliderPage();
  const r = await page.evaluate(async () => {
    const { e, pv } = await T.mods();
    await T.settle();
    const before = { ...e.V };
    for (const t of ['licht', 'farbe', 'hsl', 'grading', 'look']) T.tab(t);
    T.tab('hsl');
    T.swatch('blue');
    T.swatch('magenta');
    const afterSwitching = pv.pending;
    const unchanged = Object.keys(before).every((k) => before[k] === e.V[k]);
    T.move('h_magenta', 3);
    const afterMove = pv.pending;
    await T.settle();
    document.getElementById('s_h_magenta').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }));
    return [afterSwitching, unchanged, afterMove, pv.pending];
  });
  assert.deepEqual(r, [false, true, true, true]);
  await page.close();
});
