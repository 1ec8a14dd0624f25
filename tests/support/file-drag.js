// Drags files onto the app's window the way a user does: a small GTK window offers them as a
// URI list, and xdotool presses the pointer on it, moves to the target in steps and lets go.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { APP, xTool, waitFor, sleep, windowGeometry, waitForWindow } from './desktop.js';

const DRAG_SOURCE = process.env.NIMBRA_DRAG_SOURCE || path.join(path.dirname(APP), 'nimbra-test-drag-source');

/**
 * Drags the files at `paths` from a corner of the screen and lets go at screen point `to` once
 * `arrived()` holds (the target has seen the pointer there) and the target's last answer to the
 * source has `accepted` or refused the drop.
 */
export async function dragFiles(desktop, paths, to, { arrived, accepted }) {
  const source = spawn(DRAG_SOURCE, ['1760', '940', ...paths.map((p) => pathToFileURL(p).href)], {
    env: desktop.env, stdio: ['ignore', 'pipe', 'ignore'],
  });
  let output = '';
  source.stdout.on('data', (chunk) => { output += chunk; });
  try {
    const id = await waitForWindow(desktop, 'nimbra-drag-source');
    await waitFor(() => output.includes('shown'), 'the drag source on the screen');
    const box = await windowGeometry(desktop, id);
    const from = { x: Math.round(box.x + box.width / 2), y: Math.round(box.y + box.height / 2) };
    const pointer = (...args) => xTool(desktop, 'xdotool', args);
    await pointer('mousemove', String(from.x), String(from.y));
    await pointer('mousedown', '1');
    // GTK starts a drag only after the pointer has moved a few pixels with the button held.
    const steps = 20;
    for (let i = 1; i <= steps; i++) {
      const x = Math.round(from.x + ((to.x - from.x) * i) / steps), y = Math.round(from.y + ((to.y - from.y) * i) / steps);
      await pointer('mousemove', String(x), String(y));
      await sleep(25);
    }
    // The drop goes where the target last saw the pointer, and only if the target's last answer
    // (an "action N" line of the source, 0 for a refusal) accepted it.
    await waitFor(arrived, 'the target to see the pointer at the drop point');
    const lastAction = () => Number([...output.matchAll(/^action (\d+)$/gm)].pop()?.[1] ?? 0);
    await waitFor(() => (lastAction() !== 0) === accepted, `the target to ${accepted ? 'accept' : 'refuse'} the drop`);
    await pointer('mouseup', '1');
    await waitFor(() => output.includes('ended'), 'the end of the drag');
  } finally {
    source.kill('SIGTERM');
  }
}
