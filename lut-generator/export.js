// The download button: builds the LUT for the chosen size and output, hands the .cube text to
// the browser as a download under its file name and reports what became of the file. The
// lattice is computed on the engine pool for the state at the click.
import { $ } from './dom.js';
import { IN, OUT, takeSnapshot, cubeHeader, cubeFileName } from './engine/index.js';
import { poolCubeLines } from './pool.js';

// How long the blob's temporary address stays valid: long enough for any download to read it.
const RELEASE_AFTER_MS = 60_000;

// WebKit keeps only the last of several download links clicked within a moment of each other
// (each click starts a navigation that cancels the one still being decided), so exports that
// finish together would lose files. Files are therefore handed over one at a time, this far apart:
// the decision is a round trip to the window's process, which on a busy machine took longer than
// a tenth of a second and lost a file; a second leaves room for that.
export const HAND_OVER_GAP_MS = 1000;
let handedOver = Promise.resolve();

// Files handed over so far, and the latest of them whose outcome the message line shows.
let handOvers = 0;
let shownOnLine = 0;

export function exportCube() {
  // Everything the file depends on is read at the click.
  const N = Number($('size').value);
  const lookName = $('name').value;
  const state = takeSnapshot();
  const lines = poolCubeLines(state, N, state.out);
  const turn = handedOver.then(async () => download(N, lookName, state, await lines));
  // The next file waits for this one, whether or not it could be made.
  handedOver = turn.catch(() => {}).then(() => new Promise((resolve) => setTimeout(resolve, HAND_OVER_GAP_MS)));
  return turn;
}

function download(N, lookName, state, lines) {
  const input = IN[state.prof], output = OUT[state.out];
  const fileName = cubeFileName(lookName, input, output, N);

  // The file is the header text (ASCII) followed by the data lines' Blobs: the bytes of cubeText.
  const file = new Blob([cubeHeader(N, input, output, lookName), ...lines], { type: 'text/plain' });
  const url = URL.createObjectURL(file);
  const a = document.createElement('a');
  a.href = url;
  a.download = fileName;
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), RELEASE_AFTER_MS);

  reportOutcome(++handOvers, fileName, url);
}

const savedText = (fileName) => '✓ ' + fileName + ' heruntergeladen';

/**
 * Writes what became of hand-over `turn` on the message line, unless a later one is shown there
 * already. The desktop window tells whether the file was saved and under which name (a name
 * already taken gets a number); until it has, the line is empty, so that it never shows an earlier
 * file's outcome as this one's, and where the window cannot tell, it stays empty. A browser tells
 * the page nothing, so there the hand-over counts.
 */
function reportOutcome(turn, fileName, url) {
  const show = (text) => {
    if (turn < shownOnLine) return;
    shownOnLine = turn;
    $('msg').textContent = text;
  };
  const outcome = window.__NIMBRA_BRIDGE__?.downloadOutcome?.(url);
  if (!outcome) return show(savedText(fileName));
  show('');
  outcome.then((o) => show(o.saved ? savedText(o.name) : o.message), () => {});
}

export function wireExport() {
  $('dl').addEventListener('click', exportCube);
}
