// fundpoke.html in real browsers: the system's Chromium and Firefox, headless, driven by
// puppeteer-core, and WebKit (WebKitGTK's MiniBrowser on Xvfb, see webkit.mjs). The page must
// do to a city what the native program does, byte for byte, and be usable from the keyboard, by
// touch and with a screen reader (axe-core checks the last).
// Run by ctest (see tests/CMakeLists.txt), which gives the paths through the environment:
//   FUNDPOKE_PAGE, FUNDPOKE_PROGRAM (the native program), FUNDPOKE_EXAMPLE (a city),
//   FUNDPOKE_CHROMIUM, FUNDPOKE_FIREFOX, FUNDPOKE_WEBKIT_DRIVER and FUNDPOKE_XVFB (WebKit's,
//   which also makes WebKit one of the engines), FUNDPOKE_ENGINES (the engines to run, by name,
//   comma-separated: all of those above by default), FUNDPOKE_ARTIFACTS (where screenshots are kept)
// This file holds the cases; harness.mjs the engines, their start and end, and the steps on a page.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { pathToFileURL } from 'node:url';
import { savedDownload } from './webkit.mjs';
import {
  axeSource,
  pagePath,
  exampleCity,
  artifacts,
  work,
  cityFile,
  native,
  nativeRenamedAtPrompt,
  nativeOnFolder,
  browsers,
  catchDownloads,
  watchErrors,
  consoleText,
  statusText,
  waitForPrompt,
  waitForEnd,
  downloads,
  pick,
  tick,
  pause,
  press,
  finish,
  outOfView,
  launch,
  closeOrKill,
} from './harness.mjs';

for (const engine of browsers) {
  const { name } = engine;
  describe(name, () => {
    let browser;
    let darkBrowser;
    const requests = [];
    const pageUrl = pathToFileURL(pagePath).href;
    // A case that needs what not every engine can do runs where the engine can.
    const needs = (what) => (title, options, fn = options) =>
      test(title, { ...(fn === options ? {} : options), skip: !engine.can.includes(what) && `${name} has no ${what}` },
           fn);

    before(async () => {
      browser = await launch(engine, engine.options);
    });
    after(() => Promise.all([closeOrKill(browser), closeOrKill(darkBrowser)]));

    const pageUrls = new Set([pageUrl]);
    async function openPage(url = pageUrl, { caught = true, scheme = 'light' } = {}) {
      if (scheme === 'dark') {
        assert.ok(engine.dark, `the table says how ${name} starts with the dark setting`);
        darkBrowser ??= await launch(engine, engine.dark(engine.options));
      }
      const page = await (scheme === 'dark' ? darkBrowser : browser).newPage();
      if (engine.can.includes('requests')) {
        page.on('request', (r) => requests.push(r.url()));
      }
      const early = caught && engine.can.includes('newDocument');
      if (early) {
        await page.evaluateOnNewDocument(catchDownloads);
      }
      await page.goto(url);
      await page.evaluate(watchErrors);
      await page.waitForFunction(() => document.getElementById('status').textContent !== '');
      // Elsewhere the catch goes in once the page is ready, still before any city is picked.
      if (caught && !early) {
        await page.evaluate(catchDownloads);
      }
      return page;
    }

    const cases = [
      { what: 'Y', switches: [], keys: ['y'] },
      // A key held with Ctrl is never an answer: Ctrl+N does not stop the run.
      { what: 'Ctrl+N and an ignored key, then Y, keeping the date', switches: ['-d'],
        keys: ['Control+n', 'x', 'Y'] },
      { what: 'N', switches: [], keys: ['n'] },
      // Nothing to write: the program says it modified the city, and nothing is offered.
      { what: 'Y with -d and -m', switches: ['-d', '-m'], keys: ['y'] },
    ];
    for (const c of cases) {
      test(`a picked city, ${c.what}: what the native program prints and writes`, async () => {
        const page = await openPage();
        for (const s of c.switches) {
          await tick(page, s);
        }
        await pick(page, cityFile('My City.sc2'));
        await waitForPrompt(page);
        await press(page, c.keys);
        await waitForEnd(page);
        // From a pipe the native program's answer is a line: the key that answers at the page.
        const answer = c.keys.filter((k) => !k.includes('+')).at(-1);
        const expected = native('My City.sc2', exampleCity, c.switches, answer);
        assert.equal(await consoleText(page), expected.output);
        const got = await downloads(page);
        const links = await page.evaluate(() => document.querySelectorAll('#result a').length);
        if (expected.status === 0 && !expected.city.equals(exampleCity)) {
          assert.deepEqual(got.map((d) => d.name), ['My City.sc2']);
          assert.deepEqual(Buffer.from(got[0].head), expected.city.subarray(0, 4096));
          assert.equal(got[0].size, expected.city.length);
          assert.equal(links, 1);
          assert.match(await statusText(page), /^Done: a patched copy of My City\.sc2 is offered as a download\./);
        } else {
          assert.deepEqual(got, [], 'nothing is offered when nothing was written');
          assert.equal(links, 0);
          const said = expected.status === 0 ? /^Done: the switches left nothing/ : /^Stopped at your answer/;
          assert.match(await statusText(page), said);
        }
        await finish(page);
      });
    }

    // The copy offered is the city as picked, patched, even when the file on disk changes after
    // the outcome: "Save another copy" a while later gives the same bytes.
    test('another copy saved after the city changed on disk is still the picked city, patched', async () => {
      const page = await openPage();
      const file = cityFile('Again.sc2');
      await pick(page, file);
      await waitForPrompt(page);
      await press(page, ['y']);
      await waitForEnd(page);
      fs.writeFileSync(file, Buffer.alloc(exampleCity.length, 0x55));
      await page.click('#result a');
      const expected = native('Again.sc2', exampleCity, [], 'y').city;
      const got = await downloads(page);
      assert.equal(got.length, 2);
      for (const d of got) {
        assert.deepEqual(Buffer.from(d.head), expected.subarray(0, 4096));
        assert.equal(d.size, expected.length);
      }
      await finish(page);
    });

    test('a file that is no city: the program says so, its bell flashes, and nothing is offered', async () => {
      const page = await openPage();
      const notACity = Buffer.from('Just text\n');
      await pick(page, cityFile('NOTES.TXT', notACity));
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      assert.equal(await consoleText(page), native('NOTES.TXT', notACity, [], 'y').output);
      assert.match(await statusText(page), /^Stopped: no place for the money was found in NOTES\.TXT, so it was not changed\. Is it a SimCity 2000 city\? If it is, and you have a backup, tick .*-s.* in Options/);
      assert.deepEqual(await downloads(page), []);
      // The bell takes no room in the console, and the console flashes instead.
      const bell = await page.evaluate(() => {
        const text = document.getElementById('console');
        const walker = document.createTreeWalker(text, NodeFilter.SHOW_TEXT);
        const range = document.createRange();
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          const at = node.data.indexOf('\x07');
          if (at >= 0) {
            range.setStart(node, at);
            range.setEnd(node, at + 1);
          }
        }
        return { drawn: range.getClientRects().length,
                 flash: text.getAnimations().length > 0 || text.classList.contains('ringing') };
      });
      assert.deepEqual(bell, { drawn: 0, flash: true });
      await finish(page);
    });

    // A key pressed, or held, before the warning does not answer it: an Enter held from the file
    // dialog repeats, and a Space pressed before is let go after the warning shows; a Y held
    // repeats at the prompt (in Chromium and Firefox: WebKit's driver sends the held key once).
    const earlyKeys = [
      { what: 'Y pressed', before: (page) => page.keyboard.press('y'), atPrompt: () => {} },
      ...['Enter', ' ', 'y'].map((k) => ({
        what: `${k === ' ' ? 'Space' : k} held, repeating, and let go`,
        before: (page) => page.keyboard.down(k),
        atPrompt: async (page) => {
          await page.keyboard.down(k);
          await page.keyboard.up(k);
        },
      })),
    ];
    for (const c of earlyKeys) {
      test(`a key before the warning does not answer it: ${c.what}`, async () => {
        const page = await openPage();
        await c.before(page);
        await pick(page, cityFile('CITY.SC2'));
        await waitForPrompt(page);
        await c.atPrompt(page);
        await pause(300);
        assert.match(await statusText(page), /waits for your answer/, 'still waiting');
        await page.keyboard.press('n');
        await waitForEnd(page);
        assert.match(await statusText(page), /^Stopped/);
        await finish(page);
      });
    }

    // A reload while the program waits is a new page: Firefox would give Y and N the state they
    // had, as it gives a form's fields theirs.
    test('a reload at the prompt: Y and N disabled, the switches free', async () => {
      const page = await openPage();
      await pick(page, cityFile('RELOADED.SC2'));
      await waitForPrompt(page);
      await page.reload();
      await page.waitForFunction(() => document.getElementById('status').textContent !== '');
      assert.deepEqual(await page.evaluate(() => [yes.disabled, no.disabled, switches.disabled]), [true, true, false]);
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
      await finish(page);
    });

    test('a 4 GiB city costs what a small one does: it is never read whole', async () => {
      const big = cityFile('HUGE.SC2');
      fs.truncateSync(big, 4 * 1024 ** 3 + exampleCity.length);
      const page = await openPage();
      await pick(page, big);
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      // A copy made from slices of the file is offered once its check after the outcome ends.
      await page.waitForFunction(() => window.fundpokeDownloads.length > 0);
      const got = await downloads(page);
      assert.equal(got.length, 1);
      assert.equal(got[0].size, 4 * 1024 ** 3 + exampleCity.length);
      // The city's own bytes, patched as the native program patches them, then the zeros.
      const expected = native('HUGE.SC2', exampleCity, [], 'y');
      const head = Buffer.from(got[0].head);
      assert.deepEqual(head.subarray(0, expected.city.length), expected.city);
      assert.ok(head.subarray(expected.city.length).every((b) => b === 0));
      fs.rmSync(big);
      await finish(page);
    });

    // The switches are read at the pick; while the run waits they cannot be changed.
    test('a switch ticked at the prompt: the box stays as the run reads it, and the run does what it shows', async () => {
      const page = await openPage();
      const order = await page.evaluate(() =>
        document.getElementById('switches').compareDocumentPosition(document.getElementById('city')));
      assert.ok(order & 4, 'the switches come before the city');
      await pick(page, cityFile('TICKED.SC2'));
      await waitForPrompt(page);
      await tick(page, '-d');
      const box = () => page.$eval('input[type=checkbox][value="-d"]',
        (b) => ({ checked: b.checked, disabled: b.matches(':disabled') }));
      assert.deepEqual(await box(), { checked: false, disabled: true });
      await page.keyboard.press('y');
      await waitForEnd(page);
      const expected = native('TICKED.SC2', exampleCity, [], 'y');
      assert.equal(await consoleText(page), expected.output);
      assert.deepEqual(Buffer.from((await downloads(page))[0].head), expected.city.subarray(0, 4096));
      assert.deepEqual(await box(), { checked: false, disabled: false });
      await finish(page);
    });

    // The city changes under the page while the prompt waits: the run ends as the native one
    // does when its name leads to nothing it may open, and nothing is offered. The city has 8 KiB
    // of zeros after it, so that a city saved again shorter keeps its opening bytes.
    const longCity = Buffer.concat([exampleCity, Buffer.alloc(8192)]);
    const changes = [
      // As the native program says it, byte for byte.
      { what: 'renamed (as a backup is made)', change: (file) => fs.renameSync(file, `${file}.bak`), native: true },
      { what: 'deleted', change: (file) => fs.rmSync(file) },
      { what: 'saved again by the game (shorter)', change: (file) => saveAgain(file, longCity.subarray(0, -16)) },
      // A month later: one byte of the city's opening bytes differs, and the size is the same.
      {
        what: 'saved again by the game (as long)',
        change: (file) => saveAgain(file, Buffer.from(longCity).fill(0x0e, 100, 101)),
      },
      // Longer, alike in its opening 4 KiB and at the old end, different between, with the old
      // time kept (as a copy that keeps times leaves it): a browser that keeps the pick's size
      // reads the new bytes cut to the old size.
      {
        what: 'saved again (longer, alike at both ends of the old size, its time kept)',
        change: (file) => saveAgain(file, Buffer.concat([longCity.subarray(0, 4096),
          Buffer.alloc(longCity.length - 4097, 0x22), longCity.subarray(-1), Buffer.alloc(4096, 0x22)]), 0),
      },
      // As long, with the time kept, one byte different where a compare by words ends: in its
      // last whole word, and in the one to three bytes after it (the city is 4n + 3 long).
      ...[longCity.length - 4, longCity.length - 2].map((at) => ({
        what: `saved again (as long, byte ${at} of ${longCity.length} different, its time kept)`,
        change: (file) => saveAgain(file, Buffer.from(longCity).fill(0x0e, at, at + 1), 0),
      })),
    ];
    // The file written anew, its time moved on by `later` ms (0 keeps the time it had).
    function saveAgain(file, bytes, later = 60_000) {
      const { mtime } = fs.statSync(file);
      fs.writeFileSync(file, bytes);
      const time = later ? new Date(Date.now() + later) : mtime;
      fs.utimesSync(file, time, time);
    }
    for (const c of changes) {
      test(`the city ${c.what} at the prompt: "Error opening file.", and pick it again`, async () => {
        const page = await openPage();
        const file = cityFile(`MOVED${changes.indexOf(c)}.SC2`, longCity);
        await pick(page, file);
        await waitForPrompt(page);
        const atPrompt = await consoleText(page);
        c.change(file);
        await page.keyboard.press('y');
        await waitForEnd(page);
        assert.equal(await consoleText(page), `${atPrompt}\nError opening file.\n`);
        if (c.native) {
          const expected = await nativeRenamedAtPrompt(path.basename(file), longCity, 'y');
          assert.deepEqual([await consoleText(page), 1], [expected.output, expected.status]);
        }
        assert.match(await statusText(page), /^Stopped: .* Pick the city again\.$/);
        assert.deepEqual(await downloads(page), []);
        assert.deepEqual(await page.evaluate(() => [yes.disabled, no.disabled]), [true, true]);
        await finish(page);
      });
    }

    // At the prompt the console has the focus, where Enter and Space do nothing; Tab and
    // Shift+Tab move between the buttons; Enter and Space press the one in focus; the download
    // link is next in focus, and Enter on it saves another copy.
    const keyboardRuns = [
      { what: 'Enter in the console, Tab to Y, Enter, then Enter on the link', keys: ['Enter', 'Tab', 'Enter'],
        after: ['Enter'], answer: 'y' },
      { what: 'Tab to Y, Tab to N, Space', keys: ['Tab', 'Tab', ' '], after: [], answer: 'n' },
      { what: 'Space in the console, Tab, Tab, Shift+Tab back to Y, Space, then Enter on the link',
        keys: [' ', 'Tab', 'Tab', 'Shift+Tab', ' '], after: ['Enter'], answer: 'y' },
    ];
    for (const c of keyboardRuns) {
      test(`from the keyboard alone: ${c.what}`, async () => {
        const page = await openPage();
        await pick(page, cityFile('KEYS.SC2'));
        await waitForPrompt(page);
        const focused = () => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);
        assert.equal(await focused(), 'console');
        await press(page, c.keys);
        await waitForEnd(page);
        await press(page, c.after);
        const expected = native('KEYS.SC2', exampleCity, [], c.answer);
        assert.equal(await consoleText(page), expected.output);
        const count = c.answer === 'y' ? 2 : 0;
        await page.waitForFunction((count) => window.fundpokeDownloads.length === count, {}, count);
        const got = await downloads(page);
        for (const d of got) {
          assert.deepEqual(Buffer.from(d.head), expected.city.subarray(0, 4096));
        }
        await finish(page);
      });
    }

    // At a desktop's and a phone's size: the warning and both buttons in view at the prompt, the
    // outcome and the link after it; at the phone, every control a 44 px target and nothing to
    // scroll sideways, even with a long name that has nowhere to break.
    const sizes = [
      { what: 'desktop', width: 1280, height: 800 },
      { what: 'phone', width: 390, height: 844 },
    ];
    for (const size of sizes) {
      test(`at ${size.width}x${size.height}: the prompt and the outcome come into view`, async () => {
        const page = await openPage();
        await page.setViewport({ width: size.width, height: size.height });
        const city = 'NewTownshipOfSouthWestonBackupCopy20261223.sc2';
        await pick(page, cityFile(city));
        await waitForPrompt(page);
        assert.deepEqual(await outOfView(page, ['#yes', '#no'], '\t\tW A R N I N G'), []);
        assert.ok(['yes', 'console'].includes(await page.evaluate(() => document.activeElement.id)));
        assert.match(await page.$eval('#open-city', (p) => p.textContent), new RegExp(city), 'the page says which city is open');
        await page.screenshot({ path: path.join(artifacts, `fundpoke-${size.what}-prompt-${name}.png`) });
        const layout = await page.evaluate(() => {
          const controls = [...document.querySelectorAll('button, a[href], input')].filter((c) => c.offsetParent !== null);
          const small = controls
            .map((c) => [c.id || c.value || c.tagName, (c.closest('label') ?? c).getBoundingClientRect()])
            .filter(([, r]) => r.width < 44 || r.height < 44)
            .map(([what, r]) => `${what} ${Math.round(r.width)}x${Math.round(r.height)}`);
          return { small, width: document.documentElement.scrollWidth };
        });
        if (size.what === 'phone') {
          assert.deepEqual(layout.small, [], 'every control is a 44 px target');
          assert.ok(layout.width <= size.width, `the page is ${layout.width} px wide`);
        }
        await page.keyboard.press('y');
        await waitForEnd(page);
        assert.deepEqual(await outOfView(page, ['#status', '#result a']), []);
        await page.screenshot({ path: path.join(artifacts, `fundpoke-${size.what}-outcome-${name}.png`) });
        if (size.what === 'phone') {
          const link = await page.$eval('#result a', (a) => [a.offsetWidth, a.offsetHeight]);
          assert.ok(link[0] >= 44 && link[1] >= 44, `the link is ${link.join('x')} px`);
          const width = await page.evaluate(() => document.documentElement.scrollWidth);
          assert.ok(width <= size.width, `after the outcome the page is ${width} px wide`);
        }
        await finish(page);
      });
    }

    // axe-core at every step of three runs, light and dark, desktop and phone; a screen reader
    // hears the console's text once, as it comes.
    for (const scheme of ['light', 'dark']) {
      for (const size of sizes) {
        test(`axe-core finds nothing at any step, ${scheme}, ${size.what}`, async () => {
          const page = await openPage(pageUrl, { scheme });
          await page.setViewport({ width: size.width, height: size.height });
          assert.equal(await page.evaluate(() => matchMedia('(prefers-color-scheme: dark)').matches), scheme === 'dark');
          await page.evaluate(new Function(axeSource));
          const check = async (step) => {
            const found = await page.evaluate(async () => {
              const result = await window.axe.run(document, { resultTypes: ['violations'] });
              return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
            });
            assert.deepEqual(found, [], `axe-core ${step}`);
            // The one live region is the page's status, which says the page's own outcome; the
            // console's text is in the page once, and nothing in it is live.
            const heard = await page.evaluate(() => ({
              live: [...document.querySelectorAll('[aria-live], [role=status], [role=alert], [role=log]')].map((e) => e.id),
              copies: document.body.textContent.split('Fundpoke - SimCity 2000').length - 1,
            }));
            assert.deepEqual(heard, { live: ['status'], copies: step === 'before a pick' ? 0 : 1 }, `what is heard ${step}`);
          };
          await page.click('#options summary');
          await check('before a pick');
          const runs = [['A.SC2', exampleCity, 'y'], ['B.SC2', Buffer.from('no city'), 'y'], ['C.SC2', exampleCity, 'n']];
          for (const [city, bytes, key] of runs) {
            await pick(page, cityFile(city, bytes));
            await waitForPrompt(page);
            await check(`at the prompt for ${city}`);
            await page.keyboard.press(key);
            await waitForEnd(page);
            await check(`after ${key} for ${city}`);
          }
          await finish(page);
        });
      }
    }

    // A name with a right-to-left override turns round none of the page's text but its own.
    test('a name with a right-to-left override reverses nothing around it', async () => {
      const page = await openPage();
      await page.setViewport({ width: 1280, height: 800 });
      const evil = 'evil\u202E2cs.exe';
      await pick(page, cityFile(evil));
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      assert.equal(await consoleText(page), native(evil, exampleCity, [], 'y').output);
      // For each pair, where the first word and the second are drawn: the second must follow.
      const order = await page.evaluate(() => {
        const place = (element, word) => {
          const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            const at = node.data.indexOf(word);
            if (at >= 0) {
              const range = document.createRange();
              range.setStart(node, at);
              range.setEnd(node, at + word.length);
              return range.getClientRects()[0];
            }
          }
          return null;
        };
        const follows = (element, first, second) => {
          const a = place(element, first);
          const b = place(element, second);
          return b.top > a.bottom - 1 || (Math.abs(b.top - a.top) < 1 && b.left > a.right - 1);
        };
        return {
          echo: follows(document.getElementById('console'), 'DateFlag', 'MoneyFlag'),
          status: follows(document.getElementById('status'), 'patched copy', 'offered'),
        };
      });
      assert.deepEqual(order, { echo: true, status: true });
      await finish(page);
    });

    // Browsers with the File System Access API (Chromium here) edit the picked file itself.
    // The private file system gives a real FileSystemFileHandle, as the file picker would; it
    // needs a page served over http, here from 127.0.0.1, by one server for all the rows.
    // At the prompt the city may also be saved again by the game or deleted: then it is not
    // written, and the run says "Error opening file.". After N, or with -d -m, nothing is opened
    // to write.
    let server;
    const servedUrl = async () => {
      if (!server) {
        server = http.createServer((request, response) => {
          response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
          response.end(fs.readFileSync(pagePath));
        });
        await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
        pageUrls.add(`http://127.0.0.1:${server.address().port}/fundpoke.html`);
      }
      return `http://127.0.0.1:${server.address().port}/fundpoke.html`;
    };
    after(() => server?.close());
    // The served page, its private file system emptied of what earlier cases left in it.
    const emptyServedPage = async () => {
      const page = await openPage(await servedUrl());
      await page.evaluate(async () => {
        const root = await navigator.storage.getDirectory();
        for await (const name of root.keys()) {
          await root.removeEntry(name);
        }
      });
      return page;
    };
    const inPlaceRuns = [
      { what: 'Y: the file itself gets the two bytes', answer: 'y' },
      { what: 'N: nothing is opened to write', answer: 'n' },
      { what: 'the file saved again at the prompt', answer: 'y', change: 'saved again',
        saved: Array.from(exampleCity.subarray(0, 100)) },
      { what: 'the file deleted at the prompt', answer: 'y', change: 'deleted' },
      // After Y, while the browser asks for permission to write: the file opened for writing
      // is let go unwritten.
      { what: 'the file saved again while the browser asks for permission', answer: 'y', change: 'saved again',
        saved: Array.from(exampleCity.subarray(0, 100)), asking: true },
      { what: 'Y with -d -m: nothing is opened to write', answer: 'y', switches: ['-d', '-m'] },
      // No place for the money: nothing to write, so no permission is asked and nothing copied.
      { what: 'a file with no place for the money, Y: nothing is opened to write', answer: 'y',
        city: Buffer.from('no city here') },
    ];
    for (const { what, answer, change, saved, asking, switches = [], city = exampleCity } of inPlaceRuns) {
      needs('inPlace')(`in place, ${what}`, async () => {
        const page = await emptyServedPage();
        for (const s of switches) {
          await tick(page, s);
        }
        await page.evaluate(async (bytes) => {
          const root = await navigator.storage.getDirectory();
          const handle = await root.getFileHandle('CITY.SC2', { create: true });
          const out = await handle.createWritable();
          await out.write(new Uint8Array(bytes));
          await out.close();
          window.fundpokeWritables = 0;
          // The writable comes only when the test lets it, as after the browser's prompt.
          const held = new Promise((resolve) => { window.fundpokeLetWrite = resolve; });
          const real = handle.createWritable.bind(handle);
          handle.createWritable = async (...a) => {
            window.fundpokeWritables++;
            // A copy the browser makes inside createWritable goes on, and stays beside the city,
            // after the page is gone: the page writes the whole city itself.
            window.fundpokeBrowserCopies = !!a[0]?.keepExistingData;
            await held;
            return real(...a);
          };
          window.showOpenFilePicker = async () => [handle];
        }, Array.from(city));
        await page.click('#in-place');
        await waitForPrompt(page);
        const atPrompt = await consoleText(page);
        const expected = native('CITY.SC2', city, switches, answer);
        const makeChange = () => page.evaluate(async (saved) => {
          const root = await navigator.storage.getDirectory();
          if (saved) {
            const out = await (await root.getFileHandle('CITY.SC2')).createWritable();
            await out.write(new Uint8Array(saved));
            await out.close();
          } else {
            await root.removeEntry('CITY.SC2');
          }
        }, saved);
        if (change && !asking) {
          await makeChange();
        }
        await page.keyboard.press(answer);
        if ((!change || asking) && !expected.city.equals(city)) {
          // While the browser writes, the page says so, not that it waits for an answer.
          await page.waitForFunction(() => window.fundpokeWritables === 1);
          assert.equal(await statusText(page), 'Writing CITY.SC2: keep this page open until it says the city is done. The browser may ask for permission to change it, and writes the whole city anew. Leaving now may leave a file named CITY.SC2.crswap beside the city.');
          assert.equal(await page.evaluate(() => window.fundpokeBrowserCopies), false, 'the browser is not asked to copy the city');
        }
        if (asking) {
          await makeChange();
        }
        await page.evaluate(() => window.fundpokeLetWrite());
        await waitForEnd(page);
        const state = await page.evaluate(async () => {
          const root = await navigator.storage.getDirectory();
          const handle = await root.getFileHandle('CITY.SC2').catch(() => null);
          const file = await handle?.getFile();
          const names = [];
          for await (const name of root.keys()) {
            names.push(name);
          }
          return { bytes: file ? Array.from(new Uint8Array(await file.arrayBuffer())) : null,
                   writables: window.fundpokeWritables, names };
        });
        // Nothing but the city is left in its folder: no file the browser wrote into.
        assert.deepEqual(state.names, state.bytes ? ['CITY.SC2'] : []);
        if (change) {
          // Once the browser has opened it for writing, the program has found where to write.
          assert.equal(await consoleText(page), `${atPrompt}\nError ${asking ? 'writing' : 'opening'} file.\n`, change);
          assert.equal(await statusText(page),
                       'Stopped: CITY.SC2 was renamed, deleted or saved again after it was picked, so it was not changed. Pick the city again.');
          assert.deepEqual([state.bytes, state.writables], [saved ?? null, asking ? 1 : 0], change);
        } else {
          assert.equal(await consoleText(page), expected.output);
          assert.deepEqual(Buffer.from(state.bytes), expected.city);
          // Opened to write only when there is something to write.
          assert.equal(state.writables, expected.city.equals(city) ? 0 : 1);
        }
        assert.deepEqual(await downloads(page), [], 'in place, nothing is downloaded');
        await finish(page);
      });
    }

    // Each character of an element's text with where it is drawn (null where it takes no room),
    // in the order of the text.
    const drawn = (page, id) =>
      page.evaluate((id) => {
        const walker = document.createTreeWalker(document.getElementById(id), NodeFilter.SHOW_TEXT);
        const range = document.createRange();
        const out = [];
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (let i = 0; i < node.length; i++) {
            range.setStart(node, i);
            range.setEnd(node, i + 1);
            const r = [...range.getClientRects()].find((x) => x.width > 0);
            const weight = Number(getComputedStyle(node.parentElement).fontWeight);
            out.push({ c: node.data[i], at: r ? { top: Math.round(r.top), left: r.left, right: r.right } : null, weight });
          }
        }
        return out;
      }, id);

    // The outcome is one short sentence, bold, with the city's name at most once and no promise
    // about what a browser calls the copy; what to do next, if anything, is a plain line.
    const outcomes = [
      { what: 'Y: a copy offered', bytes: exampleCity, keys: ['y'], said: /^Done: /, next: /in place of the old city in the game's cities folder/ },
      { what: 'N', bytes: exampleCity, keys: ['n'], said: /^Stopped/, next: /^$/ },
      { what: 'no offset', bytes: Buffer.from('no city here'), keys: ['y'], said: /^Stopped: no place for the money/,
        next: 'Is it a SimCity 2000 city? If it is, and you have a backup, tick "LABEL" in Options and pick it again.' },
      { what: 'no offset with -s', bytes: Buffer.from('no city here'), keys: ['y'], switches: ['-s'],
        said: /^Stopped: no place for the money/, next: /^Is it a SimCity 2000 city\? Neither the ten layouts the program knows nor the figures in the file/ },
      { what: '-d -m', bytes: exampleCity, keys: ['y'], switches: ['-d', '-m'], said: /^Done: /, next: /^$/ },
    ];
    for (const o of outcomes) {
      test(`the outcome after ${o.what}: one short bold sentence, the name once, then a plain next step`, async () => {
        const page = await openPage();
        for (const s of o.switches ?? []) {
          await tick(page, s);
        }
        const city = 'New Township of South Weston.sc2';
        await pick(page, cityFile(city, o.bytes));
        await waitForPrompt(page);
        await press(page, o.keys);
        await waitForEnd(page);
        const chars = await drawn(page, 'status');
        const bold = chars.filter((c) => c.weight >= 600).map((c) => c.c).join('').trim();
        const plain = chars.filter((c) => c.weight < 600).map((c) => c.c).join('').trim();
        assert.match(bold, o.said);
        assert.ok(bold.split(city).length <= 2, `the name at most once: ${bold}`);
        assert.match(bold.replaceAll(city, 'NAME'), /^[^.]+\.$/, 'one sentence');
        if (typeof o.next === 'string') {
          // The advice quotes the -s box's own words, up to the switch.
          const label = await page.$eval('#switches input[value="-s"] + span', (s) => s.textContent.match(/^.*\(-s\)/)[0]);
          assert.equal(plain, o.next.replace('LABEL', label));
        } else {
          assert.match(plain, o.next);
        }
        assert.doesNotMatch(bold + plain, /\(1\)|may change/, 'nothing promised about how a browser renames');
        await finish(page);
      });
    }

    // At a phone's width, light and dark: the console's text at least 12 px, its lines wrapped
    // only between words (a name with nowhere to break aside), nothing to scroll sideways, the
    // text exactly the program's, and the outcome in view.
    for (const scheme of ['light', 'dark']) {
      for (const width of [320, 390]) {
        test(`on a phone ${width} px wide, ${scheme}: the console readable, wrapped between words, nothing sideways`, async () => {
          const page = await openPage(pageUrl, { scheme });
          await page.setViewport({ width, height: 740 });
          const city = 'NewTownshipOfSouthWestonBackupCopy20261223.sc2';
          await pick(page, cityFile(city));
          await waitForPrompt(page);
          const layout = await page.evaluate(() => {
            const pre = document.getElementById('console');
            return { font: parseFloat(getComputedStyle(pre).fontSize), page: document.documentElement.scrollWidth,
                     console: pre.scrollWidth - pre.clientWidth };
          });
          assert.ok(layout.font >= 12, `the console's text is ${layout.font} px`);
          assert.deepEqual([layout.page <= width, layout.console], [true, 0], `nothing scrolls sideways: ${JSON.stringify(layout)}`);
          // Where a line goes on below, the break is not inside a word (next to a space or a
          // sign, as before the program's "(Y/N)", is).
          const lines = [[]];
          for (const c of await drawn(page, 'console')) {
            if (c.c === '\n') {
              lines.push([]);
            } else {
              lines.at(-1).push(c);
            }
          }
          const midWord = [];
          for (const line of lines.filter((l) => !l.map((c) => c.c).join('').includes(city))) {
            for (let i = 1; i < line.length; i++) {
              const [a, b] = [line[i - 1], line[i]];
              if (a.at && b.at && b.at.top > a.at.top && /[\p{L}\p{N}]{2}/u.test(a.c + b.c)) {
                midWord.push(line.map((c) => c.c).join('').slice(0, i));
              }
            }
          }
          assert.deepEqual(midWord, [], 'lines broken inside a word');
          await page.screenshot({ path: path.join(artifacts, `fundpoke-${width}-${scheme}-prompt-${name}.png`) });
          await page.keyboard.press('y');
          await waitForEnd(page);
          assert.equal(await consoleText(page), native(city, exampleCity, [], 'y').output);
          assert.deepEqual(await outOfView(page, ['#status', '#result a']), []);
          assert.ok(await page.evaluate(() => document.documentElement.scrollWidth) <= width);
          await page.screenshot({ path: path.join(artifacts, `fundpoke-${width}-${scheme}-outcome-${name}.png`) });
          await finish(page);
        });
      }
    }

    // Every character of the console and of the status is drawn in the program's order, the
    // name's own aside, and the name between what comes before it and after it, whatever
    // direction the name is written in.
    const rtlNames = ['עיר שלי.sc2', 'مدينتي.sc2', 'evil\u202E2cs.exe'];
    for (const city of rtlNames) {
      test(`a name written right to left (${city}) turns round no other text`, async () => {
        const page = await openPage();
        await page.setViewport({ width: 1280, height: 800 });
        await pick(page, cityFile(city));
        await waitForPrompt(page);
        await page.keyboard.press('y');
        await waitForEnd(page);
        assert.equal(await consoleText(page), native(city, exampleCity, [], 'y').output);
        const misdrawn = [];
        for (const id of ['console', 'status']) {
          const chars = await drawn(page, id);
          const text = chars.map((c) => c.c).join('');
          // The name's characters, each occurrence one item.
          const items = [];
          for (let i = 0; i < chars.length; i++) {
            if (text.startsWith(city, i)) {
              const own = chars.slice(i, i + city.length).filter((c) => c.at).map((c) => c.at);
              items.push({ c: city, at: { top: Math.min(...own.map((a) => a.top)), left: Math.min(...own.map((a) => a.left)),
                                          right: Math.max(...own.map((a) => a.right)) } });
              i += city.length - 1;
            } else if (chars[i].at && !/\s/.test(chars[i].c)) {
              items.push(chars[i]);
            }
          }
          for (let i = 1; i < items.length; i++) {
            const [a, b] = [items[i - 1].at, items[i].at];
            if (!(b.top > a.top || (b.top === a.top && b.left >= a.right - 1))) {
              misdrawn.push(`${id}: ${items[i - 1].c}${items[i].c}`);
            }
          }
        }
        assert.deepEqual(misdrawn, []);
        await finish(page);
      });
    }

    // In place, the city cannot be had or written: the stand-in is the private file system's
    // real handle with one call wrapped to fail as the browser fails it. The city is opened for
    // writing only once the program has found where to write, so every failure after Y is "Error
    // writing file."; a refusal (read-only, or the permission dialog cancelled) says to let the
    // browser change it, any other failure that the disk may be full; none leaves anything the
    // browser wrote into beside the city. A city the browser will not hand over (a symbolic link)
    // ends the run at once.
    const noRoom = /^Stopped: writing CITY\.SC2 failed, so it was not changed\. Most likely its disk has no room .* pick the city again\.$/;
    const inPlaceFailures = [
      { what: 'refused for writing after Y', wrap: 'createWritable', error: 'NotAllowedError',
        ends: '\nError writing file.\n', said: /^Stopped: CITY\.SC2 could not be opened for writing.* Pick the city again, and let the browser change it\.$/ },
      // A full disk: the browser's copy of the city finds no room, as it is made or as it is closed.
      { what: 'no room for the copy the browser makes', wrap: 'createWritable', error: 'QuotaExceededError',
        ends: '\nError writing file.\n', said: noRoom },
      { what: 'a write that fails', wrap: 'write', error: 'InvalidStateError', ends: '\nError writing file.\n',
        said: noRoom },
      { what: 'a close that fails', wrap: 'close', error: 'QuotaExceededError', ends: '\nError writing file.\n',
        said: noRoom },
      { what: 'a city the browser will not hand over at the pick', wrap: 'getFile', error: 'NotFoundError',
        said: /^Stopped: CITY\.SC2 cannot be read as a file.* Pick the city again\.$/ },
      { what: 'a city the browser never hands over at the pick', wrap: 'getFile', error: null,
        said: /^Stopped: CITY\.SC2 cannot be read as a file.* Pick the city again\.$/ },
    ];
    for (const f of inPlaceFailures) {
      needs('inPlace')(`in place, ${f.what}: ${JSON.stringify((f.ends ?? 'Error opening file.').trim())}, and pick it again`, async () => {
        const page = await emptyServedPage();
        await page.evaluate(async (bytes, wrap, error) => {
          const root = await navigator.storage.getDirectory();
          const handle = await root.getFileHandle('CITY.SC2', { create: true });
          const out = await handle.createWritable();
          await out.write(new Uint8Array(bytes));
          await out.close();
          // No error: a call that never answers, within a bound the test shortens.
          const fail = error ? async () => { throw new DOMException('refused', error); } : () => new Promise(() => {});
          window.fundpokeReadBound = error ? undefined : 500;
          if (wrap === 'write' || wrap === 'close') {
            const real = handle.createWritable.bind(handle);
            handle.createWritable = async (...a) => Object.assign(await real(...a), { [wrap]: fail });
          } else {
            handle[wrap] = fail;
          }
          window.showOpenFilePicker = async () => [handle];
        }, Array.from(exampleCity), f.wrap, f.error);
        await page.click('#in-place');
        if (f.ends) {
          await waitForPrompt(page);
          const atPrompt = await consoleText(page);
          await page.keyboard.press('y');
          await waitForEnd(page);
          assert.equal(await consoleText(page), `${atPrompt}${f.ends}`);
        } else {
          await waitForEnd(page);
          assert.equal(await consoleText(page), nativeOnFolder('CITY.SC2'));
        }
        assert.match(await statusText(page), f.said);
        const left = await page.evaluate(async () => {
          const root = await navigator.storage.getDirectory();
          const names = [];
          for await (const name of root.keys()) {
            names.push(name);
          }
          const city = await (await root.getFileHandle('CITY.SC2')).getFile();
          return { names, bytes: Array.from(new Uint8Array(await city.arrayBuffer())) };
        });
        assert.deepEqual(Buffer.from(left.bytes), exampleCity, 'the city is as it was');
        assert.deepEqual(left.names, ['CITY.SC2'], 'nothing the browser wrote into is left beside the city');
        await finish(page);
      });
    }

    // The file picker closed without a choice leaves the page as it was; one the browser would
    // not open says so.
    const pickerFailures = [
      { error: 'AbortError', said: /^Choose a city to begin\.$/ },
      { error: 'SecurityError', said: /did not open its file picker: use Patch a copy/ },
    ];
    for (const f of pickerFailures) {
      needs('inPlace')(`"Edit a city in place" whose picker fails with ${f.error}`, async () => {
        const page = await openPage(await servedUrl());
        await page.evaluate((error) => {
          window.showOpenFilePicker = async () => { throw new DOMException('no', error); };
        }, f.error);
        await page.click('#in-place');
        await pause(300);
        assert.match(await statusText(page), f.said);
        await finish(page);
      });
    }

    // A double-click opens the picker once: a second call while it is open, which Chromium
    // refuses, is never made. The stand-in refuses it as Chromium does, and is closed by the test;
    // once closed, the picker opens again.
    needs('inPlace')('"Edit a city in place" clicked twice: one picker, and the page says nothing of it', async () => {
      const page = await openPage(await servedUrl());
      await page.evaluate(() => {
        window.fundpokePickers = 0;
        let open = false;
        window.showOpenFilePicker = async () => {
          window.fundpokePickers++;
          if (open) {
            throw new DOMException('File picker already active.', 'NotAllowedError');
          }
          open = true;
          await new Promise((resolve) => { window.fundpokeClosePicker = resolve; });
          open = false;
          throw new DOMException('The user aborted a request.', 'AbortError');
        };
      });
      await page.click('#in-place', { count: 2 });
      await pause(300);
      const seen = () => page.evaluate(() => [window.fundpokePickers, document.getElementById('status').textContent]);
      assert.deepEqual(await seen(), [1, 'Choose a city to begin.']);
      await page.evaluate(() => window.fundpokeClosePicker());
      await page.click('#in-place');
      await page.waitForFunction(() => window.fundpokePickers === 2);
      assert.deepEqual(await seen(), [2, 'Choose a city to begin.']);
      await finish(page);
    });

    // The module that cannot be started: the run still ends, and says that the page failed,
    // not that the program did.
    needs('newDocument')('a module that fails to start: "Stopped", and the page says it could not run the program', async () => {
      const page = await browser.newPage();
      await page.evaluateOnNewDocument(() => {
        WebAssembly.instantiate = async () => { throw new RangeError('out of memory'); };
      });
      await page.goto(pageUrl);
      await page.evaluate(watchErrors);
      await pick(page, cityFile('NOMEMORY.SC2'));
      await waitForEnd(page);
      assert.match(await statusText(page), /^Stopped: the page could not run the program, so nothing was changed\.$/);
      await finish(page);
    });

    needs('downloadFolder')("the download itself: a file of the city's name with the patched bytes", async () => {
      const page = await openPage(pageUrl, { caught: false });
      const folder = await engine.downloadsInto(browser, page);
      await pick(page, cityFile('Download City.sc2'));
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      const saved = await savedDownload(folder, 'Download City.sc2', exampleCity.length);
      assert.deepEqual(saved, native('Download City.sc2', exampleCity, [], 'y').city);
      await finish(page);
    });

    // A folder, dropped or given to the file input, is refused at the pick as the native program
    // refuses one. Only Chromium's own protocol drops real files; Chromium's and WebKit's drivers
    // hand a folder to the input; WebKit's is a File of 0 bytes that cannot be read.
    const folderWays = [{ how: 'dropped', what: 'cdp' }, { how: 'picked', what: 'folderInput' }];
    for (const { how, what } of folderWays) {
      needs(what)(`a folder ${how}: "Error opening file.", and the page ends the run`, async () => {
        const folder = path.join(work, 'FOLDER.SC2');
        fs.mkdirSync(folder, { recursive: true });
        const page = await openPage();
        if (how === 'dropped') {
          const session = await page.createCDPSession();
          const data = { items: [], files: [folder], dragOperationsMask: 1 };
          for (const type of ['dragEnter', 'dragOver', 'drop']) {
            await session.send('Input.dispatchDragEvent', { type, x: 100, y: 100, data });
          }
        } else {
          await pick(page, folder);
        }
        await page.waitForFunction(() => /^(Done|Stopped)|waits/.test(document.getElementById('status').textContent));
        assert.equal(await consoleText(page), nativeOnFolder('FOLDER.SC2'));
        assert.match(await statusText(page), /^Stopped: .*cannot be read as a file/);
        assert.deepEqual(await downloads(page), []);
        await finish(page);
      });
    }

    // The page's reads of a city held until the test lets them go: every read (Blob), or only
    // the reads of the copy that the page keeps (kept), which read more than the pick's 4 KiB.
    const holdReads = (page, which) => page.evaluate((which) => {
      const real = Blob.prototype.arrayBuffer;
      const held = new Promise((resolve) => { window.fundpokeLetRead = resolve; });
      Blob.prototype.arrayBuffer = async function read() {
        if (which === 'Blob' || this.size > 4096) {
          await held;
        }
        return real.call(this);
      };
    }, which);
    const letRead = (page) => page.evaluate(() => window.fundpokeLetRead());
    const shown = () => /^(Done|Stopped)|waits/.test(document.getElementById('status').textContent);
    const mib = 1024 * 1024;
    // A city of exampleCity and then zeros, sparse, `size` bytes long.
    const sparseCity = (file, size) => {
      cityFile(file);
      fs.truncateSync(path.join(work, file), size);
      return path.join(work, file);
    };
    // The file changed in place, or cut short, as a save does: its time a minute on (WebKit
    // tells times only to the second), or kept.
    function change(file, how, { keepTime = false } = {}) {
      const { mtime } = fs.statSync(file);
      how();
      const time = keepTime ? mtime : new Date(Date.now() + 60_000);
      fs.utimesSync(file, time, time);
    }
    const writeInto = (file, at, bytes, options) => change(file, () => {
      const fd = fs.openSync(file, 'r+');
      fs.writeSync(fd, bytes, 0, bytes.length, at);
      fs.closeSync(fd);
    }, options);
    const cut = (file, size) => change(file, () => fs.truncateSync(file, size));

    // The copy kept of a city is read while the warning shows: the prompt does not wait for it,
    // and a city cut short before that read is refused after the answer. A city too large to
    // keep has its opening and last bytes read at the pick, and is refused there when they
    // cannot be read.
    const heldPicks = [
      { what: 'a city kept whole, cut short before the copy is read', size: 12 * 1024, hold: 'kept', atPrompt: true },
      { what: 'a city over 64 MiB, cut short before its ends are read', size: 65 * mib, hold: 'Blob', atPrompt: false },
    ];
    for (const c of heldPicks) {
      test(`${c.what}: "Error opening file."`, async () => {
        const page = await openPage();
        const file = sparseCity('CUT.SC2', c.size);
        // Past every wait here, so that only the test lets the read go.
        await page.evaluate(() => { window.fundpokeReadBound = 120_000; });
        await holdReads(page, c.hold);
        await pick(page, file);
        if (c.atPrompt) {
          await waitForPrompt(page);
        } else {
          await page.waitForFunction(() => document.getElementById('open-city').textContent.includes('CUT.SC2'));
        }
        cut(file, c.size - 1024);
        await letRead(page);
        await page.waitForFunction(shown);
        const opened = native('CUT.SC2', exampleCity, [], 'y').output.split('\n')[0];
        if (c.atPrompt) {
          const atPrompt = await consoleText(page);
          await page.keyboard.press('y');
          await waitForEnd(page);
          assert.equal(await consoleText(page), `${atPrompt}\nError opening file.\n`);
          assert.match(await statusText(page), /Pick the city again\.$/);
        } else {
          assert.ok((await consoleText(page)).startsWith(opened));
          assert.match(await consoleText(page), /\nError opening file\.\n$/);
          assert.doesNotMatch(await consoleText(page), /Y\/N/);
        }
        assert.deepEqual(await downloads(page), []);
        await finish(page);
      });
    }

    // A city over 64 MiB changed at the prompt where the check looks: its opening bytes, its
    // last byte (size and time kept both times, so that no browser sees it by them), or cut short.
    const bigChanges = [
      { what: 'saved again with its size and time kept, one opening byte different',
        change: (file) => writeInto(file, 100, Buffer.from([exampleCity[100] ^ 0xff]), { keepTime: true }) },
      { what: 'saved again with its size and time kept, its last byte different',
        change: (file) => writeInto(file, 65 * mib - 1, Buffer.from([1]), { keepTime: true }) },
      { what: 'cut short', change: (file) => cut(file, 65 * mib - 1024) },
    ];
    for (const c of bigChanges) {
      test(`a city over 64 MiB ${c.what} at the prompt: "Error opening file."`, async () => {
        const page = await openPage();
        const file = sparseCity('BIGMOVED.SC2', 65 * mib);
        await pick(page, file);
        await waitForPrompt(page);
        const atPrompt = await consoleText(page);
        c.change(file);
        await page.keyboard.press('y');
        await waitForEnd(page);
        assert.equal(await consoleText(page), `${atPrompt}\nError opening file.\n`);
        assert.match(await statusText(page), /Pick the city again\.$/);
        assert.deepEqual(await downloads(page), []);
        await finish(page);
      });
    }

    // While the page finishes a run (here its check after the answer, held), it says so, and a
    // city picked then is refused beside that sentence, not told to answer a question.
    test('a city picked while the run finishes is refused, and the run ends with its own city', async () => {
      const page = await openPage();
      await pick(page, cityFile('FIRST.SC2'));
      await waitForPrompt(page);
      await holdReads(page, 'Blob');
      await page.keyboard.press('y');
      await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Finishing'));
      await pick(page, cityFile('OTHER.SC2'));
      await page.waitForFunction(() => document.getElementById('status').textContent.includes('pick it again'));
      assert.equal(await statusText(page),
                   'Finishing the run on FIRST.SC2. No other city is opened until this run has ended: pick it again then.');
      assert.deepEqual(await page.evaluate(() => [yes.disabled, no.disabled]), [true, true]);
      await letRead(page);
      await waitForEnd(page);
      const expected = native('FIRST.SC2', exampleCity, [], 'y');
      assert.equal(await consoleText(page), expected.output);
      assert.match(await statusText(page), /^Done: .* pick it again then\.$/);
      const got = await downloads(page);
      assert.deepEqual(got.map((d) => [d.name, Buffer.from(d.head).equals(expected.city.subarray(0, 4096))]),
                       [['FIRST.SC2', true]]);
      await finish(page);
    });

    // After the answer the city is read again: a read that fails (as for a city made unreadable
    // at the prompt) or does not end (held, the bound shortened) leaves it alone, the page says
    // that it could not be read again, not that it changed, and the next pick runs. In place the
    // file is first handed over again by the browser.
    const lostReads = [
      { what: 'a read that fails', how: 'fail' },
      { what: 'a read that does not end', how: 'hold' },
      { what: 'in place, the file handed over again that does not come', how: 'hold', inPlace: true },
    ];
    for (const c of lostReads) {
      (c.inPlace ? needs('inPlace') : test)(`after the answer, ${c.what}: "Error opening file.", and the page takes the next pick`, async () => {
        const page = await openPage(c.inPlace ? await servedUrl() : pageUrl);
        if (c.inPlace) {
          await page.evaluate(async (bytes) => {
            const handle = await (await navigator.storage.getDirectory()).getFileHandle('LOST.SC2', { create: true });
            const out = await handle.createWritable();
            await out.write(new Uint8Array(bytes));
            await out.close();
            window.showOpenFilePicker = async () => [(window.fundpokeHandle = handle)];
          }, Array.from(exampleCity));
          await page.click('#in-place');
        } else {
          await pick(page, cityFile('LOST.SC2'));
        }
        await waitForPrompt(page);
        const atPrompt = await consoleText(page);
        // Until the test lets the reads go, each fails or waits.
        await page.evaluate((how, inPlace) => {
          window.fundpokeReadBound = 300;
          const [owner, call] = inPlace ? [window.fundpokeHandle, 'getFile'] : [Blob.prototype, 'arrayBuffer'];
          const real = owner[call];
          let letGo;
          const held = new Promise((resolve) => { letGo = resolve; });
          window.fundpokeLetRead = () => {
            owner[call] = real;
            letGo();
          };
          owner[call] = async function read() {
            if (how === 'fail') {
              throw new DOMException('The file could not be read.', 'NotReadableError');
            }
            await held;
            return real.call(this);
          };
        }, c.how, !!c.inPlace);
        await page.keyboard.press('y');
        await waitForEnd(page);
        assert.equal(await consoleText(page), `${atPrompt}\nError opening file.\n`);
        assert.equal(await statusText(page),
                     'Stopped: LOST.SC2 could not be read again after it was picked, so it was not changed. Pick the city again.');
        await page.evaluate(() => window.fundpokeLetRead());
        await pick(page, cityFile('NEXT.SC2'));
        await waitForPrompt(page);
        await page.keyboard.press('n');
        await waitForEnd(page);
        assert.equal(await consoleText(page), native('NEXT.SC2', exampleCity, [], 'n').output);
        await finish(page);
      });
    }

    // In place, the browser's write may take long (a minute for a city of gigabytes): a city
    // picked meanwhile leaves the notice of the write standing.
    needs('inPlace')('in place, a city picked while the browser writes: the notice stays, and the pick is refused', async () => {
      const page = await openPage(await servedUrl());
      await page.evaluate(async (bytes) => {
        const handle = await (await navigator.storage.getDirectory()).getFileHandle('WRITING.SC2', { create: true });
        const out = await handle.createWritable();
        await out.write(new Uint8Array(bytes));
        await out.close();
        const held = new Promise((resolve) => { window.fundpokeLetWrite = resolve; });
        const real = handle.createWritable.bind(handle);
        handle.createWritable = async (...a) => {
          await held;
          return real(...a);
        };
        window.showOpenFilePicker = async () => [handle];
      }, Array.from(exampleCity));
      await page.click('#in-place');
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Writing'));
      await pick(page, cityFile('OTHER.SC2'));
      await page.waitForFunction(() => document.getElementById('status').textContent.includes('pick it again'));
      assert.match(await statusText(page),
                   /^Writing WRITING\.SC2: .*writes the whole city anew\. Leaving now may leave a file named WRITING\.SC2\.crswap beside the city\. No other city is opened until this run has ended: pick it again then\.$/);
      await page.evaluate(() => window.fundpokeLetWrite());
      await waitForEnd(page);
      assert.equal(await consoleText(page), native('WRITING.SC2', exampleCity, [], 'y').output);
      await finish(page);
    });

    // A city over 64 MiB, whose copy is made from slices of the file, is offered once, in every
    // engine: Firefox would read a file saved again after the outcome as it is now, with the
    // pick's size and time, and save those bytes as another copy.
    test('a city over 64 MiB: one copy, and none after the city is saved again', async () => {
      const page = await openPage();
      const file = sparseCity('BIGAGAIN.SC2', 65 * mib);
      await pick(page, file);
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      const expected = native('BIGAGAIN.SC2', exampleCity, [], 'y').city;
      await page.waitForFunction(() => window.fundpokeDownloads.length === 1);
      const [copy] = await downloads(page);
      assert.deepEqual([Buffer.from(copy.head.slice(0, expected.length)), copy.size], [expected, 65 * mib]);
      writeInto(file, 32 * mib, Buffer.alloc(16, 0x55));
      await page.waitForFunction(() => document.getElementById('status').textContent.includes('another copy'));
      assert.match(await statusText(page), /^Done: .* A city this large is not kept by the page: to save another copy, pick it again\.$/);
      assert.deepEqual(await page.evaluate(() => [document.querySelectorAll('#result a').length,
                                                  window.fundpokeDownloads.length]), [0, 1]);
      await finish(page);
    });

    // A /proc file comes as a File of 0 bytes: Chromium and WebKit read it as empty, a city of
    // nothing, as the native program takes an empty file; Firefox refuses to read it, so it is
    // not opened.
    test('a /proc file: an empty city where the browser reads nothing, else not opened', async () => {
      const page = await openPage();
      await pick(page, '/proc/self/status');
      await page.waitForFunction(shown);
      if (name === 'Firefox') {
        assert.equal(await consoleText(page), nativeOnFolder('status'));
        assert.match(await statusText(page), /^Stopped: .*cannot be read as a file/);
      } else {
        await page.keyboard.press('y');
        await waitForEnd(page);
        assert.equal(await consoleText(page), native('status', Buffer.alloc(0), [], 'y').output);
        assert.match(await statusText(page), /^Stopped: no place for the money was found in status/);
      }
      assert.deepEqual(await downloads(page), []);
      await finish(page);
    });

    // Firefox's read of a FIFO never answers: the page's bound on a read at the pick (half a
    // minute, here shortened) ends the run as a file that cannot be opened.
    test('a FIFO whose read never answers: "Error opening file." once the bound is over',
         { skip: name !== 'Firefox' && `${name} reads a FIFO as empty or not at all` }, async () => {
      const fifo = path.join(work, 'PIPE.SC2');
      spawnSync('mkfifo', [fifo]);
      const page = await openPage();
      await page.evaluate(() => { window.fundpokeReadBound = 500; });
      await pick(page, fifo);
      try {
        await page.waitForFunction(() => /^(Done|Stopped)/.test(document.getElementById('status').textContent),
                                   { timeout: 10_000 });
        assert.equal(await consoleText(page), nativeOnFolder('PIPE.SC2'));
        assert.match(await statusText(page), /^Stopped: .*cannot be read as a file/);
      } finally {
        // The browser's read, still waiting for a writer, is let go.
        try {
          fs.closeSync(fs.openSync(fifo, fs.constants.O_WRONLY | fs.constants.O_NONBLOCK));
        } catch {
          // no read waits
        }
      }
      await finish(page);
    });

    // Leaving the page while it writes in place asks first; a page left anyway stops the write,
    // and the browser's file beside the city goes with it. The stand-in's close never ends, as a
    // write of gigabytes takes long. At a phone's size the status is in view meanwhile.
    needs('inPlace')('in place, leaving while the page writes: it asks first, and a page left leaves nothing beside the city', async () => {
      const page = await emptyServedPage();
      await page.setViewport({ width: 390, height: 844 });
      await page.evaluate(async (bytes) => {
        const handle = await (await navigator.storage.getDirectory()).getFileHandle('CITY.SC2', { create: true });
        const out = await handle.createWritable();
        await out.write(new Uint8Array(bytes));
        await out.close();
        const real = handle.createWritable.bind(handle);
        handle.createWritable = async (...a) => {
          const writable = await real(...a);
          writable.close = () => new Promise(() => { window.fundpokeClosing = true; });
          return writable;
        };
        window.showOpenFilePicker = async () => [handle];
      }, Array.from(exampleCity));
      await page.click('#in-place');
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await page.waitForFunction(() => window.fundpokeClosing);
      assert.match(await statusText(page), /^Writing CITY\.SC2: keep this page open until it says the city is done\./);
      // On a phone the status and its bar are in view while the page writes.
      assert.deepEqual(await outOfView(page, ['#status', '#status progress']), []);
      const dialogs = [];
      page.on('dialog', (dialog) => {
        dialogs.push(dialog.type());
        return dialogs.length === 1 ? dialog.dismiss() : dialog.accept();
      });
      // Closing the tab asks; staying keeps the page and its write.
      await page.close({ runBeforeUnload: true });
      await page.waitForFunction(() => true);
      await pause(300);
      assert.deepEqual([dialogs, page.isClosed()], [['beforeunload'], false]);
      await page.screenshot({ path: path.join(artifacts, `fundpoke-writing-${name}.png`) });
      // Leaving for another page, as Back does, asks again; then the write stops.
      await page.goto('about:blank');
      assert.deepEqual(dialogs, ['beforeunload', 'beforeunload']);
      const later = await openPage(await servedUrl());
      const left = await later.evaluate(async () => {
        const root = await navigator.storage.getDirectory();
        const names = [];
        for await (const entry of root.keys()) {
          names.push(entry);
        }
        const city = await (await root.getFileHandle('CITY.SC2')).getFile();
        return { names, bytes: Array.from(new Uint8Array(await city.arrayBuffer())) };
      });
      assert.deepEqual(left.names, ['CITY.SC2'], 'nothing the browser wrote into is left beside the city');
      assert.deepEqual(Buffer.from(left.bytes), exampleCity);
      await page.close();
      await finish(later);
    });

    // A key pressed while the page's main thread is busy (a slow disk or device) comes after the
    // warning is written, with the time it was pressed: it answers nothing. Firefox's driver gives
    // a key the time the page handles it, so that no test there presses one earlier.
    test('a key pressed while the page is busy before the warning does not answer it',
         { skip: name === 'Firefox' && "Firefox's driver stamps a key with the time the page takes it" }, async () => {
      const page = await openPage();
      await holdReads(page, 'Blob');
      await page.evaluate(() => {
        const real = TextDecoder.prototype.decode;
        TextDecoder.prototype.decode = function decode(...a) {
          const text = real.apply(this, a);
          if (text.includes('(Y/N)')) {
            for (const end = performance.now() + 2000; performance.now() < end;);
          }
          return text;
        };
      });
      await pick(page, cityFile('BUSY.SC2'));
      await page.waitForFunction(() => document.getElementById('open-city').textContent.includes('BUSY'));
      await letRead(page);
      await pause(500);
      await page.keyboard.press('y');
      await waitForPrompt(page);
      await pause(300);
      assert.match(await statusText(page), /waits for your answer/);
      await page.keyboard.press('n');
      await waitForEnd(page);
      assert.equal(await consoleText(page), native('BUSY.SC2', exampleCity, [], 'n').output);
      await finish(page);
    });

    // At a phone's size a second run scrolls Y back under a pointer held down on it while it was
    // disabled: the release alone is no click that answers. A whole click after the warning is.
    test('a press begun on the disabled Y before the warning and let go after it does not answer', async () => {
      const page = await openPage();
      await page.setViewport({ width: 390, height: 844 });
      await pick(page, cityFile('FIRST.SC2'));
      await waitForPrompt(page);
      await page.keyboard.press('n');
      await waitForEnd(page);
      const centre = () => page.$eval('#yes', (b) => {
        const r = b.getBoundingClientRect();
        return [r.x + r.width / 2, r.y + r.height / 2];
      });
      await page.mouse.move(...(await centre()));
      await page.mouse.down();
      await pick(page, cityFile('SECOND.SC2'));
      await waitForPrompt(page);
      await page.mouse.move(...(await centre()));
      await page.mouse.up();
      await pause(300);
      assert.match(await statusText(page), /waits for your answer/);
      await page.click('#yes');
      await waitForEnd(page);
      assert.equal(await consoleText(page), native('SECOND.SC2', exampleCity, [], 'y').output);
      await finish(page);
    });

    // An empty file: its read ends at once, with no bytes, and the program finds no place in it.
    test('an empty city: no place for the money, as the native program says', async () => {
      const page = await openPage();
      await pick(page, cityFile('EMPTY.SC2', Buffer.alloc(0)));
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      assert.equal(await consoleText(page), native('EMPTY.SC2', Buffer.alloc(0), [], 'y').output);
      assert.match(await statusText(page), /^Stopped: no place for the money was found in EMPTY\.SC2/);
      await finish(page);
    });

    // The copy kept of a city is held against the ends read at the pick: a city saved again
    // between the two, with its size and time kept (to the second, as a copy that keeps times
    // leaves them), is refused, where the browser would read it without a word.
    test('a city saved again between the pick and the copy kept, its size and time kept: "Error opening file."', async () => {
      const page = await openPage();
      const file = cityFile('KEPT.SC2', longCity);
      const time = Math.floor(Date.now() / 1000) - 3600;
      fs.utimesSync(file, time, time);
      await holdReads(page, 'kept');
      await pick(page, file);
      await waitForPrompt(page);
      const atPrompt = await consoleText(page);
      fs.writeFileSync(file, Buffer.from(longCity).fill(0x0e, 100, 101));
      fs.utimesSync(file, time, time);
      await letRead(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      assert.equal(await consoleText(page), `${atPrompt}\nError opening file.\n`);
      assert.match(await statusText(page), /Pick the city again\.$/);
      assert.deepEqual(await downloads(page), []);
      await finish(page);
    });

    // In place the browser hands over the city as it is now, with its size and time: a city over
    // 64 MiB saved again at the prompt alike at both ends is known by those.
    const bigInPlace = [
      { what: 'grown by zeros', grow: true },
      { what: 'saved again in its middle, as long', grow: false },
    ];
    for (const c of bigInPlace) {
      needs('inPlace')(`in place, a city over 64 MiB ${c.what} at the prompt, its ends alike: "Error opening file."`, async () => {
        const page = await emptyServedPage();
        await page.evaluate(async (bytes, size) => {
          const handle = await (await navigator.storage.getDirectory()).getFileHandle('CITY.SC2', { create: true });
          const out = await handle.createWritable();
          await out.write(new Uint8Array(bytes));
          await out.truncate(size);
          await out.close();
          window.fundpokeHandle = handle;
          window.showOpenFilePicker = async () => [handle];
        }, Array.from(exampleCity), 65 * mib);
        await page.click('#in-place');
        await waitForPrompt(page);
        const atPrompt = await consoleText(page);
        await pause(50);
        await page.evaluate(async (grow, size) => {
          const out = await window.fundpokeHandle.createWritable({ keepExistingData: true });
          await (grow ? out.truncate(size + 4096) : out.write({ type: 'write', position: size / 2, data: new Uint8Array(16).fill(0x55) }));
          await out.close();
        }, c.grow, 65 * mib);
        await page.keyboard.press('y');
        await waitForEnd(page);
        assert.equal(await consoleText(page), `${atPrompt}\nError opening file.\n`);
        const head = await page.evaluate(async () =>
          Array.from(new Uint8Array(await (await window.fundpokeHandle.getFile()).slice(0, 4096).arrayBuffer())));
        assert.deepEqual(Buffer.from(head).subarray(0, exampleCity.length), exampleCity, 'the city is not patched');
        await finish(page);
      });
    }

    // The first screen on a small phone: what the page does, and each way to pick or drop a city,
    // with the switches folded away in plain words; the file control says nothing of its own.
    for (const scheme of ['light', 'dark']) {
      test(`the first screen at 320x568, ${scheme}: what the page does and the ways to pick a city`, async () => {
        const page = await openPage(pageUrl, { scheme });
        await page.setViewport({ width: 320, height: 568 });
        // Edit in place is drawn only where the browser can write a picked file.
        const [both, drawnInPlace] = await page.evaluate(() =>
          [!!window.showOpenFilePicker, ['in-place-row', 'either'].map((id) => document.getElementById(id).getClientRects().length > 0)]);
        assert.deepEqual(drawnInPlace, [both, both], 'Edit in place and the choice are drawn where the browser offers it');
        const ways = ['main > p', '#options summary', '#copy', '#copy + .hint', ...(both ? ['#either', '#in-place', '#in-place + .hint'] : [])];
        await page.screenshot({ path: path.join(artifacts, `fundpoke-320x568-${scheme}-first-${name}.png`) });
        assert.deepEqual(await outOfView(page, ways), []);
        const seen = await page.evaluate(() => ({
          open: document.getElementById('options').open,
          input: document.querySelector('input[type=file]').getClientRects().length,
          hint: document.querySelector('#copy + .hint').textContent,
          switches: [...document.querySelectorAll('#switches label')].map((l) => l.textContent.trim()),
        }));
        assert.deepEqual([seen.open, seen.input], [false, 0]);
        assert.match(seen.hint, /drop the file/);
        assert.deepEqual(seen.switches.map((t) => t.match(/^(.*) \((-.)\)/).slice(1)),
                         [['Patch even a city with over $16 million or less than $0', '-s'], ['Keep the date', '-d'], ['Keep the money', '-m']]);
        await tick(page, '-d');
        await tick(page, '-m');
        assert.equal(await page.$eval('#options summary', (s) => s.textContent), 'Options: -d -m');
        await page.screenshot({ path: path.join(artifacts, `fundpoke-320x568-${scheme}-options-${name}.png`) });
        await finish(page);
      });
    }

    needs('cdp')('"Patch a copy" opens the file chooser, and the city chosen runs', async () => {
      const page = await openPage();
      const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#copy')]);
      await chooser.accept([cityFile('CHOSEN.SC2')]);
      await waitForPrompt(page);
      await page.keyboard.press('n');
      await waitForEnd(page);
      assert.equal(await consoleText(page), native('CHOSEN.SC2', exampleCity, [], 'n').output);
      await finish(page);
    });

    // Y and N look enabled only while the program waits; the focus on each is a solid ring of at
    // least 2 px, 3:1 against the page, light and dark.
    for (const scheme of ['light', 'dark']) {
      test(`Y and N look enabled only while the program waits, and the focus on them is plain, ${scheme}`, async () => {
        const page = await openPage(pageUrl, { scheme });
        const look = () => page.evaluate(() => {
          const rgb = (c) => c.match(/[\d.]+/g).slice(0, 3).map(Number);
          const luminance = (c) => {
            const [r, g, b] = rgb(c).map((v) => v / 255).map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
            return 0.2126 * r + 0.7152 * g + 0.0722 * b;
          };
          const contrast = (a, b) => {
            const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
            return (x + 0.05) / (y + 0.05);
          };
          const page = getComputedStyle(document.body).backgroundColor;
          const focused = document.activeElement;
          const style = getComputedStyle(document.getElementById('yes'));
          const ring = getComputedStyle(focused);
          // A window that the system has not made active (WebKit's on Xvfb, with no window
          // manager) draws no focus at all.
          return { text: contrast(style.color, page) >= 4.5, border: style.borderTopStyle, focused: focused.id,
                   ring: document.hasFocus()
                     ? [ring.outlineStyle, parseFloat(ring.outlineWidth) >= 2, contrast(ring.outlineColor, page) >= 3]
                     : 'an inactive window' };
        });
        assert.deepEqual((({ text, border }) => ({ text, border }))(await look()), { text: false, border: 'dashed' }, 'before a pick');
        await pick(page, cityFile('LOOK.SC2'));
        await waitForPrompt(page);
        await page.keyboard.press('Tab');
        const waiting = await look();
        const ring = name === 'WebKit' && waiting.ring === 'an inactive window' ? waiting.ring : ['solid', true, true];
        assert.deepEqual(waiting, { text: true, border: 'solid', focused: 'yes', ring });
        await page.screenshot({ path: path.join(artifacts, `fundpoke-focus-${scheme}-${name}.png`) });
        await page.keyboard.press('Tab');
        await page.keyboard.press('Enter');
        await waitForEnd(page);
        assert.deepEqual((({ text, border }) => ({ text, border }))(await look()), { text: false, border: 'dashed' }, 'after the outcome');
        await finish(page);
      });
    }

    // Done and Stopped differ at a glance by a mark and a colour.
    const marks = [
      { what: 'Done', keys: ['y'], bytes: exampleCity, mark: '\u2713', colour: '--ok' },
      { what: 'Stopped', keys: ['n'], bytes: exampleCity, mark: '\u2715', colour: '--bad' },
      { what: 'Stopped (no place found)', keys: ['y'], bytes: Buffer.from('no city'), mark: '\u2715', colour: '--bad' },
    ];
    for (const m of marks) {
      test(`the outcome ${m.what} is marked with ${m.mark} and its own colour`, async () => {
        const page = await openPage();
        await pick(page, cityFile('MARK.SC2', m.bytes));
        await waitForPrompt(page);
        await press(page, m.keys);
        await waitForEnd(page);
        const got = await page.evaluate((colour) => {
          const outcome = document.getElementById('outcome');
          const probe = document.createElement('i');
          probe.style.color = `var(${colour})`;
          document.body.append(probe);
          const wanted = getComputedStyle(probe).color;
          probe.remove();
          const mark = getComputedStyle(outcome, '::before');
          return { mark: mark.content.match(/"(.)"/)?.[1], colour: [mark.color, getComputedStyle(outcome).borderLeftColor].every((c) => c === wanted) };
        }, m.colour);
        assert.deepEqual(got, { mark: m.mark, colour: true });
        await page.screenshot({ path: path.join(artifacts, `fundpoke-mark-${m.what.split(' ')[0]}-${m.keys[0]}-${m.bytes.length}-${name}.png`) });
        await finish(page);
      });
    }

    // What a screen reader finds: the console's text once, its spaced warning as one word.
    needs('cdp')('the accessibility tree holds the console once, and the warning as one word', async () => {
      const page = await openPage();
      await pick(page, cityFile('HEARD.SC2'));
      await waitForPrompt(page);
      // The text a screen reader reads: each piece of text that the tree does not leave out.
      const { nodes } = await (await page.createCDPSession()).send('Accessibility.getFullAXTree');
      const all = nodes.filter((n) => !n.ignored && n.role?.value === 'StaticText').map((n) => n.name?.value).join('\n');
      assert.equal(all.split('Do you have a backup and wish to continue?').length - 1, 1, all);
      assert.equal(all.split('WARNING!!!').length - 1, 1, all);
      assert.doesNotMatch(all, /W A R N/);
      await page.keyboard.press('n');
      await waitForEnd(page);
      await finish(page);
    });

    // At 320 px a flag and its value, and the warning's word and its marks, stay on one line; a
    // long name shows once in the outcome, cut in the middle, and whole in the console.
    test('at 320 px: no flag split from its value, the warning whole, a long name cut in the middle in the outcome', async () => {
      const page = await openPage();
      await page.setViewport({ width: 320, height: 568 });
      const city = 'NewTownshipOfSouthWestonBackupCopy20261223.sc2';
      await pick(page, cityFile(city));
      await waitForPrompt(page);
      const chars = await drawn(page, 'console');
      const text = chars.map((c) => c.c).join('');
      const split = [];
      for (const m of text.matchAll(/\w+Flag: \d|W A R N I N G ! ! !/g)) {
        const tops = new Set(chars.slice(m.index, m.index + m[0].length).filter((c) => c.at).map((c) => c.at.top));
        if (tops.size !== 1) {
          split.push(m[0]);
        }
      }
      assert.deepEqual(split, []);
      await page.keyboard.press('y');
      await waitForEnd(page);
      const status = await statusText(page);
      assert.ok(status.includes(`${city.slice(0, 15)}\u2026${city.slice(-16)}`) && !status.includes(city), status);
      assert.ok((await consoleText(page)).includes(`File: ${city}   `));
      await page.screenshot({ path: path.join(artifacts, `fundpoke-320-long-name-${name}.png`) });
      await finish(page);
    });

    test('two files dropped: the page says it took the first', async () => {
      const page = await openPage();
      await page.evaluate((bytes) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(bytes)], 'ONE.SC2'));
        transfer.items.add(new File([new Uint8Array(bytes)], 'TWO.SC2'));
        document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
      }, Array.from(exampleCity));
      await waitForPrompt(page);
      assert.match(await page.$eval('#open-city', (p) => p.textContent), /^City open: ONE\.SC2 \(the first of the 2 files dropped/);
      assert.match(await consoleText(page), /File: ONE\.SC2 /);
      await page.keyboard.press('n');
      await waitForEnd(page);
      await finish(page);
    });

    // With reduced motion the bell is a steady mark on the console's frame, not a flash.
    needs('cdp')('the bell honours reduced motion', async () => {
      const page = await openPage();
      await page.emulateMediaFeatures([{ name: 'prefers-reduced-motion', value: 'reduce' }]);
      await pick(page, cityFile('NOTES.TXT', Buffer.from('no city')));
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      assert.deepEqual(await page.$eval('pre', (pre) => [pre.classList.contains('ringing'), pre.getAnimations().length]), [true, 0]);
      await finish(page);
    });

    // Printed, the page is the console and the outcome.
    needs('cdp')('printing shows the console and the outcome only', async () => {
      const page = await openPage();
      await pick(page, cityFile('PRINTED.SC2'));
      await waitForPrompt(page);
      await page.keyboard.press('y');
      await waitForEnd(page);
      await page.emulateMediaType('print');
      const shown = await page.evaluate(() =>
        ['h1', 'main > p', '#options', '#copy', '#run-heading', '#console', '#yes', '#status', '#result']
          .filter((s) => document.querySelector(s).getClientRects().length > 0));
      assert.deepEqual(shown, ['#console', '#status']);
      await finish(page);
    });

    needs('requests')('the page asks for nothing beyond itself', () => {
      const elsewhere = requests.filter((url) => !pageUrls.has(url) && !url.startsWith('blob:'));
      assert.deepEqual(elsewhere, []);
    });
  });
}
