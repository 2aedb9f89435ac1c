// What the web page costs in each engine that the browser tests drive, started as the tests
// start them (tests/web/harness.mjs): for cities of 1 KiB, 1 MiB, 64 MiB and 4 GiB (sparse), the
// medians over BENCH_PAGE_ROUNDS runs (20 by default) of the time from navigation to the page
// being ready (its script has run by DOMContentLoaded), from a picked city to the prompt, and
// from the key (a second after the prompt, as a player reads the warning) to the outcome; beside that, in the same run, the time the engine takes to read
// the city once (the File's arrayBuffer()), and the longest task of the page's main thread from
// the pick to the outcome (Chromium's long tasks; elsewhere the longest gap between messages the
// page posts itself, so that other work of the engine counts too). Times are taken by the page's
// own clock, so the driver's delays stay out.
//   node bench/page.mjs PAGE CITY PROGRAM
// with the engines' programs as the tests take them: FUNDPOKE_CHROMIUM, FUNDPOKE_FIREFOX, and
// FUNDPOKE_WEBKIT_DRIVER with FUNDPOKE_XVFB; an engine without its program is left out, and
// FUNDPOKE_ENGINES names fewer.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [pagePath, cityPath, program] = process.argv.slice(2);
const artifacts = fs.mkdtempSync(path.join(os.tmpdir(), 'fundpoke-page-bench-'));
Object.assign(process.env, {
  FUNDPOKE_PAGE: pagePath, FUNDPOKE_PROGRAM: program, FUNDPOKE_EXAMPLE: cityPath, FUNDPOKE_ARTIFACTS: artifacts,
});
const harness = await import(pathToFileURL(path.join(path.dirname(new URL(import.meta.url).pathname),
                                                     '../tests/web/harness.mjs')).href);
const { browsers, work, launch, closeOrKill, pick, waitForPrompt } = harness;

// In the page, once it is ready: when things happen, by the page's own clock.
function stamp() {
  window.stamps = {};
  const at = (name) => (window.stamps[name] ??= performance.now());
  document.addEventListener('change', (event) => {
    at('picked');
    window.picked = event.target.files[0];
  }, true);
  window.longest = 0;
  if (PerformanceObserver.supportedEntryTypes.includes('longtask')) {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.longest = Math.max(window.longest, e.duration);
    }).observe({ type: 'longtask' });
  } else {
    const channel = new MessageChannel();
    let last = performance.now();
    channel.port1.onmessage = () => {
      const now = performance.now();
      if (window.stamps.picked !== undefined && window.stamps.done === undefined) {
        window.longest = Math.max(window.longest, now - last);
      }
      last = now;
      channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
  }
  document.addEventListener('keydown', () => at('key'), true);
  new MutationObserver(() => {
    if (document.querySelector('pre').textContent.endsWith('(Y/N) ')) at('prompt');
    if (document.getElementById('status').textContent.startsWith('Done')) at('done');
  }).observe(document, { subtree: true, childList: true, characterData: true });
  // The download is not followed: only the page's own work is measured.
  HTMLAnchorElement.prototype.click = () => {};
  return performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd;
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const mib = 1024 * 1024;
const sizes = [['1 KiB', 1024], ['1 MiB', mib], ['64 MiB', 64 * mib], ['4 GiB sparse', 4096 * mib]];
const rounds = Number(process.env.BENCH_PAGE_ROUNDS ?? 20);
const present = browsers.filter((e) => e.name === 'WebKit' || e.options.executablePath);
const rows = [];
try {
  for (const engine of present) {
    const browser = await launch(engine, engine.options);
    try {
      for (const [what, size] of sizes) {
        const city = path.join(work, 'CITY.SC2');
        fs.copyFileSync(cityPath, city);
        fs.truncateSync(city, size);
        const ready = [], toPrompt = [], toOutcome = [], oneRead = [], longest = [];
        for (let i = 0; i < rounds; i++) {
          const page = await browser.newPage();
          await page.goto(pathToFileURL(pagePath).href);
          await page.waitForFunction(() => document.getElementById('status').textContent !== '');
          ready.push(await page.evaluate(stamp));
          await pick(page, city);
          await waitForPrompt(page);
          // The player reads the warning for a second, as the page reads the copy it keeps.
          await new Promise((resolve) => setTimeout(resolve, 1000));
          await page.keyboard.press('y');
          await page.waitForFunction(() => window.stamps.done !== undefined, { timeout: 120_000 });
          const s = await page.evaluate(() => window.stamps);
          toPrompt.push(s.prompt - s.picked);
          toOutcome.push(s.done - s.key);
          longest.push(await page.evaluate(() => window.longest));
          if (size <= 64 * mib) {
            oneRead.push(await page.evaluate(async () => {
              const start = performance.now();
              await window.picked.arrayBuffer();
              return performance.now() - start;
            }));
          }
          await page.close();
        }
        rows.push(`| ${engine.name} | ${what} | ${median(ready).toFixed(1)} ms | ${median(toPrompt).toFixed(1)} ms | ` +
                  `${median(toOutcome).toFixed(1)} ms | ${oneRead.length ? `${median(oneRead).toFixed(1)} ms` : '-'} | ` +
                  `${Math.max(...longest).toFixed(0)} ms |`);
        fs.rmSync(city);
      }
    } finally {
      await closeOrKill(browser);
    }
  }
} finally {
  fs.rmSync(work, { recursive: true, force: true });
  fs.rmSync(artifacts, { recursive: true, force: true });
}
console.log(`\nThe page, medians of ${rounds} runs by the page's own clock:\n`);
console.log('| engine | city | navigation -> ready | pick -> prompt | key -> outcome | one read | longest task (max) |\n' +
            '|---|---|---:|---:|---:|---:|---:|');
console.log(rows.join('\n'));
// The harness's cleanup is done above; the exit leaves out the test runner's empty report.
process.exit(0);
