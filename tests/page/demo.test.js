// The demo button in Chromium, and the demo still decoded through its profile against the
// scene it was made from.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import { startPageSession } from '../support/lut-page.js';
import { installIntakeKit } from '../support/intake-kit.js';

let session;
before(async () => { session = await startPageSession(); });
after(async () => { await session?.close(); });

async function demoState(page) {
  return page.evaluate(async () => {
    const s = await window.kit.state();
    const { REFS, SRC } = await window.kit.intake;
    const { P } = await window.kit.engine;
    const { DEMO_REF, DEMO_SRC } = await import('/lut-generator/demo-images.js');
    return {
      ...s,
      prof: P.prof,
      select: document.getElementById('prof').value,
      name: document.getElementById('name').value,
      refIsDemo: REFS.length === 1 && REFS[0].src === DEMO_REF,
      srcIsDemo: SRC?.src === DEMO_SRC,
      guidance: document.getElementById('fcp3').textContent,
    };
  });
}

async function clickDemo(page) {
  await page.click('#demo');
  await page.waitForFunction(async () => (await window.kit.intake).SRC !== null);
  await page.evaluate(() => window.kit.idle());
}

test('demo from a fresh load: markup tag kept, demo name given, download enabled', async () => {
  const page = await session.open();
  await installIntakeKit(page);
  await clickDemo(page);
  const s = await demoState(page);
  assert.deepEqual(
    [s.prof, s.select, s.srcTag, s.refTag, s.name, s.refIsDemo, s.srcIsDemo, s.src],
    ['sg3c', 'sg3c', 'Dein Standbild · S-Log3', 'Referenz · der Look', 'Nimbra Teal Orange', true, true, [960, 540]],
  );
  assert.deepEqual([s.dlDisabled, s.refStats, s.srcStats, s.curve, s.refHas, s.srcHas], [false, true, true, true, true, true]);
  assert.equal(page.errors.length, 0);
  await page.close();
});

test('demo from another profile with several references: all replaced, names kept', async () => {
  const page = await session.open();
  await installIntakeKit(page);
  await page.selectOption('#prof', 'vlog');
  await page.evaluate(async () => {
    const k = window.kit;
    k.choose('dRef', [await k.file(40, 30), await k.file(50, 30), await k.file(60, 30)]);
    k.choose('dSrc', [await k.file(70, 30)]);
    await k.idle();
  });
  await page.fill('#name', '   ');
  await clickDemo(page);
  let s = await demoState(page);
  assert.deepEqual(
    [s.prof, s.select, s.srcTag, s.refs, s.tiles, s.removeButtons, s.refTag, s.refIsDemo, s.srcIsDemo, s.name],
    ['sg3c', 'sg3c', 'Dein Standbild · SLog3', 1, 1, 0, 'Referenz · der Look', true, true, '   '],
  );
  assert.match(s.guidance, /\(Sony S-Log3 · S-Gamut3\.Cine\)/);
  assert.equal(s.dlDisabled, false);

  await page.fill('#name', 'Mein Look');
  await clickDemo(page);
  s = await demoState(page);
  assert.equal(s.name, 'Mein Look');
  assert.equal(s.refs, 1);
  await page.close();
});

// Two clicks in the same moment: the second comes while the demo is still loading.
const DOUBLE_CLICKS = [
  ['a real double-click', (page) => page.dblclick('#demo')],
  ['two clicks dispatched in one task', (page) => page.evaluate(() => {
    document.getElementById('demo').click();
    document.getElementById('demo').click();
  })],
];

for (const [name, clickTwice] of DOUBLE_CLICKS) {
  test(`${name} on the demo button ends with the demo reference alone, as one click does`, async () => {
    const page = await session.open();
    await installIntakeKit(page);
    await clickTwice(page);
    await page.waitForFunction(async () => (await window.kit.intake).SRC !== null);
    await page.evaluate(() => window.kit.idle());
    const s = await demoState(page);
    assert.deepEqual([s.refs, s.tiles, s.refTag, s.refIsDemo, s.srcIsDemo, s.name],
      [1, 1, 'Referenz · der Look', true, true, 'Nimbra Teal Orange']);
    assert.equal(page.errors.length, 0);
    await page.close();
  });
}

test('the demo still decoded as S-Log3 / S-Gamut3.Cine gives back the scene', async () => {
  const page = await session.open();
  await installIntakeKit(page);
  const scene = 'data:image/png;base64,' + (await fs.readFile('tools/demo/scene.png')).toString('base64');
  const diff = await page.evaluate(async (sceneUrl) => {
    const { loadImg, pixels } = await window.kit.intake;
    const { P, setProfiles, baseRGB } = await window.kit.engine;
    const { DEMO_SRC } = await import('/lut-generator/demo-images.js');
    P.prof = 'sg3c';
    setProfiles();
    const still = pixels(await loadImg(DEMO_SRC), 960);
    const want = pixels(await loadImg(sceneUrl), 960);
    const errors = new Uint32Array(256);
    const o = [0, 0, 0];
    let sum = 0;
    for (let i = 0; i < still.data.length; i += 4) {
      baseRGB(still.data[i] / 255, still.data[i + 1] / 255, still.data[i + 2] / 255, o);
      for (let c = 0; c < 3; c++) {
        const e = Math.abs(Math.round(o[c] * 255) - want.data[i + c]);
        errors[e]++;
        sum += e;
      }
    }
    const n = (still.data.length / 4) * 3;
    let seen = 0;
    let p99 = 0;
    while ((seen += errors[p99]) < 0.99 * n) p99++;
    return { size: [still.width, still.height], mean: sum / n, p99 };
  }, scene);
  assert.deepEqual(diff.size, [960, 540]);
  assert.ok(diff.mean < 2, `mean difference ${diff.mean} code values`);
  assert.ok(diff.p99 <= 8, `99 % of the values within ${diff.p99} code values`);
  await page.close();
});
