// The browser tests' harness: the engines the page runs in and how each starts and ends, the
// native program the page is held against, and the small steps every case takes on a page
// (pick, press, read the console and the status, catch downloads). The cases are in
// browser_test.mjs.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import puppeteer from 'puppeteer-core';
import { launchWebKit } from './webkit.mjs';

export const axeSource = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const env = (name) => {
  const value = process.env[name];
  assert.ok(value, `${name} must be set`);
  return value;
};
export const pagePath = env('FUNDPOKE_PAGE');
const nativeProgram = env('FUNDPOKE_PROGRAM');
export const exampleCity = fs.readFileSync(env('FUNDPOKE_EXAMPLE'));
export const artifacts = env('FUNDPOKE_ARTIFACTS');
export const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fundpoke-web-'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

// A city file in the work folder, by name.
export function cityFile(name, bytes = exampleCity) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// What the native program prints and leaves of a city of that name, answered with the keys.
export function native(name, bytes, switches, keys) {
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(folder, name), bytes);
  const run = spawnSync(nativeProgram, [name, ...switches], { cwd: folder, input: keys });
  return { output: run.stdout.toString(), status: run.status, city: fs.readFileSync(path.join(folder, name)) };
}

// What the native program prints when the city is renamed while its prompt waits, then answered.
export async function nativeRenamedAtPrompt(name, bytes, key) {
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(folder, name), bytes);
  const child = spawn('timeout', ['-k', '5', '30', nativeProgram, name], { cwd: folder });
  let output = '';
  child.stdout.on('data', (chunk) => {
    const before = output;
    output += chunk;
    if (!before.endsWith('(Y/N) ') && output.endsWith('(Y/N) ')) {
      fs.renameSync(path.join(folder, name), path.join(folder, `${name}.bak`));
      child.stdin.end(key);
    }
  });
  const status = await new Promise((resolve) => child.on('close', resolve));
  return { output, status };
}

// What the native program prints for a name that leads to a folder.
export function nativeOnFolder(name) {
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  fs.mkdirSync(path.join(folder, name));
  return spawnSync(nativeProgram, [name], { cwd: folder, input: 'y' }).stdout.toString();
}

// Each engine says how it starts (launch with its options, dark the same with the system's dark
// setting) and what it can do beyond the page itself, for the cases that need it: cdp (Chromium's
// own protocol), inPlace (the File System Access API), newDocument (a script of the test's that
// runs before the page's own), requests (every request the page makes is seen), downloadFolder
// (downloadsInto(browser, page) says where it saves a real download), and folderInput (its
// driver gives a folder to the file input).
export const engines = [
  {
    name: 'Chromium',
    can: ['cdp', 'inPlace', 'newDocument', 'requests', 'downloadFolder', 'folderInput'],
    options: {
      browser: 'chrome',
      executablePath: process.env.FUNDPOKE_CHROMIUM,
      // Without root's --no-sandbox Chromium does not start as root; a user's needs none.
      args: [
        '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync',
        ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      ],
    },
    async downloadsInto(browser, page) {
      const folder = fs.mkdtempSync(path.join(work, 'downloads-'));
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
      return folder;
    },
    // The same browser with the system's dark setting.
    dark: (o) => ({ ...o, args: [...o.args, '--force-dark-mode'] }),
  },
  {
    name: 'Firefox',
    can: ['newDocument', 'requests'],
    options: { browser: 'firefox', executablePath: process.env.FUNDPOKE_FIREFOX },
    dark: (o) => ({ ...o, extraPrefsFirefox: { 'layout.css.prefers-color-scheme.content-override': 0 } }),
  },
  ...(process.env.FUNDPOKE_WEBKIT_DRIVER ? [{
    name: 'WebKit',
    can: ['downloadFolder', 'folderInput'],
    options: { driver: process.env.FUNDPOKE_WEBKIT_DRIVER, xvfb: process.env.FUNDPOKE_XVFB, work },
    launch: (o) => launchWebKit(o),
    // The page's colour scheme follows the GTK theme, which is the whole session's.
    dark: (o) => ({ ...o, colorScheme: 'dark' }),
    downloadsInto: async (browser) => browser.downloadFolder,
  }] : []),
];
const chosen = process.env.FUNDPOKE_ENGINES?.toLowerCase().split(',');
export const browsers = engines.filter((e) => !chosen || chosen.includes(e.name.toLowerCase()));
assert.equal(browsers.length, chosen?.length ?? browsers.length, `FUNDPOKE_ENGINES names ${chosen}`);

// Before the page's own script runs: the page's downloads, whether the page or the player
// follows the link, are caught instead of saved, with the Blob behind each, so that its bytes
// can be read back.
export function catchDownloads() {
  window.fundpokeDownloads = [];
  const blobs = new Map();
  const create = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    const url = create.call(URL, blob);
    blobs.set(url, blob);
    return url;
  };
  addEventListener('click', (event) => {
    const link = event.target.closest?.('a[download]');
    if (link) {
      event.preventDefault();
      window.fundpokeDownloads.push({ name: link.download, blob: blobs.get(link.href) });
    }
  }, true);
}

// Every exception that escapes the page's handlers, kept by the page itself.
export function watchErrors() {
  window.fundpokeErrors = [];
  addEventListener('error', (event) => window.fundpokeErrors.push(String(event.message)));
  addEventListener('unhandledrejection', (event) => window.fundpokeErrors.push(String(event.reason)));
}

export const consoleText = (page) => page.$eval('pre', (pre) => pre.textContent);
export const statusText = (page) => page.$eval('#status', (s) => s.textContent);
export const waitForPrompt = (page) =>
  page.waitForFunction(() => document.querySelector('pre').textContent.endsWith('(Y/N) '));
export const waitForEnd = (page) =>
  page.waitForFunction(() => /^(Done|Stopped)/.test(document.getElementById('status').textContent));
export const downloads = (page) =>
  page.evaluate(async () =>
    Promise.all(window.fundpokeDownloads.map(async (d) => ({
      name: d.name,
      size: d.blob.size,
      head: Array.from(new Uint8Array(await d.blob.slice(0, 4096).arrayBuffer())),
    }))),
  );
export const pick = async (page, file) => (await page.$('input[type=file]')).uploadFile(file);
// A switch ticked as a player ticks it: Options opened, then the box.
export async function tick(page, value) {
  if (!(await page.evaluate(() => document.getElementById('options').open))) {
    await page.click('#options summary');
  }
  await page.click(`input[type=checkbox][value="${value}"]`);
}
export const pause = (ms) => new Promise((r) => setTimeout(r, ms));
// Keys as puppeteer names them; 'Control+n' holds the first while the second is pressed.
export async function press(page, keys) {
  for (const k of keys) {
    const [held, key] = k.length > 1 && k.includes('+') ? k.split('+') : [null, k];
    if (held) {
      await page.keyboard.down(held);
    }
    await page.keyboard.press(key);
    if (held) {
      await page.keyboard.up(held);
    }
  }
}
// No exception escaped the page, and the page is closed.
export async function finish(page) {
  assert.deepEqual(await page.evaluate(() => window.fundpokeErrors), []);
  await page.close();
}
// Which of the selectors' elements, and of the console's text from `from` on, are not wholly in
// view.
export const outOfView = (page, selectors, from) =>
  page.evaluate((selectors, from) => {
    const rects = selectors.map((s) => [s, document.querySelector(s).getBoundingClientRect()]);
    if (from !== undefined) {
      const text = document.getElementById('console');
      const range = document.createRange();
      const walker = document.createTreeWalker(text, NodeFilter.SHOW_TEXT);
      let start = null;
      let seen = 0;
      const whole = text.textContent.indexOf(from);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!start && seen + node.length > whole) {
          start = [node, whole - seen];
        }
        seen += node.length;
      }
      range.setStart(...start);
      range.setEndAfter(text.lastChild);
      rects.push([`the console from ${from}`, range.getBoundingClientRect()]);
    }
    // Less than a pixel past an edge (a fractional layout scrolled to its end) is in view.
    return rects
      .filter(([, r]) => r.top < -1 || r.left < -1 || r.bottom > innerHeight + 1 || r.right > innerWidth + 1)
      .map(([s]) => s);
  }, selectors, from);

// A call the browser never answers fails within a minute (puppeteer's default is three).
const bounded = { headless: true, timeout: 30_000, protocolTimeout: 60_000 };
// Only the engines chosen need their programs.
export function launch(engine, options) {
  if (engine.launch) {
    return engine.launch(options);
  }
  assert.ok(options.executablePath, `${engine.name}: its program's path must be set`);
  return puppeteer.launch({ ...bounded, ...options });
}

// Closes the browser, or kills its whole process group (puppeteer starts it as the leader of
// one) when it has not closed within ten seconds, so that none outlives the suite. WebKit's
// close ends its own groups within a bounded time.
export async function closeOrKill(browser) {
  const child = browser?.process?.();
  let timer;
  const late = new Promise((resolve) => { timer = setTimeout(resolve, 10_000); });
  await Promise.race([browser?.close().catch(() => {}), late]);
  clearTimeout(timer);
  if (child?.pid && child.exitCode === null && child.signalCode === null) {
    try {
      process.kill(-child.pid, 'SIGKILL');
    } catch {
      child.kill('SIGKILL');
    }
  }
}
