// Downloads in the real window that do not go the export's usual way: an app killed while an
// export is being written leaves nothing in the download folder (the file has no name until it
// is whole), and a download from the network lands under its name with nothing beside it.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';
import { startDesktop, openApp, closeAll, waitFor, APP } from '../support/desktop.js';
import { desktopProcesses, openFilesIn } from '../support/processes.js';

const NETWORK_FILE = Buffer.alloc(3 << 20, 0x41);

let desktop, app, server;

before(async () => {
  server = http.createServer((req, res) => {
    res.writeHead(200, {
      'content-type': 'application/octet-stream',
      'content-disposition': 'attachment; filename="Vom Netz.cube"',
      'content-length': String(NETWORK_FILE.length),
    });
    res.end(NETWORK_FILE);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  desktop = await startDesktop();
  app = await openApp(desktop);
});

after(() => closeAll(() => app?.end(), desktop?.close, () => new Promise((resolve) => server?.close(resolve) ?? resolve())));

test('a download from the network lands under its name, with no partial file beside it', async () => {
  await app.execute((port) => { location.href = `http://localhost:${port}/file`; }, server.address().port);
  const file = path.join(desktop.dirs.downloads, 'Vom Netz.cube');
  await waitFor(() => fs.stat(file).then((s) => s.size === NETWORK_FILE.length, () => false), 'the whole file', 30000);
  await waitFor(async () => (await fs.readdir(desktop.dirs.downloads)).length === 1, 'no partial file');
  assert.ok((await fs.readFile(file)).equals(NETWORK_FILE));
  await fs.rm(file);
});

// The files below `folder` that process `pid` holds open (an unnamed one shows as "#<inode> (deleted)").
async function heldBy(pid, folder) {
  const held = [];
  for (const fd of await fs.readdir(`/proc/${pid}/fd`).catch(() => [])) {
    const target = await fs.readlink(`/proc/${pid}/fd/${fd}`).catch(() => '');
    if (target.startsWith(folder + path.sep)) held.push(target);
  }
  return held;
}

test('an app killed while an export is written leaves no file behind', async () => {
  const downloads = desktop.dirs.downloads;
  const realApp = await fs.realpath(APP);
  const [appProcess] = (await desktopProcesses(desktop)).filter(({ exe }) => exe === realApp);
  assert.ok(appProcess, 'the app\'s process');
  // An export big enough to take a while. The app holds its file from the moment the download
  // has a destination until it names the file, whole; stopped while it holds it and nothing is
  // named yet, the app is caught mid-export. A try that only sees the finished file goes again.
  let caught = false;
  for (let attempt = 0; attempt < 5 && !caught; attempt++) {
    // Made and clicked after the script has answered: on a busy machine half a gigabyte takes
    // longer than WebDriver waits for a script.
    await app.execute(() => {
      setTimeout(() => {
        window.__bigExport ??= URL.createObjectURL(new Blob([new Uint8Array(512 << 20)]));
        const a = document.createElement('a');
        a.href = window.__bigExport;
        a.download = 'Groß.cube';
        a.click();
      });
    });
    const seen = await waitFor(async () => {
      // Polled without a pause between looks: the write may be over quickly.
      for (const end = Date.now() + 1000; Date.now() < end;) {
        if ((await heldBy(appProcess.pid, downloads)).length > 0) return 'held';
        if ((await fs.readdir(downloads)).length > 0) return 'finished';
      }
      return null;
    }, 'the export to start', 120000);
    if (seen === 'held') {
      process.kill(appProcess.pid, 'SIGSTOP');
      caught = (await heldBy(appProcess.pid, downloads)).length > 0 && (await fs.readdir(downloads)).length === 0;
      if (!caught) process.kill(appProcess.pid, 'SIGCONT');
    }
    if (!caught) {
      await waitFor(async () => (await heldBy(appProcess.pid, downloads)).length === 0
        && (await fs.readdir(downloads)).length > 0, 'the export to finish', 120000);
      for (const name of await fs.readdir(downloads)) await fs.rm(path.join(downloads, name));
    }
  }
  assert.ok(caught, 'the app stopped while writing an export');
  process.kill(appProcess.pid, 'SIGKILL');
  // WebKit's own processes end with the app; then nothing holds the file any more.
  await waitFor(async () => (await desktopProcesses(desktop)).every(({ name }) => !name.startsWith('WebKit')
    || name.startsWith('WebKitWebDrive')) && (await openFilesIn(desktop, downloads)).length === 0,
  'the app\'s processes to end', 30000);
  assert.deepEqual(await fs.readdir(downloads), []);
});
