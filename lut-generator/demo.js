// The demo button: a graded reference and a flat S-Log3 still of the same scene, loaded through
// the ordinary profile change and image intake, so everything reacts as for the user's own files.
import { $ } from './dom.js';
import { P } from './engine/index.js';
import { onProf } from './selection.js';
import { useImage, useStill, chooseStill } from './intake.js';
import { DEMO_REF, DEMO_SRC } from './demo-images.js';

export const DEMO_NAME = 'Nimbra Teal Orange';
const DEMO_PROFILE = 'sg3c';

let clicks = 0; // demo clicks so far

/**
 * The click handler of the demo button. Every click is a new choice of both pictures, like a
 * file chosen in a zone: it starts a new reference set and takes a new still choice, so the loads
 * of an earlier click (the first of a double-click, say) add nothing, and a picture the user
 * chooses after the click still wins.
 */
export async function loadDemo() {
  const click = ++clicks;
  const still = chooseStill();
  if (P.prof !== DEMO_PROFILE) {
    $('prof').value = DEMO_PROFILE;
    onProf();
  }
  await useImage('ref', DEMO_REF);
  await useStill(DEMO_SRC, still);
  // The look is named once the latest click's pictures are in.
  if (click === clicks && $('name').value === '') $('name').value = DEMO_NAME;
}

export function wireDemo() {
  $('demo').addEventListener('click', loadDemo);
}
