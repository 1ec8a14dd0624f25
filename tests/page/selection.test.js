// Profile and output selects in Chromium: their options, the guidance text, the still's tag,
// and which changes analyse the images again.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startPageSession } from '../support/lut-page.js';
import { installIntakeKit } from '../support/intake-kit.js';

let session;
let page;
before(async () => {
  session = await startPageSession();
  page = await session.open();
  await installIntakeKit(page);
});
after(async () => { await session?.close(); });

const PROFILE_GROUPS = [
  'Sony', 'Canon', 'Nikon', 'Panasonic', 'Fujifilm', 'DJI', 'ARRI', 'RED', 'Blackmagic', 'Apple',
  'GoPro', 'Leica', 'ACES', 'Ohne Log',
];

const optionTree = (id) => page.$$eval(`#${id} > optgroup`, (groups) => groups.map((g) => ({
  label: g.label,
  options: [...g.children].map((o) => [o.value, o.textContent]),
})));

test('the profile select lists 23 profiles in 14 groups, group name first', async () => {
  const tree = await optionTree('prof');
  assert.deepEqual(tree.map((g) => g.label), PROFILE_GROUPS);
  const options = tree.flatMap((g) => g.options);
  assert.equal(options.length, 23);
  assert.deepEqual(options[0], ['sg3c', 'Sony S-Log3 · S-Gamut3.Cine']);
  assert.deepEqual(tree[1].options[0], ['clog3', 'Canon Canon Log 3 · Cinema Gamut']);
  assert.deepEqual(tree[13].options, [['709', 'Rec.709 (schon normal, nur Look)']]);
  assert.deepEqual(tree[0].options.map((o) => o[0]), ['sg3c', 'sg3', 'slog2', 'shlg']);
  assert.deepEqual(options.find((o) => o[0] === 'dlog'), ['dlog', 'DJI D-Log · D-Gamut (Ronin 4D, Inspire, Mavic)']);
  assert.equal(await page.$eval('#prof', (s) => s.value), 'sg3c');
});

test('the output select lists 7 SDR and 3 HDR outputs by their labels', async () => {
  const tree = await optionTree('out');
  assert.deepEqual(tree, [
    { label: 'SDR', options: [
      ['709_24', 'Rec.709 · Gamma 2.4 (Standard)'], ['709_22', 'Rec.709 · Gamma 2.2'],
      ['srgb', 'sRGB (Web, Social Media)'], ['dp3', 'Display P3 (Apple-Bildschirme)'],
      ['2020_24', 'Rec.2020 · Gamma 2.4 (Wide Gamut SDR)'], ['p3_26', 'P3-D65 · Gamma 2.6 (Kino)'],
      ['dci_26', 'DCI-P3 · Gamma 2.6 (Kino, DCI-Weiß)'],
    ] },
    { label: 'HDR', options: [
      ['2020_pq', 'Rec.2020 · PQ / HDR10 (ST 2084)'], ['2020_hlg', 'Rec.2020 · HLG'], ['p3_pq', 'P3-D65 · PQ (HDR)'],
    ] },
  ]);
  assert.equal(await page.$eval('#out', (s) => s.value), '709_24');
});

const START = 'Der LUT erwartet den Clip so, wie er aus der Kamera kommt (';
const KEEP_709 = 'Projekt-Farbraum bleibt „Standard – Rec. 709“.';
const P3 = 'Für P3: die Datei im Export oder in einer P3-Kette verwenden.';
const HDR = (t) => `Mediathek und Projekt auf „Wide Gamut HDR“ stellen (${t}).`;

test('guidance text for every output', async () => {
  const fcp3 = () => page.$eval('#fcp3', (li) => li.textContent);
  await page.selectOption('#prof', 'sg3c');
  assert.equal(await fcp3(), START + 'Sony S-Log3 · S-Gamut3.Cine) und gibt Rec.709 · Gamma 2.4 aus. ' + KEEP_709);
  const expected = {
    '709_24': ['Rec.709 · Gamma 2.4', KEEP_709],
    '709_22': ['Rec.709 · Gamma 2.2', KEEP_709],
    srgb: ['sRGB', KEEP_709],
    dp3: ['Display P3', P3],
    '2020_24': ['Rec.2020 · Gamma 2.4', 'Projekt-Farbraum auf „Rec. 2020“ stellen.'],
    p3_26: ['P3-D65 · Gamma 2.6', P3],
    dci_26: ['DCI-P3 · Gamma 2.6', P3],
    '2020_pq': ['Rec.2020 · PQ / HDR10', HDR('Rec. 2020 PQ')],
    '2020_hlg': ['Rec.2020 · HLG', HDR('Rec. 2020 HLG')],
    p3_pq: ['P3-D65 · PQ', HDR('Rec. 2020 PQ')],
  };
  for (const [id, [output, ending]] of Object.entries(expected)) {
    await page.selectOption('#out', id);
    assert.equal(await fcp3(), `${START}Sony S-Log3 · S-Gamut3.Cine) und gibt ${output} aus. ${ending}`, id);
  }
  await page.selectOption('#out', '709_24');
  await page.selectOption('#prof', '709');
  assert.equal(await fcp3(), START + 'Rec.709) und gibt Rec.709 · Gamma 2.4 aus. ' + KEEP_709);
  await page.selectOption('#prof', 'shlg');
  assert.equal(await fcp3(), START + 'Sony HLG · Rec.2020 (Sony, iPhone, Pana)) und gibt Rec.709 · Gamma 2.4 aus. ' + KEEP_709);
  await page.selectOption('#prof', 'sg3c');
});

test('still tag: the markup text until a profile change, then the curve short name', async () => {
  const fresh = await session.open();
  assert.equal(await fresh.$eval('#dSrc .tag', (t) => t.textContent), 'Dein Standbild · S-Log3');
  const tags = {};
  for (const id of ['shlg', 'logc4', 'bmd5', 'acescct', 'clog3709', '709', 'sg3c']) {
    await fresh.selectOption('#prof', id);
    tags[id] = await fresh.$eval('#dSrc .tag', (t) => t.textContent);
  }
  assert.deepEqual(tags, {
    shlg: 'Dein Standbild · HLG',
    logc4: 'Dein Standbild · LogC4',
    bmd5: 'Dein Standbild · BMDFilmGen5',
    acescct: 'Dein Standbild · ACEScct',
    clog3709: 'Dein Standbild · CLog3',
    709: 'Dein Standbild',
    sg3c: 'Dein Standbild · SLog3',
  });
  await fresh.close();
});

test('selects set the selection and its matrices; only profile changes analyse again', async () => {
  // References only: a profile change still re-analyses them.
  await page.evaluate(async () => {
    window.kit.choose('dRef', [await window.kit.file(60, 40, { seed: 5 })]);
    await window.kit.idle();
  });
  const snapshot = () => page.evaluate(async () => {
    const e = await window.kit.engine;
    window.kit.last = window.kit.now;
    window.kit.now = e.getAnalysis();
    const kept = window.kit.last ? window.kit.now.refStats === window.kit.last.refStats : null;
    const matrices = JSON.stringify(e.MIN) === JSON.stringify(e.to709(e.IN[e.P.prof].gamut))
      && JSON.stringify(e.MOUT) === JSON.stringify(e.from709(e.OUT[e.P.out].gamut));
    return { prof: e.P.prof, out: e.P.out, kept, matrices };
  });
  await snapshot();
  await page.selectOption('#out', 'dci_26');
  assert.deepEqual(await snapshot(), { prof: 'sg3c', out: 'dci_26', kept: true, matrices: true });
  await page.selectOption('#out', '2020_pq');
  assert.deepEqual(await snapshot(), { prof: 'sg3c', out: '2020_pq', kept: true, matrices: true });
  await page.selectOption('#prof', 'logc3');
  assert.deepEqual(await snapshot(), { prof: 'logc3', out: '2020_pq', kept: false, matrices: true });

  // With a still, the profile decides how it decodes.
  const srcL = () => page.evaluate(async () => {
    const { getAnalysis } = await window.kit.engine;
    return getAnalysis().srcStats.cdf.findIndex((v) => v >= 0.5);
  });
  await page.evaluate(async () => {
    window.kit.choose('dSrc', [await window.kit.file(60, 40, { seed: 6 })]);
    await window.kit.idle();
  });
  const underLogC3 = await srcL();
  await page.selectOption('#prof', '709');
  assert.notEqual(await srcL(), underLogC3);
  assert.equal(page.errors.length, 0);
});
