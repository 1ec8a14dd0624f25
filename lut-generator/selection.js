// Camera profile and output choice, and the third step of the editing guidance that follows
// from it. A profile change re-analyses the images (the still decodes differently); an output
// change only asks for a render, since the preview always shows Rec.709.
import { $ } from './dom.js';
import { P, IN, INPUTS, OUT, OUTPUTS, setProfiles } from './engine/index.js';
import { analyseAll } from './intake.js';
import { schedule } from './preview.js';

const NO_LOG_GROUP = 'Ohne Log';

function fillSelect(select, groups, text, selected) {
  for (const [group, rows] of groups) {
    const og = document.createElement('optgroup');
    og.label = group;
    for (const row of rows) og.append(new Option(text(group, row[1]), row[0], false, row[0] === selected));
    select.append(og);
  }
}

/** Fills both selects from the tables, showing the current selection; once, at start-up. */
export function fillSelects() {
  fillSelect($('prof'), INPUTS,
    (group, label) => (group === NO_LOG_GROUP ? label : group + ' ' + label), P.prof);
  fillSelect($('out'), OUTPUTS, (group, label) => label, P.out);
}

/** The still zone's tag: the log curve's short name up to its first hyphen. */
export function stillTag(prof) {
  const rec = IN[prof];
  return rec.curve ? 'Dein Standbild · ' + rec.short.split('-')[0] : 'Dein Standbild';
}

export function onProf() {
  P.prof = $('prof').value;
  setProfiles();
  $('dSrc').querySelector('.tag').textContent = stillTag(P.prof);
  analyseAll();
  schedule();
  fcpInfo();
}

export function onOut() {
  P.out = $('out').value;
  setProfiles();
  schedule();
  fcpInfo();
}

function projectSetting(o) {
  if (o.hdr) {
    const hdr = o.tf === 'pq' ? 'Rec. 2020 PQ' : 'Rec. 2020 HLG';
    return 'Mediathek und Projekt auf „Wide Gamut HDR“ stellen (' + hdr + ').';
  }
  if (o.gamut === 'rec2020') return 'Projekt-Farbraum auf „Rec. 2020“ stellen.';
  if (o.gamut === 'rec709') return 'Projekt-Farbraum bleibt „Standard – Rec. 709“.';
  return 'Für P3: die Datei im Export oder in einer P3-Kette verwenden.';
}

/** Writes the guidance step: what the LUT expects, what it delivers, how to set the project. */
export function fcpInfo() {
  const o = OUT[P.out];
  const i = IN[P.prof];
  const input = i.curve ? i.name : 'Rec.709';
  const cut = o.name.indexOf(' (');
  const output = cut < 0 ? o.name : o.name.slice(0, cut);
  $('fcp3').textContent = 'Der LUT erwartet den Clip so, wie er aus der Kamera kommt (' + input
    + ') und gibt ' + output + ' aus. ' + projectSetting(o);
}

/** Start-up: fill the selects, then listen for changes. */
export function wireSelects() {
  fillSelects();
  $('prof').addEventListener('change', onProf);
  $('out').addEventListener('change', onOut);
}
