// The download button: builds the LUT for the chosen size and output, hands the .cube text to
// the browser as a download under its file name and reports that name. The lattice is computed
// on the engine pool for the state at the click.
import { $ } from './dom.js';
import { IN, OUT, takeSnapshot, cubeHeader, cubeFileName } from './engine/index.js';
import { poolCubeLines } from './pool.js';

// How long the blob's temporary address stays valid: long enough for any download to read it.
const RELEASE_AFTER_MS = 60_000;

export async function exportCube() {
  const N = Number($('size').value);
  const lookName = $('name').value;
  const state = takeSnapshot();
  const lines = await poolCubeLines(state, N, state.out);
  const input = IN[state.prof], output = OUT[state.out];
  const fileName = cubeFileName(lookName, input, output, N);

  // The file is the header text (ASCII) followed by the data lines' bytes: the bytes of cubeText.
  const file = new Blob([cubeHeader(N, input, output, lookName), ...lines], { type: 'text/plain' });
  const url = URL.createObjectURL(file);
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
