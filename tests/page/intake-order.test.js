// The user's latest picture choice wins, whatever order the pictures finish loading in. A picture
// named "late…" is served by the test only when it says so, so it always finishes after the
// choices made while it was held back; in the same way the demo's pictures can be held back, so
// that further choices and demo clicks come while an earlier demo click's pictures load.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageSession } from '../support/lut-page.js';
import { installIntakeKit } from '../support/intake-kit.js';
import { plainPng } from '../support/png.js';

const LATE_SIZE = [40, 30];
const LATE_PNG = plainPng(...LATE_SIZE, [200, 120, 40]);

let session;
before(async () => { session = await startPageSession(); });
after(async () => { await session?.close(); });

/**
 * A fresh page on which the chooser's files named "late…" are read from /late/ (through the
 * page's own image loading, as a chosen file is), and that address answers once released.
 */
async function pageWithLatePicture() {
  const page = await session.open();
  await installIntakeKit(page);
  let requested;
  const request = new Promise((resolve) => { requested = resolve; });
  await page.route('**/late/*', (route) => requested(route));
  await page.evaluate(() => {
    const objectUrl = URL.createObjectURL;
    URL.createObjectURL = (obj) => (obj.name?.startsWith('late') ? `/late/${obj.name}` : objectUrl(obj));
  });
  page.releaseLate = async () => (await request).fulfill({ status: 200, contentType: 'image/png', body: LATE_PNG });
  return page;
}

/** Chooses on the zone a picture of w × h, or the late one. */
const choose = (page, zone, size) => page.evaluate(async ([zone, size]) => {
  const file = size === 'late' ? new File(['held back'], 'late.png', { type: 'image/png' }) : await window.kit.file(...size);
  window.kit.choose(zone, [file]);
}, [zone, size]);

const chooseAndSettle = async (page, zone, size) => {
  await choose(page, zone, size);
  await page.evaluate(() => window.kit.idle());
};

const waitFor = (page, condition, arg) => page.waitForFunction(condition, arg);

const cases = [
  {
    name: 'a still, then another still',
    act: async (page) => {
      await choose(page, 'dSrc', 'late');
      await choose(page, 'dSrc', [64, 36]);
      await waitFor(page, () => document.querySelector('#dSrc > img')?.src.startsWith('blob:'));
    },
    expect: { src: [64, 36], srcHas: true, srcStats: true },
  },
  {
    name: 'a still, then the still zone\'s ×',
    act: async (page) => {
      // The × shows once the zone holds a still.
      await chooseAndSettle(page, 'dSrc', [48, 48]);
      await choose(page, 'dSrc', 'late');
      await page.click('#dSrc > .x');
    },
    expect: { src: null, srcHas: false, srcImg: null, srcStats: false, dlDisabled: true },
  },
  {
    name: 'a reference, then the reference zone\'s ×',
    act: async (page) => {
      await chooseAndSettle(page, 'dRef', [48, 48]);
      await choose(page, 'dRef', 'late');
      await page.click('#dRef > .x');
    },
    expect: { refs: 0, tiles: 0, refHas: false, refStats: false, dlDisabled: true },
  },
  {
    name: 'a still, then the demo',
    act: async (page) => {
      await choose(page, 'dSrc', 'late');
      await page.click('#demo');
      await waitFor(page, () => document.getElementById('name').value !== '');
    },
    expect: { src: [960, 540], refSizes: [[960, 540]], curve: true },
  },
  {
    name: 'the demo, then a still chosen at once',
    act: async (page) => {
      await page.evaluate(async () => {
        const file = await window.kit.file(64, 36);
        document.getElementById('demo').click();
        window.kit.choose('dSrc', [file]);
      });
      await waitFor(page, () => document.getElementById('name').value !== '');
    },
    expect: { src: [64, 36], refSizes: [[960, 540]], curve: true },
    nothingLate: true,
  },
  {
    name: 'two reference choices: both append, as they complete',
    act: async (page) => {
      await choose(page, 'dRef', 'late');
      await choose(page, 'dRef', [64, 36]);
      await waitFor(page, () => document.querySelectorAll('#dRef .rf').length === 1);
    },
    expect: { refSizes: [[64, 36], LATE_SIZE], tiles: 2, refTag: 'Referenz · 2 Bilder' },
  },
];

test('the latest choice wins, whichever picture finishes loading last', async (t) => {
  for (const c of cases) await t.test(c.name, async () => {
    const page = await pageWithLatePicture();
    await c.act(page);
    if (!c.nothingLate) await page.releaseLate();
    await page.evaluate(() => window.kit.idle());
    const state = await page.evaluate(() => window.kit.state());
    const seen = Object.fromEntries(Object.keys(c.expect).map((key) => [key, state[key]]));
    assert.deepEqual(seen, c.expect, c.name);
    assert.notEqual(state.ref, 'REF out of step', c.name);
    assert.deepEqual(page.errors, [], c.name);
    await page.close();
  });
});

/**
 * A fresh page on which the demo's pictures (data: addresses) wait to load until the test
 * releases them; from then on every picture loads at once.
 */
async function pageWithLateDemo() {
  const page = await session.open();
  await installIntakeKit(page);
  await page.evaluate(() => {
    const src = Object.getOwnPropertyDescriptor(HTMLImageElement.prototype, 'src');
    const held = [];
    let holding = true;
    window.Image = class extends window.Image {
      get src() { return src.get.call(this); }
      set src(url) {
        if (holding && url.startsWith('data:')) held.push(() => src.set.call(this, url));
        else src.set.call(this, url);
      }
    };
    window.releaseDemo = () => {
      holding = false;
      for (const load of held.splice(0)) load();
    };
  });
  return page;
}

const demoClicked = (page) => page.click('#demo');
const stillIs = (page, size) => waitFor(page, async ([w, h]) => {
  const { SRC } = await window.kit.intake;
  return SRC?.naturalWidth === w && SRC?.naturalHeight === h;
}, size);
const refsAre = (page, count) => waitFor(page, (n) => document.querySelectorAll('#dRef .rf').length === n, count);

const DEMO = [960, 540];
const demoCases = [
  {
    name: 'the demo, an own still, the demo again',
    act: async (page) => {
      await demoClicked(page);
      await choose(page, 'dSrc', [64, 36]);
      await stillIs(page, [64, 36]);
      await demoClicked(page);
    },
  },
  {
    name: 'the demo, an own reference, the demo again',
    act: async (page) => {
      await demoClicked(page);
      await choose(page, 'dRef', [64, 36]);
      await refsAre(page, 1);
      await demoClicked(page);
    },
  },
  {
    name: 'an own reference, the demo, the reference zone\'s ×, the demo again',
    act: async (page) => {
      await chooseAndSettle(page, 'dRef', [64, 36]);
      await demoClicked(page);
      await page.click('#dRef > .x');
      await refsAre(page, 0);
      await demoClicked(page);
    },
  },
  {
    name: 'an own still, the demo, the still zone\'s ×, the demo again',
    act: async (page) => {
      await chooseAndSettle(page, 'dSrc', [64, 36]);
      await demoClicked(page);
      await page.click('#dSrc > .x');
      await waitFor(page, async () => (await window.kit.intake).SRC === null);
      await demoClicked(page);
    },
  },
  {
    name: 'a double-click on the demo',
    act: (page) => page.dblclick('#demo'),
  },
];

test('every demo click is a new choice, also while an earlier click\'s pictures load', async (t) => {
  for (const c of demoCases) await t.test(c.name, async () => {
    const page = await pageWithLateDemo();
    await c.act(page);
    await page.evaluate(() => window.releaseDemo());
    await waitFor(page, () => document.getElementById('name').value !== '');
    await page.evaluate(() => window.kit.idle());
    const state = await page.evaluate(() => window.kit.state());
    const { refSizes, src, refTag, curve } = state;
    assert.deepEqual({ refSizes, src, refTag, curve },
      { refSizes: [DEMO], src: DEMO, refTag: 'Referenz · der Look', curve: true }, c.name);
    assert.notEqual(state.ref, 'REF out of step', c.name);
    assert.deepEqual(page.errors, [], c.name);
    await page.close();
  });
});
