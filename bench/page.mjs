// What the web page costs in headless Chromium, each a median over BENCH_PAGE_ROUNDS runs (20 by
// default): from navigation to the page being ready, from a picked city to the prompt, and from
// the key to the outcome. Times are taken inside the page, so the driver's own delays stay out.
//   node bench/page.mjs PAGE CITY CHROMIUM
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';

const [pagePath, cityPath, chromium] = process.argv.slice(2);
const here = path.dirname(new URL(import.meta.url).pathname);
const require = createRequire(path.join(here, '../tests/web/package.json'));
const { default: puppeteer } = await import(pathToFileURL(require.resolve('puppeteer-core')).href);

// In the page, before its script: when things happen, by the page's own clock.
function stamp() {
  window.stamps = {};
  const at = (name) => (window.stamps[name] ??= performance.now());
  document.addEventListener('change', () => at('picked'), true);
  document.addEventListener('keydown', () => at('key'), true);
  new MutationObserver(() => {
    const status = document.getElementById('status')?.textContent ?? '';
    const shown = document.querySelector('pre')?.textContent ?? '';
    if (status !== '') at('ready');
    if (shown.endsWith('(Y/N) ')) at('prompt');
    if (status.startsWith('Done')) at('done');
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'fundpoke-page-bench-'));
const city = path.join(work, 'CITY.SC2');
fs.copyFileSync(cityPath, city);
const browser = await puppeteer.launch({
  browser: 'chrome', executablePath: chromium, headless: true,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync',
         ...(process.getuid?.() === 0 ? ['--no-sandbox'] : [])],
});
const rounds = Number(process.env.BENCH_PAGE_ROUNDS ?? 20);
const ready = [], toPrompt = [], toOutcome = [];
for (let i = 0; i < rounds; i++) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(stamp);
  // The download is caught: only the page's own work is measured.
  await page.evaluateOnNewDocument(() => { HTMLAnchorElement.prototype.click = () => {}; });
  await page.goto(pathToFileURL(pagePath).href);
  await page.waitForFunction(() => window.stamps.ready !== undefined);
  await (await page.$('input[type=file]')).uploadFile(city);
  await page.waitForFunction(() => window.stamps.prompt !== undefined);
  await page.keyboard.press('y');
  await page.waitForFunction(() => window.stamps.done !== undefined);
  const s = await page.evaluate(() => window.stamps);
  ready.push(s.ready);
  toPrompt.push(s.prompt - s.picked);
  toOutcome.push(s.done - s.key);
  await page.close();
}
await browser.close();
fs.rmSync(work, { recursive: true, force: true });
console.log(`- the page in headless Chromium, medians of ${rounds}: ready ${median(ready).toFixed(1)} ms after ` +
            `navigation, prompt ${median(toPrompt).toFixed(1)} ms after the pick, outcome ` +
            `${median(toOutcome).toFixed(1)} ms after the key`);
