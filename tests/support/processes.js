// The processes of one test desktop, found through /proc by the DISPLAY in their environment:
// the app, and WebKit's web and network processes that it starts.
import fs from 'node:fs/promises';
import path from 'node:path';

async function read(file) {
  return fs.readFile(file).catch(() => null);
}

/**
 * Every process running on `desktop`'s display: [{ pid, name, exe }] (name as in /proc/<pid>/comm,
 * exe the program's path).
 */
export async function desktopProcesses(desktop) {
  const marker = Buffer.from(`\0DISPLAY=${desktop.display}\0`);
  const found = [];
  for (const entry of await fs.readdir('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const environ = await read(`/proc/${entry}/environ`);
    if (!environ || !Buffer.concat([Buffer.from([0]), environ]).includes(marker)) continue;
    const comm = await read(`/proc/${entry}/comm`);
    const exe = await fs.readlink(`/proc/${entry}/exe`).catch(() => '');
    if (comm) found.push({ pid: Number(entry), name: comm.toString().trim(), exe });
  }
  return found;
}

/** The processes of `desktop` whose name starts with `prefix` (comm keeps 15 bytes). */
export async function processesNamed(desktop, prefix) {
  return (await desktopProcesses(desktop)).filter((p) => p.name.startsWith(prefix.slice(0, 15)));
}

/** The files below `folder` that any process of `desktop` holds open, deleted ones included. */
export async function openFilesIn(desktop, folder) {
  const open = [];
  for (const { pid } of await desktopProcesses(desktop)) {
    const fds = await fs.readdir(`/proc/${pid}/fd`).catch(() => []);
    for (const fd of fds) {
      const target = await fs.readlink(`/proc/${pid}/fd/${fd}`).catch(() => '');
      if (target.startsWith(folder + path.sep)) open.push({ pid, target });
    }
  }
  return open;
}
