// An export in a WebKitGTK window measured as a user sees it: from the click on the download
// button to the whole .cube file in the download folder (under its name, with all its bytes:
// the app's shell moves a finished download there in one step, a bare WebKit window may write
// the file in place).
import fs from 'node:fs/promises';
import path from 'node:path';
import { readyToExport } from '../page/page-measures.js';

const now = () => performance.timeOrigin + performance.now();

/**
 * Sets 65 points and clicks the download button of the window (a WebDriver session)
 * `runs` times, each time with the download folder emptied first and once the page is ready for
 * it (see readyToExport). Resolves to { times, inPage, work }: the times from each click (taken
 * in the page) to its file in `downloads`, the page's own part (the click event to the hand-over
 * of the file), and the page thread's own work for that file (buildLUT and cubeText, timed once
 * beforehand).
 */
export async function clickToFile(app, downloads, runs) {
  const { bytes, work } = await app.execute(async () => {
    const size = document.getElementById('size');
    size.value = '65';
    size.dispatchEvent(new Event('change', { bubbles: true }));
    const e = await import('/lut-generator/engine/index.js');
    const look = document.getElementById('name').value;
    const t0 = performance.now();
    const text = e.cubeText(e.buildLUT(65, e.P.out), 65, e.IN[e.P.prof], e.OUT[e.P.out], look);
    return { work: performance.now() - t0, bytes: new Blob([text]).size };
  });
  const whole = async (name) => name.endsWith('.cube') && !name.startsWith('.')
    && (await fs.stat(path.join(downloads, name)).catch(() => null))?.size === bytes;
  const times = [], inPage = [];
  for (let i = 0; i < runs; i++) {
    for (const name of await fs.readdir(downloads)) await fs.rm(path.join(downloads, name));
    await app.execute(readyToExport);
    await app.click('#dl');
    let landed = 0;
    for (const end = Date.now() + 30000; !landed && Date.now() < end;) {
      for (const name of await fs.readdir(downloads)) if (await whole(name)) landed = now();
      if (!landed) await new Promise((r) => setTimeout(r, 1));
    }
    if (!landed) throw new Error(`no .cube file of ${bytes} bytes in the download folder`);
    const { clicked, handedOver } = await app.execute(() => window.exportTimes);
    times.push(landed - clicked);
    inPage.push(handedOver - clicked);
  }
  return { times, inPage, work };
}
