// A stand-in for the hub on loopback: an HTTPS server whose certificate, for the hub's real host
// name, is signed by a CA made for the test. The automation build trusts that CA and connects
// the hub's host to this server when given hubEnv.
import https from 'node:https';
import fs from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';

const run = promisify(execFile);

export const HUB_HOST = 'zkhub.nimbra-lutgenerator.example.com';

// A P-256 CA and a server certificate for HUB_HOST signed by it, in a temporary folder.
async function makeCertificates(dir) {
  const file = (name) => path.join(dir, name);
  const ec = ['-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes'];
  await run('openssl', ['req', '-x509', ...ec, '-keyout', file('ca.key'), '-out', file('ca.pem'), '-days', '2',
    '-subj', '/CN=Nimbra test CA', '-addext', 'basicConstraints=critical,CA:TRUE',
    '-addext', 'keyUsage=critical,keyCertSign,cRLSign']);
  await run('openssl', ['req', ...ec, '-keyout', file('hub.key'), '-out', file('hub.csr'), '-subj', `/CN=${HUB_HOST}`]);
  await fs.writeFile(file('hub.ext'), `subjectAltName=DNS:${HUB_HOST}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n`);
  await run('openssl', ['x509', '-req', '-in', file('hub.csr'), '-CA', file('ca.pem'), '-CAkey', file('ca.key'),
    '-CAcreateserial', '-days', '2', '-extfile', file('hub.ext'), '-out', file('hub.pem')]);
  return { ca: file('ca.pem'), key: await fs.readFile(file('hub.key')), cert: await fs.readFile(file('hub.pem')) };
}

/**
 * Starts the hub; every request is recorded (method, path with query, headers, body) and
 * answered by `reply(request)` → { status, headers, body }. Resolves to
 * { hubEnv, requests, close() }.
 */
export async function startTestHub(reply) {
  const dir = await fs.mkdtemp(path.join(os.tmpdir(), 'nimbra-hub-'));
  const { ca, key, cert } = await makeCertificates(dir);
  const requests = [];
  const server = https.createServer({ key, cert }, (req, res) => {
    const chunks = [];
    req.on('data', (chunk) => chunks.push(chunk));
    req.on('end', () => {
      const request = { method: req.method, url: req.url, headers: req.headers, body: Buffer.concat(chunks).toString() };
      requests.push(request);
      const { status = 200, headers = {}, body = '' } = reply(request);
      res.writeHead(status, headers);
      res.end(body);
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    hubEnv: { NIMBRA_TEST_HUB_CONNECT_TO: `${HUB_HOST}:443:127.0.0.1:${port}`, NIMBRA_TEST_HUB_CA: ca },
    requests,
    close: async () => {
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      await fs.rm(dir, { recursive: true, force: true });
    },
  };
}
