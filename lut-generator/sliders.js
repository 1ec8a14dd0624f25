// Slider tabs: the five tabs of fine-tuning sliders under the compare view. They edit the
// engine's live slider values V, show each value as German text, mark tabs and colour swatches
// whose values differ from the defaults, and ask the preview for a render after every change.
import { $ } from './dom.js';
import { wireSegmented } from './segmented.js';
import { V, DEF, HSL_COLORS } from './engine/index.js';
import { schedule } from './preview.js';

export let curTab = 'look';
export let hslSel = 'red';

// The four value formats; negative numbers keep JavaScript's hyphen-minus.
export const fmt = {
  pct: (v) => v + ' %',
  sg: (v) => (v > 0 ? '+' : '') + v,
  ev: (v) => {
    const s = v / 10;
    return (s > 0 ? '+' : '') + s.toFixed(1).replace('.', ',') + ' Blenden';
  },
  deg: (v) => v + '°',
};

// Rows of the fixed tabs: key, label, minimum, maximum, format, track class.
export const TABS = {
  look: [
    ['str', 'Stärke des Looks', 0, 100, 'pct'],
    ['con', 'Kontrast übernehmen', 0, 100, 'pct'],
    ['col', 'Farbe übernehmen', 0, 150, 'pct'],
    ['skin', 'Hauttöne schützen', 0, 100, 'pct'],
  ],
  licht: [
    ['exp', 'Belichtung', -30, 30, 'ev'],
    ['contrast', 'Kontrast', -100, 100, 'sg'],
    ['hi', 'Lichter', -100, 100, 'sg'],
    ['sh', 'Tiefen', -100, 100, 'sg'],
    ['wh', 'Weiß', -100, 100, 'sg'],
    ['bl', 'Schwarz', -100, 100, 'sg'],
    ['fade', 'Matt (Schwarz anheben)', 0, 100, 'pct'],
  ],
  farbe: [
    ['temp', 'Temperatur', -100, 100, 'sg', 'temp'],
    ['tint', 'Tönung', -100, 100, 'sg', 'tint'],
    ['vib', 'Dynamik', -100, 100, 'sg'],
    ['sat', 'Sättigung', -100, 100, 'sg'],
  ],
  grading: [
    ['gsH', 'Tiefen · Farbton', 0, 360, 'deg', 'hue'],
    ['gsA', 'Tiefen · Stärke', 0, 100, 'pct'],
    ['gmH', 'Mitten · Farbton', 0, 360, 'deg', 'hue'],
    ['gmA', 'Mitten · Stärke', 0, 100, 'pct'],
    ['ghH', 'Lichter · Farbton', 0, 360, 'deg', 'hue'],
    ['ghA', 'Lichter · Stärke', 0, 100, 'pct'],
    ['gBal', 'Balance', -100, 100, 'sg'],
  ],
};

// The three rows of the HSL tab for one colour range.
const hslRows = (c) => [
  ['h_' + c, 'Farbton', -100, 100, 'sg'],
  ['s_' + c, 'Sättigung', -100, 100, 'sg'],
  ['l_' + c, 'Luminanz', -100, 100, 'sg'],
];

// Keys whose modification marks each tab. The grading hues alone never mark Color Grading.
export const TAB_KEYS = {
  look: TABS.look.map((r) => r[0]),
  licht: TABS.licht.map((r) => r[0]),
  farbe: TABS.farbe.map((r) => r[0]),
  hsl: Object.keys(DEF).filter((k) => /^[hsl]_/.test(k)),
  grading: ['gsA', 'gmA', 'ghA', 'gBal'],
};

const modified = (k) => V[k] !== DEF[k];
const colourModified = (c) => hslRows(c).some((r) => V[r[0]] !== 0);

export function slHTML([key, label, min, max, format, track]) {
  const cls = track ? ` class="tr-${track}"` : '';
  return `<div class="sl"><label for="s_${key}">${label} <span id="v_${key}">${fmt[format](V[key])}</span></label>`
    + `<input type="range" id="s_${key}" data-k="${key}" data-f="${format}" min="${min}" max="${max}"`
    + ` value="${V[key]}"${cls}></div>`;
}

function pickerHTML() {
  const buttons = HSL_COLORS.map(({ key, name, swatch }) => {
    const cls = [key === hslSel && 'on', colourModified(key) && 'mod'].filter(Boolean).join(' ');
    return `<button type="button" data-c="${key}" style="--c:${swatch}" title="${name}" aria-label="${name}"`
      + `${cls ? ` class="${cls}"` : ''}></button>`;
  });
  const caption = HSL_COLORS.find((c) => c.key === hslSel).name;
  return `<div class="hslpick" role="group" aria-label="Farbe">${buttons.join('')}<span>${caption}</span></div>`;
}

export function markTabs() {
  for (const b of $('tabs').querySelectorAll('button[data-t]')) {
    b.classList.toggle('mod', TAB_KEYS[b.dataset.t].some(modified));
  }
}

// After a value change: value text, the selected swatch's dot, tab dots, one render request.
function changed(input) {
  const k = input.dataset.k;
  $('v_' + k).textContent = fmt[input.dataset.f](V[k]);
  if (curTab === 'hsl') {
    $('sliders').querySelector('.hslpick button.on').classList.toggle('mod', colourModified(hslSel));
  }
  markTabs();
  schedule();
}

export function renderSliders(tab) {
  const box = $('sliders');
  const rows = tab === 'hsl' ? hslRows(hslSel) : TABS[tab];
  box.innerHTML = (tab === 'hsl' ? pickerHTML() : '') + rows.map(slHTML).join('');
  for (const sw of box.querySelectorAll('.hslpick button')) {
    sw.addEventListener('click', () => {
      hslSel = sw.dataset.c;
      renderSliders('hsl');
    });
  }
  for (const input of box.querySelectorAll('input[type=range]')) {
    input.addEventListener('input', () => {
      V[input.dataset.k] = Number(input.value);
      changed(input);
    });
    input.addEventListener('dblclick', () => {
      V[input.dataset.k] = DEF[input.dataset.k];
      input.value = V[input.dataset.k];
      changed(input);
    });
  }
}

// Tab bar, reset button and the first tab; run once at start-up.
export function wireSliders() {
  wireSegmented($('tabs'), (b) => {
    curTab = b.dataset.t;
    renderSliders(curTab);
  });
  $('reset').addEventListener('click', () => {
    Object.assign(V, DEF);
    renderSliders(curTab);
    markTabs();
    schedule();
  });
  renderSliders('look');
}
