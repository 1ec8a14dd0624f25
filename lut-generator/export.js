// The download button: builds the LUT for the chosen size and output, hands the .cube text to
// the browser as a download under its file name and reports that name.
import { $ } from './dom.js';
import { P, IN, OUT, buildLUT, cubeText, cubeFileName } from './engine/index.js';

// How long the blob's temporary address stays valid: long enough for any download to read it.
const RELEASE_AFTER_MS = 60_000;

export function exportCube() {
  const N = Number($('size').value);
  const lattice = buildLUT(N, P.out);
  const lookName = $('name').value;
  const input = IN[P.prof], output = OUT[P.out];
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
