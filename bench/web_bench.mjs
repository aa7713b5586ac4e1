// The editor's web page, timed in Debian's chromium-headless-shell: from
// loading the page to its first screen, from a key to the canvas showing
// it (median), and the processor time an idle page takes over 30 seconds
// (target: under 0.1 % of a core, as the window).
//
//   node bench/web_bench.mjs PAGE      (PAGE: build-web/hzedit.html)
//
// Figures only: nothing here passes or fails.
import fs from 'node:fs';
import path from 'node:path';
import {createRequire} from 'node:module';

const require = createRequire(new URL('../web/package.json', import.meta.url));
const puppeteer = require('puppeteer-core');

const pageFile = path.resolve(process.argv[2] || 'build-web/hzedit.html');
const keys = 60;
const idleSeconds = 30;
const profile = fs.mkdtempSync('/tmp/hz-web-bench-');

// Records, in the page, when each key went down and when the editor next
// waited with its screen presented.
function watch() {
  window.hzBench = {keyDown: [], waiting: []};
  document.addEventListener('keydown', (e) => window.hzBench.keyDown.push(performance.now()), true);
  new MutationObserver(() => {
    if (document.documentElement.dataset.hzedit === 'waiting') window.hzBench.waiting.push(performance.now());
  }).observe(document, {attributes: true, subtree: true, attributeFilter: ['data-hzedit']});
}

// Processor time of every process of the browser, in seconds.
function browserCpuSeconds(rootPid) {
  const tick = 100;  // USER_HZ
  let total = 0;
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    let stat;
    try { stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8'); } catch (e) { continue; }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const ppidChain = (p) => {
      for (let at = p, hops = 0; at > 1 && hops < 8; ++hops) {
        if (at === rootPid) return true;
        try {
          const s = fs.readFileSync(`/proc/${at}/stat`, 'utf8');
          at = +s.slice(s.lastIndexOf(')') + 2).split(' ')[1];
        } catch (e) { return false; }
      }
      return false;
    };
    if (!ppidChain(+pid)) continue;
    total += (+fields[11] + +fields[12]) / tick;
  }
  return total;
}

const browser = await puppeteer.launch({
  executablePath: process.env.HZ_BROWSER || '/usr/bin/chromium-headless-shell',
  userDataDir: profile,
  args: ['--no-sandbox'],
});
try {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(watch);
  await page.goto('file://' + pageFile);
  await page.waitForFunction(() => document.documentElement.dataset.hzedit === 'waiting');
  const firstScreen = await page.evaluate(() => window.hzBench.waiting[0]);
  console.log(`web page: load to first screen ${firstScreen.toFixed(0)} ms`);

  await page.focus('#typing');
  for (let i = 0; i < keys; ++i) {
    await page.keyboard.press(i % 10 === 9 ? 'Enter' : 'ArrowRight');
    await page.keyboard.type('a');
    await page.waitForFunction(() => document.documentElement.dataset.hzedit === 'waiting');
  }
  const times = await page.evaluate(() => {
    const {keyDown, waiting} = window.hzBench;
    return keyDown.map((t) => waiting.find((w) => w >= t) - t).filter((d) => d >= 0);
  });
  times.sort((a, b) => a - b);
  console.log(`web page: key to canvas, median of ${times.length}: ${times[times.length >> 1].toFixed(2)} ms`);

  const cdp = await page.createCDPSession();
  await cdp.send('Performance.enable');
  const taskTime = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const rootPid = browser.process().pid;
  const pageBefore = await taskTime(), allBefore = browserCpuSeconds(rootPid);
  await new Promise((resolve) => setTimeout(resolve, idleSeconds * 1000));
  const pageAfter = await taskTime(), allAfter = browserCpuSeconds(rootPid);
  const percent = (s) => (100 * s / idleSeconds).toFixed(3);
  console.log(`web page: idle for ${idleSeconds} s: the page's own tasks ${percent(pageAfter - pageBefore)} % of a core, ` +
              `the whole browser ${percent(allAfter - allBefore)} % (target: < 0.1 %)`);
} finally {
  await browser.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
