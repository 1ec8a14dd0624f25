// The download button: builds the LUT for the chosen size and output, hands the .cube text to
// the browser as a download under its file name and reports that name. The lattice is computed
// on the engine pool for the state at the click.
import { $ } from './dom.js';
import { IN, OUT, takeSnapshot, cubeText, cubeFileName } from './engine/index.js';
import { poolLattice } from './pool.js';

// How long the blob's temporary address stays valid: long enough for any download to read it.
const RELEASE_AFTER_MS = 60_000;

export async function exportCube() {
  const N = Number($('size').value);
  const lookName = $('name').value;
  const state = takeSnapshot();
  const lattice = await poolLattice(state, N, state.out);
  const input = IN[state.prof], output = OUT[state.out];
  const text = cubeText(lattice, N, input, output, lookName);
  const fileName = cubeFileName(lookName, input, output, N);

  const url = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS);

  $('msg').textContent = '✓ ' + fileName + ' heruntergeladen';
}

export function wireExport() {
  $('dl').addEventListener('click', exportCube);
}
