// A small client of WebKit's WebDriver over its HTTP interface: a session that drives the
// app's own window (the driver starts the binary named in the capabilities).
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {}

async function call(base, method, route, body) {
  const response = await fetch(base + route, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok) throw new WebDriverError(`${method} ${route}: ${reply.value?.error}: ${reply.value?.message}`);
  return reply.value;
}

export class Session {
  constructor(driverUrl, id) {
    this.base = `${driverUrl}/session/${id}`;
  }

  /** Starts `binary` with `args` and drives its window; no browserName, as the app names itself. */
  static async start(driverUrl, binary, args = ['--automation']) {
    const value = await call(driverUrl, 'POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary, args } } },
    });
    const session = new Session(driverUrl, value.sessionId);
    await session.cmd('POST', '/timeouts', { script: 120000, pageLoad: 5000 });
    return session;
  }

  cmd(method, route, body) {
    return call(this.base, method, route, body);
  }

  /** Runs a function's source in the page with `args`; a promise it returns is awaited. */
  execute(fn, ...args) {
    return this.cmd('POST', '/execute/sync', { script: `return (${fn}).apply(null, arguments);`, args });
  }

  url() {
    return this.cmd('GET', '/url');
  }

  async find(css) {
    const found = await this.cmd('POST', '/element', { using: 'css selector', value: css });
    return found[ELEMENT];
  }

  /** A real pointer click in the middle of the element, as a user's. */
  async click(css) {
    await this.cmd('POST', `/element/${await this.find(css)}/click`, {});
  }

  /** Ends the session, which closes the window and so ends the app. */
  async end() {
    await this.cmd('DELETE', '').catch(() => {});
  }
}
