// The demo button: a graded reference and a flat S-Log3 still of the same scene, loaded through
// the ordinary profile change and image intake, so everything reacts as for the user's own files.
import { $ } from './dom.js';
import { P } from './engine/index.js';
import { onProf } from './selection.js';
import { useImage, useStill, chooseStill } from './intake.js';
import { DEMO_REF, DEMO_SRC } from './demo-images.js';

export const DEMO_NAME = 'Nimbra Teal Orange';
const DEMO_PROFILE = 'sg3c';

let loading = null; // the demo load in progress, a promise, or null

/**
 * The click handler of the demo button. A click while the demo is still loading (the second
 * click of a double-click) joins that load, so the reference set ends with the demo reference
 * alone, as after one click, instead of a second copy appended by an overlapping load.
 */
export function loadDemo() {
  loading ??= load().finally(() => { loading = null; });
  return loading;
}

async function load() {
  // The demo's still is chosen with the click: a still the user chooses while the demo reference
  // loads is the later choice and wins, and a still still loading from before is dropped.
  const still = chooseStill();
  if (P.prof !== DEMO_PROFILE) {
    $('prof').value = DEMO_PROFILE;
    onProf();
  }
  await useImage('ref', DEMO_REF);
  await useStill(DEMO_SRC, still);
  if ($('name').value === '') $('name').value = DEMO_NAME;
}

export function wireDemo() {
  $('demo').addEventListener('click', loadDemo);
}
