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

test('an app killed while an export is written leaves no file behind', async () => {
  const downloads = desktop.dirs.downloads;
  const realApp = await fs.realpath(APP);
  const [appProcess] = (await desktopProcesses(desktop)).filter(({ exe }) => exe === realApp);
  assert.ok(appProcess, 'the app\'s process');
  // An export big enough to take a while; the app is stopped while it holds the unfinished file,
  // which proves the moment (it names the file only when it has all its bytes).
  let caught = false;
  for (let attempt = 0; attempt < 5 && !caught; attempt++) {
    await app.execute(() => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([new Uint8Array(512 << 20)]));
      a.download = 'Groß.cube';
      a.click();
    });
    const appHolds = async () => (await openFilesIn(desktop, downloads)).some(({ pid }) => pid === appProcess.pid);
    await waitFor(appHolds, 'the export to be written', 30000);
    process.kill(appProcess.pid, 'SIGSTOP');
    caught = await appHolds() && (await fs.readdir(downloads)).length === 0;
    if (!caught) {
      process.kill(appProcess.pid, 'SIGCONT');
      await waitFor(async () => !(await appHolds()), 'the export to finish', 30000);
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
