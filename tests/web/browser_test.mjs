// fundpoke.html in real headless browsers, the system's Chromium and Firefox, driven by
// puppeteer-core. The page must do to a city what the native program does, byte for byte.
// Run by ctest (see tests/CMakeLists.txt), which gives the paths through the environment:
//   FUNDPOKE_PAGE, FUNDPOKE_PROGRAM (the native program), FUNDPOKE_EXAMPLE (a city),
//   FUNDPOKE_CHROMIUM, FUNDPOKE_FIREFOX, FUNDPOKE_ARTIFACTS (where screenshots are kept)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import puppeteer from 'puppeteer-core';

const env = (name) => {
  const value = process.env[name];
  assert.ok(value, `${name} must be set`);
  return value;
};
const pagePath = env('FUNDPOKE_PAGE');
const nativeProgram = env('FUNDPOKE_PROGRAM');
const exampleCity = fs.readFileSync(env('FUNDPOKE_EXAMPLE'));
const artifacts = env('FUNDPOKE_ARTIFACTS');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fundpoke-web-'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

// A city file in the work folder, by name.
function cityFile(name, bytes = exampleCity) {
  const file = path.join(work, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// What the native program prints and leaves of a city of that name, answered with the keys.
function native(name, bytes, switches, keys) {
  const folder = fs.mkdtempSync(path.join(work, 'native-'));
  fs.writeFileSync(path.join(folder, name), bytes);
  const run = spawnSync(nativeProgram, [name, ...switches], { cwd: folder, input: keys });
  return { output: run.stdout.toString(), status: run.status, city: fs.readFileSync(path.join(folder, name)) };
}

const browsers = [
  {
    name: 'Chromium',
    options: {
      browser: 'chrome',
      executablePath: env('FUNDPOKE_CHROMIUM'),
      // Without root's --no-sandbox Chromium does not start as root; a user's needs none.
      args: [
        '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync',
        ...(process.getuid?.() === 0 ? ['--no-sandbox'] : []),
      ],
    },
  },
  { name: 'Firefox', options: { browser: 'firefox', executablePath: env('FUNDPOKE_FIREFOX') } },
];

// Before the page's own script runs: the page's downloads are caught instead of saved, with the
// Blob behind each, so that its bytes can be read back.
function catchDownloads() {
  window.fundpokeDownloads = [];
  const blobs = new Map();
  const create = URL.createObjectURL;
  URL.createObjectURL = (blob) => {
    const url = create.call(URL, blob);
    blobs.set(url, blob);
    return url;
  };
  HTMLAnchorElement.prototype.click = function () {
    window.fundpokeDownloads.push({ name: this.download, blob: blobs.get(this.href) });
  };
}

const consoleText = (page) => page.$eval('pre', (pre) => pre.textContent);
const statusText = (page) => page.$eval('#status', (s) => s.textContent);
const waitForPrompt = (page) =>
  page.waitForFunction(() => document.querySelector('pre').textContent.endsWith('(Y/N) '));
const waitForEnd = (page) =>
  page.waitForFunction(() => /^(Done|Stopped)/.test(document.getElementById('status').textContent));
const downloads = (page) =>
  page.evaluate(async () =>
    Promise.all(window.fundpokeDownloads.map(async (d) => ({
      name: d.name,
      size: d.blob.size,
      head: Array.from(new Uint8Array(await d.blob.slice(0, 4096).arrayBuffer())),
    }))),
  );
const pick = async (page, file) => (await page.$('input[type=file]')).uploadFile(file);

// Closes the browser, or kills its whole process group (puppeteer starts it as the leader of
// one) when it has not closed within ten seconds, so that none outlives the suite.
async function closeOrKill(browser) {
  const child = browser?.process();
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

for (const { name, options } of browsers) {
  describe(name, () => {
    let browser;
    const requests = [];
    const pageUrl = pathToFileURL(pagePath).href;

    before(async () => {
      // A call the browser never answers fails within a minute (puppeteer's default is three).
      browser = await puppeteer.launch({ headless: true, timeout: 30_000, protocolTimeout: 60_000,
                                         ...options });
    });
    after(() => closeOrKill(browser));

    const pageUrls = new Set([pageUrl]);
    async function openPage(url = pageUrl, { caught = true } = {}) {
      const page = await browser.newPage();
      page.on('request', (r) => requests.push(r.url()));
      if (caught) {
        await page.evaluateOnNewDocument(catchDownloads);
      }
      await page.goto(url);
      await page.waitForFunction(() => document.getElementById('status').textContent !== '');
      return page;
    }

    const cases = [
      { what: 'Y', switches: [], keys: ['y'] },
      // A key held with Ctrl is never an answer: Ctrl+N does not stop the run.
      { what: 'Ctrl+N and an ignored key, then Y, keeping the date', switches: ['-d'],
        keys: ['Control+n', 'x', 'Y'] },
      { what: 'N', switches: [], keys: ['n'] },
    ];
    for (const c of cases) {
      test(`a picked city, ${c.what}: what the native program prints and writes`, async () => {
        const page = await openPage();
        for (const s of c.switches) {
          await page.click(`input[type=checkbox][value="${s}"]`);
        }
        await pick(page, cityFile('My City.sc2'));
        await waitForPrompt(page);
        for (const k of c.keys) {
          const [held, key] = k.includes('+') ? k.split('+') : [null, k];
          if (held) {
            await page.keyboard.down(held);
          }
          await page.keyboard.press(key);
          if (held) {
            await page.keyboard.up(held);
          }
        }
        await waitForEnd(page);
        const typed = c.keys.filter((k) => !k.includes('+')).join('');
        const expected = native('My City.sc2', exampleCity, c.switches, typed);
        assert.equal(await consoleText(page), expected.output);
        const got = await downloads(page);
        if (expected.status === 0) {
          assert.deepEqual(got.map((d) => d.name), ['My City.sc2']);
          assert.deepEqual(Buffer.from(got[0].head), expected.city.subarray(0, 4096));
          assert.equal(got[0].size, expected.city.length);
          assert.match(await statusText(page), /^Done/);
        } else {
          assert.deepEqual(got, [], 'nothing is offered after N');
          assert.match(await statusText(page), /^Stopped/);
        }
        await page.close();
      });
    }

    test('a file that is no city: the program says so, and nothing is offered', async () => {
      const page = await openPage();
      const notACity = Buffer.from('Just text\n');
      await pick(page, cityFile('NOTES.TXT', notACity));
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      assert.equal(await consoleText(page), native('NOTES.TXT', notACity, [], 'y').output);
      assert.match(await statusText(page), /^Stopped: the program could not patch/);
      assert.deepEqual(await downloads(page), []);
      await page.close();
    });

    test('a key pressed before the warning does not answer it', async () => {
      const page = await openPage();
      await page.keyboard.press('y');
      await pick(page, cityFile('CITY.SC2'));
      await waitForPrompt(page);
      await new Promise((r) => setTimeout(r, 300));
      assert.match(await statusText(page), /waits for your answer/, 'still waiting');
      await page.keyboard.press('n');
      await waitForEnd(page);
      assert.match(await statusText(page), /^Stopped/);
      await page.close();
    });

    test('a dropped city and the buttons; a second city in the same page', async () => {
      const page = await openPage();
      await page.evaluate((bytes) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], 'DROPPED.SC2'));
        document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
      }, Array.from(exampleCity));
      await waitForPrompt(page);
      await page.click('#yes');
      await waitForEnd(page);
      const expected = native('DROPPED.SC2', exampleCity, [], 'y');
      assert.equal(await consoleText(page), expected.output);
      let got = await downloads(page);
      assert.deepEqual(Buffer.from(got[0].head), expected.city.subarray(0, 4096));

      await pick(page, cityFile('SECOND.SC2'));
      await waitForPrompt(page);
      // A pick while the run waits is refused: the run goes on with its own city.
      await pick(page, cityFile('THIRD.SC2'));
      await page.waitForFunction(() => document.getElementById('status').textContent.includes('first'));
      assert.match(await consoleText(page), /File: SECOND\.SC2 /);
      await page.click('#no');
      await waitForEnd(page);
      assert.equal(await consoleText(page), native('SECOND.SC2', exampleCity, [], 'n').output);
      assert.match(await statusText(page), /^Stopped at your answer/);
      got = await downloads(page);
      assert.equal(got.length, 1, 'no second download after N');
      await page.close();
    });

    test('a 4 GiB city costs what a small one does: it is never read whole', async () => {
      const big = cityFile('HUGE.SC2');
      fs.truncateSync(big, 4 * 1024 ** 3 + exampleCity.length);
      const page = await openPage();
      await pick(page, big);
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      const got = await downloads(page);
      assert.equal(got.length, 1);
      assert.equal(got[0].size, 4 * 1024 ** 3 + exampleCity.length);
      // The city's own bytes, patched as the native program patches them, then the zeros.
      const expected = native('HUGE.SC2', exampleCity, [], 'y');
      const head = Buffer.from(got[0].head);
      assert.deepEqual(head.subarray(0, expected.city.length), expected.city);
      assert.ok(head.subarray(expected.city.length).every((b) => b === 0));
      fs.rmSync(big);
      await page.close();
    });

    test("at a phone's width nothing scrolls sideways", async () => {
      const page = await openPage();
      await page.setViewport({ width: 390, height: 844 });
      await pick(page, cityFile('CITY.SC2'));
      await waitForPrompt(page);
      const width = await page.evaluate(() => document.documentElement.scrollWidth);
      assert.ok(width <= 390, `the page is ${width} px wide`);
      await page.screenshot({ path: path.join(artifacts, `fundpoke-390px-${name}.png`), fullPage: true });
      await page.keyboard.press('n');
      await waitForEnd(page);
      await page.close();
    });

    // Browsers with the File System Access API (Chromium here) edit the picked file itself.
    // The private file system gives a real FileSystemFileHandle, as the file picker would; it
    // needs a page served over http, here from 127.0.0.1.
    // Only Chromium, of the two, has the File System Access API and sets its download folder
    // through its own protocol.
    const chromiumOnly = name === 'Chromium' ? test : () => {};
    chromiumOnly('in place: the file itself gets the two bytes, and after N nothing is opened to write', async () => {
      const server = http.createServer((request, response) => {
        response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
        response.end(fs.readFileSync(pagePath));
      });
      await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
      const url = `http://127.0.0.1:${server.address().port}/fundpoke.html`;
      pageUrls.add(url);
      try {
        for (const answer of ['y', 'n']) {
          const page = await openPage(url);
          await page.evaluate(async (bytes) => {
            const root = await navigator.storage.getDirectory();
            const handle = await root.getFileHandle('CITY.SC2', { create: true });
            const out = await handle.createWritable();
            await out.write(new Uint8Array(bytes));
            await out.close();
            window.fundpokeWritables = 0;
            const real = handle.createWritable.bind(handle);
            handle.createWritable = (...a) => {
              window.fundpokeWritables++;
              return real(...a);
            };
            window.showOpenFilePicker = async () => [handle];
          }, Array.from(exampleCity));
          await page.click('#in-place');
          await waitForPrompt(page);
          await page.keyboard.press(answer);
          await waitForEnd(page);
          const state = await page.evaluate(async () => {
            const root = await navigator.storage.getDirectory();
            const file = await (await root.getFileHandle('CITY.SC2')).getFile();
            return { bytes: Array.from(new Uint8Array(await file.arrayBuffer())),
                     writables: window.fundpokeWritables };
          });
          const expected = native('CITY.SC2', exampleCity, [], answer);
          assert.equal(await consoleText(page), expected.output);
          assert.deepEqual(Buffer.from(state.bytes), expected.city);
          assert.equal(state.writables, answer === 'y' ? 1 : 0);
          assert.deepEqual(await downloads(page), [], 'in place, nothing is downloaded');
          await page.close();
        }
      } finally {
        server.close();
      }
    });

    chromiumOnly("the download itself: a file of the city's name with the patched bytes", async () => {
      const page = await openPage(pageUrl, { caught: false });
      const folder = fs.mkdtempSync(path.join(work, 'downloads-'));
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
      await pick(page, cityFile('Download City.sc2'));
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      const saved = path.join(folder, 'Download City.sc2');
      for (let i = 0; i < 100 && !fs.existsSync(saved); i++) {
        await new Promise((r) => setTimeout(r, 50));
      }
      assert.deepEqual(fs.readFileSync(saved), native('Download City.sc2', exampleCity, [], 'y').city);
      await page.close();
    });

    test('the page asks for nothing beyond itself', () => {
      const elsewhere = requests.filter((url) => !pageUrls.has(url) && !url.startsWith('blob:'));
      assert.deepEqual(elsewhere, []);
    });
  });
}
