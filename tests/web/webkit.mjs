// WebKit for the browser tests: WebKitGTK's WebDriver server drives its MiniBrowser on a display
// of Xvfb's, over plain W3C WebDriver (Node's own fetch), behind a small object shaped like the
// part of puppeteer that the tests use.
//
// The browser gets a home of its own (HOME and the XDG folders in a temporary folder), where it
// saves downloads without asking, under their final names, into the folder that user-dirs.dirs
// names. Every process started here runs in a process group of its own under `timeout`, so that
// it ends within a bounded time even when the tests themselves are killed.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// The longest any process started here may live, the whole suite's bound.
const lifetime = 600;

// Whatever ends this process must not leave a browser behind it: its end, and the signals
// that would end it otherwise, end every group still running first. Installed with the first
// group, so that a run without WebKit keeps the signals' usual ways.
const groups = new Set();
function endAll() {
  for (const child of groups) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      // already gone
    }
  }
  groups.clear();
}
let guarded = false;
function guard() {
  if (guarded) {
    return;
  }
  guarded = true;
  process.once('exit', endAll);
  for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) {
    process.once(signal, () => {
      endAll();
      process.kill(process.pid, signal);
    });
  }
}

// A process under `timeout`, which leads a process group of its own: ending the group ends the
// program and whatever it started.
function startGroup(command, args, { env, log, extra = [] }) {
  guard();
  const out = fs.openSync(log, 'a');
  const child = spawn('timeout', ['-k', '5', String(lifetime), command, ...args], {
    env, stdio: ['ignore', out, out, ...extra],
  });
  fs.closeSync(out);
  child.exited = new Promise((resolve) => child.once('exit', resolve));
  child.once('error', () => {});
  groups.add(child);
  return child;
}

// Ends a process group: TERM, then KILL if it is still there after a moment.
export async function endGroup(child) {
  groups.delete(child);
  if (child.exitCode !== null || child.signalCode !== null) {
    return;
  }
  const signal = (name) => {
    try {
      process.kill(-child.pid, name);
    } catch {
      // already gone
    }
  };
  signal('SIGTERM');
  if (await Promise.race([child.exited.then(() => true), sleep(3000).then(() => false)])) {
    return;
  }
  signal('SIGKILL');
  await Promise.race([child.exited, sleep(3000)]);
}

// Xvfb on a display that it chooses itself (-displayfd) and that it holds; null when no start
// gave one. The DOS keyboard test starts Xvfb by the same rule (tests/support/xvfb.cpp): change
// both together. -displayfd can name a display that another server holds, and a server started
// beside this one can take it: a suite that took the number would use another suite's display,
// and lose it when that suite ends. So the display is taken only while the server started here
// runs, answers on the display's socket and is the one listening there; else it is tried again.
export async function startDisplay(xvfb, log) {
  for (let attempt = 0; attempt < 5; attempt++) {
    const child = startGroup(xvfb, ['-displayfd', '3', '-screen', '0', '1600x1200x24', '-nolisten', 'tcp'],
                             { env: process.env, log, extra: ['pipe'] });
    const number = await new Promise((resolve) => {
      let text = '';
      const timer = setTimeout(() => resolve(null), 10000);
      child.stdio[3].on('data', (chunk) => {
        text += chunk;
        if (text.includes('\n')) {
          clearTimeout(timer);
          resolve(text.trim());
        }
      });
      child.exited.then(() => resolve(null));
    });
    child.stdio[3].destroy();
    for (let i = 0; /^\d+$/.test(number ?? '') && i < 100 && running(child); i++) {
      if (await ownDisplay(child, number)) {
        return { child, display: `:${number}` };
      }
      await sleep(50);
    }
    await endGroup(child);
  }
  return null;
}

const running = (child) => child.exitCode === null && child.signalCode === null;

async function ownDisplay(child, number) {
  if (!running(child) || !(await answers(number))) {
    return false;
  }
  const inodes = listeners(number);
  // The server is the child of the group's `timeout`.
  const server = readOr(`/proc/${child.pid}/task/${child.pid}/children`, '').split(' ')[0];
  return inodes.length > 0 && inodes.every((inode) => holdsSocket(server, inode)) && running(child);
}

function readOr(file, otherwise) {
  try {
    return fs.readFileSync(file, 'utf8');
  } catch {
    return otherwise; // its process has ended
  }
}

// The inodes of the sockets that listen as the display: its socket file and its abstract one.
function listeners(number) {
  const path = `/tmp/.X11-unix/X${number}`;
  return fs.readFileSync('/proc/net/unix', 'utf8').split('\n').slice(1)
    .map((line) => line.trim().split(/\s+/))
    .filter((fields) => fields[3] === '00010000' && (fields[7] === path || fields[7] === `@${path}`))
    .map((fields) => fields[6]);
}

function holdsSocket(pid, inode) {
  const link = (fd) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/fd/${fd}`);
    } catch {
      return null; // closed meanwhile
    }
  };
  try {
    return fs.readdirSync(`/proc/${pid}/fd`).some((fd) => link(fd) === `socket:[${inode}]`);
  } catch {
    return false; // it has ended
  }
}

// Whether an X server answers on the display's local socket.
function answers(number) {
  return new Promise((resolve) => {
    const socket = net.connect({ path: `/tmp/.X11-unix/X${number}` });
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

// A port that nobody listens on just now.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// One WebDriver command; its value, or an Error with the driver's message.
async function command(base, method, where, body, limit = 60000) {
  const response = await fetch(base + where, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(limit),
  });
  const answer = await response.json();
  if (!response.ok || answer.value?.error) {
    throw Object.assign(new Error(`WebDriver ${method} ${where}: ${JSON.stringify(answer.value)}`),
                        { code: answer.value?.error });
  }
  return answer.value;
}

// The WebDriver server on a free port, once it says it is ready; null when it did not start.
async function startDriver(driver, env, log) {
  for (let attempt = 0; attempt < 5; attempt++) {
    const port = await freePort();
    const child = startGroup(driver, [`--port=${port}`], { env, log });
    const base = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 100 && child.exitCode === null; i++) {
      try {
        if ((await command(base, 'GET', '/status', undefined, 2000)).ready) {
          return { child, base };
        }
      } catch {
        // not listening yet
      }
      await sleep(50);
    }
    await endGroup(child);
  }
  return null;
}

// The puppeteer names of the keys the tests press, as WebDriver's key codes.
const keyCodes = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009',
  Alt: '\uE00A', Escape: '\uE00C', Space: ' ', PageUp: '\uE00E', PageDown: '\uE00F',
  End: '\uE010', Home: '\uE011', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014',
  ArrowDown: '\uE015', Insert: '\uE016', Delete: '\uE017', Meta: '\uE03D',
  ...Object.fromEntries(Array.from({ length: 12 }, (_, i) => [`F${i + 1}`, String.fromCharCode(0xe031 + i)])),
};
function keyCode(key) {
  const code = keyCodes[key] ?? (key.length === 1 ? key : undefined);
  if (code === undefined) {
    throw new Error(`no WebDriver code for the key ${key}`);
  }
  return code;
}

// A function's source, called in the page with the arguments: the value it returns (awaited
// when it is a promise) comes back as JSON, a throw as an Error. The source goes into the script
// itself, since the page's Content-Security-Policy forbids eval. JSON has no undefined, so the
// places of the arguments left undefined go along, and they reach the function as undefined.
function script(source, args) {
  const unset = args.flatMap((a, i) => (a === undefined ? [i] : []));
  return {
    script: `const done = arguments[arguments.length - 1];
      const given = arguments[0];
      for (const i of arguments[1]) {
        given[i] = undefined;
      }
      Promise.resolve().then(() => (${source})(...given))
        .then((value) => done({ returned: value === undefined ? null : value }),
              (error) => done({ thrown: String(error) }));`,
    args: [args, unset],
  };
}

// The download saved under that name in the folder, once it is whole. WebKit writes a download
// under its final name as it comes, so only the size that it must have says that it is all there.
export async function savedDownload(folder, name, size, { timeout = 30000 } = {}) {
  const file = path.join(folder, name);
  const end = Date.now() + timeout;
  while (fs.statSync(file, { throwIfNoEntry: false })?.size !== size) {
    if (Date.now() > end) {
      throw new Error(`no download ${name} of ${size} bytes within ${timeout} ms; ` +
                      `the folder holds ${fs.readdirSync(folder)}`);
    }
    await sleep(50);
  }
  return fs.readFileSync(file);
}

// Starts Xvfb, the WebDriver server and a session of MiniBrowser's. options: driver and xvfb
// (the programs), work (a folder for the browser's home, its downloads and the logs), and
// colorScheme ('light' or 'dark', what the browser's pages are told the system prefers).
export async function launchWebKit({ driver, xvfb, work, colorScheme = 'light' }) {
  const home = fs.mkdtempSync(path.join(work, 'webkit-home-'));
  const downloads = path.join(home, 'Downloads');
  const config = path.join(home, '.config');
  const runtime = path.join(home, 'runtime');
  for (const folder of [downloads, config, runtime]) {
    fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
  }
  fs.writeFileSync(path.join(config, 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
  // The browser's own bar (its buttons and address entry) sets the window's least width, wider
  // than a phone's; in tiny type it no longer does. The page itself is not drawn by GTK.
  fs.mkdirSync(path.join(config, 'gtk-3.0'));
  fs.writeFileSync(path.join(config, 'gtk-3.0', 'gtk.css'),
                   '* { min-width: 0; min-height: 0; padding: 0; margin: 0; border-width: 0; ' +
                   'font-size: 1px; }\n');
  const logs = { xvfb: path.join(home, 'xvfb.log'), driver: path.join(home, 'driver.log') };
  const said = () => Object.entries(logs)
    .map(([who, log]) => `${who} said: ${fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : ''}`)
    .join('; ');

  const display = await startDisplay(xvfb, logs.xvfb);
  if (!display) {
    throw new Error(`Xvfb did not start; ${said()}`);
  }
  const env = {
    ...process.env,
    DISPLAY: display.display,
    GDK_BACKEND: 'x11',
    HOME: home,
    XDG_CONFIG_HOME: config,
    XDG_CACHE_HOME: path.join(home, '.cache'),
    XDG_DATA_HOME: path.join(home, '.local', 'share'),
    XDG_STATE_HOME: path.join(home, '.local', 'state'),
    XDG_RUNTIME_DIR: runtime,
    // No accessibility bus or session bus to find: the browser must not wait for one.
    NO_AT_BRIDGE: '1',
    // The page's prefers-color-scheme follows the GTK theme, for the whole session.
    GTK_THEME: colorScheme === 'dark' ? 'Adwaita:dark' : 'Adwaita',
  };
  delete env.WAYLAND_DISPLAY;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const server = await startDriver(driver, env, logs.driver);
  if (!server) {
    await endGroup(display.child);
    throw new Error(`WebKitWebDriver did not start; ${said()}`);
  }
  const { base } = server;
  let session;
  try {
    session = await command(base, 'POST', '/session', { capabilities: { alwaysMatch: {} } });
  } catch (error) {
    await Promise.all([endGroup(server.child), endGroup(display.child)]);
    throw new Error(`${error.message}; ${said()}`);
  }
  const at = `/session/${session.sessionId}`;
  const send = (method, where, body, limit) => command(base, method, at + where, body, limit);
  await send('POST', '/timeouts', { script: 60000, pageLoad: 60000, implicit: 0 });
  const firstWindow = await send('GET', '/window');
  let current = firstWindow;
  const use = async (handle) => {
    if (current !== handle) {
      await send('POST', '/window', { handle });
      current = handle;
    }
  };

  const browser = {
    downloadFolder: downloads,
    // A page in a window of its own (the first window stays, so that the session does), with
    // puppeteer's viewport of 800x600 to begin with.
    async newPage() {
      const { handle } = await send('POST', '/window/new', { type: 'window' });
      await use(handle);
      const page = newPage(handle);
      await page.setViewport({ width: 800, height: 600 });
      return page;
    },
    async close() {
      try {
        await send('DELETE', '', undefined, 10000);
      } catch {
        // the session is ended with its server anyway
      }
      await endGroup(server.child);
      await endGroup(display.child);
    },
  };

  function newPage(handle) {
    const run = async (method, where, body, limit) => {
      await use(handle);
      return send(method, where, body, limit);
    };
    const call = async (source, args) => {
      const answer = await run('POST', '/execute/async', script(source, args), 70000);
      if (answer.thrown !== undefined) {
        throw new Error(`in the page: ${answer.thrown}`);
      }
      return answer.returned;
    };
    // A function with its arguments, or as in puppeteer a script's text: its value when it is
    // an expression, else run as statements.
    const evaluate = async (fn, ...args) => {
      if (typeof fn !== 'string') {
        return call(fn.toString(), args);
      }
      try {
        return await call(`() => (${fn}\n)`, []);
      } catch (error) {
        // What the page itself throws comes back as the script's own answer: this is the text
        // that does not parse as an expression.
        if (error.code !== 'javascript error') {
          throw error;
        }
        return call(`() => {\n${fn}\n}`, []);
      }
    };
    // Once the page has drawn a frame after now; a screenshot shows the last frame drawn.
    const painted = () =>
      evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    // An element's WebDriver id; null where none matches, as puppeteer's $ says.
    const find = async (selector) => {
      try {
        return Object.values(await run('POST', '/element', { using: 'css selector', value: selector }))[0];
      } catch (error) {
        if (error.code === 'no such element') {
          return null;
        }
        throw error;
      }
    };
    const found = async (selector) => {
      const element = await find(selector);
      if (element === null) {
        throw new Error(`no element matches ${selector}`);
      }
      return element;
    };
    const handleOf = (element) => ({
      uploadFile: (file) => run('POST', `/element/${element}/value`, { text: file }),
      click: () => run('POST', `/element/${element}/click`, {}),
    });
    // Keys held down stay down between calls, as puppeteer's keyboard keeps them.
    const keys = (actions) =>
      run('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    // The mouse keeps where it is and its button between calls, as puppeteer's does.
    const pointer = (actions) =>
      run('POST', '/actions', { actions: [{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions }] });
    const page = {
      mouse: {
        move: (x, y) => pointer([{ type: 'pointerMove', x: Math.round(x), y: Math.round(y), origin: 'viewport' }]),
        down: () => pointer([{ type: 'pointerDown', button: 0 }]),
        up: () => pointer([{ type: 'pointerUp', button: 0 }]),
      },
      async goto(url) {
        await run('POST', '/url', { url });
      },
      async reload() {
        await run('POST', '/refresh', {});
      },
      // The window is sized so that the page's own area (the viewport) is as asked.
      async setViewport({ width, height }) {
        for (let attempt = 0; attempt < 3; attempt++) {
          const inner = await evaluate(() => [window.innerWidth, window.innerHeight]);
          if (inner[0] === width && inner[1] === height) {
            return;
          }
          const rect = await run('GET', '/window/rect');
          await run('POST', '/window/rect', {
            width: rect.width + width - inner[0], height: rect.height + height - inner[1],
          });
        }
        const inner = await evaluate(() => [window.innerWidth, window.innerHeight]);
        if (inner[0] !== width || inner[1] !== height) {
          throw new Error(`the viewport stays ${inner[0]}x${inner[1]}, not ${width}x${height}`);
        }
      },
      evaluate,
      async waitForFunction(fn, { timeout = 30000 } = {}, ...args) {
        const end = Date.now() + timeout;
        for (;;) {
          const value = await evaluate(fn, ...args);
          if (value) {
            return value;
          }
          if (Date.now() > end) {
            throw new Error(`waiting for ${fn.toString()} failed: timeout ${timeout} ms exceeded`);
          }
          await sleep(50);
        }
      },
      async $(selector) {
        const element = await find(selector);
        return element === null ? null : handleOf(element);
      },
      $eval: (selector, fn, ...args) =>
        call(`(selector, ...rest) => {
          const element = document.querySelector(selector);
          if (!element) {
            throw new Error('no element matches ' + selector);
          }
          return (${fn.toString()})(element, ...rest);
        }`, [selector, ...args]),
      $$eval: (selector, fn, ...args) =>
        call(`(selector, ...rest) => (${fn.toString()})([...document.querySelectorAll(selector)], ...rest)`,
             [selector, ...args]),
      async click(selector) {
        await handleOf(await found(selector)).click();
      },
      async focus(selector) {
        await evaluate((s) => document.querySelector(s).focus(), selector);
      },
      keyboard: {
        press: (key) =>
          keys([{ type: 'keyDown', value: keyCode(key) }, { type: 'keyUp', value: keyCode(key) }]),
        down: (key) => keys([{ type: 'keyDown', value: keyCode(key) }]),
        up: (key) => keys([{ type: 'keyUp', value: keyCode(key) }]),
        type: (text) =>
          keys([...text].flatMap((c) => [{ type: 'keyDown', value: c }, { type: 'keyUp', value: c }])),
      },
      // The whole page (puppeteer's fullPage) is taken, as puppeteer takes it, with the viewport
      // as tall as the page for a moment.
      async screenshot({ path: file, fullPage = false }) {
        const [width, height, full] = await evaluate(
          () => [window.innerWidth, window.innerHeight, document.documentElement.scrollHeight]);
        if (fullPage && full > height) {
          await page.setViewport({ width, height: full });
        }
        await painted();
        const png = await run('GET', '/screenshot');
        fs.writeFileSync(file, Buffer.from(png, 'base64'));
        if (fullPage && full > height) {
          await page.setViewport({ width, height });
        }
      },
      async close() {
        await run('DELETE', '/window');
        current = null;
        await use(firstWindow);
      },
    };
    return page;
  }
  return browser;
}

