// The timings of bench/web/run.sh: node web_bench.mjs DIST WORK SECONDS
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { launchChromium } from '../../tests/web/cdp.mjs';

const [dist, work, seconds] = process.argv.slice(2);
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const rel = new URL(req.url, 'http://x').pathname.replace(/^\/+/, '') || 'index.html';
  const file = path.join(dist, rel);
  if (!file.startsWith(dist + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const base = 'http://127.0.0.1:' + server.address().port + '/';
const profile = path.join(work, 'profile');
fs.mkdirSync(profile);
const browser = await launchChromium('chromium', profile);
const page = await browser.openPage();
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(expression, ms = 30000) {
  for (const end = Date.now() + ms; Date.now() < end; await pause(20))
    if (await page.evaluate(expression)) return;
  throw new Error('timed out: ' + expression);
}

// CPU ticks of Chromium and every process under it.
function treeTicks(root) {
  const procs = fs.readdirSync('/proc').filter((d) => /^\d+$/.test(d)).map((pid) => {
    try {
      const f = fs.readFileSync('/proc/' + pid + '/stat', 'utf8').slice(fs.readFileSync('/proc/' + pid + '/stat', 'utf8').lastIndexOf(')') + 2).split(' ');
      return { pid: +pid, ppid: +f[1], ticks: +f[11] + +f[12] };
    } catch { return null; }
  }).filter(Boolean);
  const inTree = new Set([root]);
  for (let grew = true; grew;) {
    grew = false;
    for (const p of procs) if (!inTree.has(p.pid) && inTree.has(p.ppid)) { inTree.add(p.pid); grew = true; }
  }
  return procs.filter((p) => inTree.has(p.pid)).reduce((s, p) => s + p.ticks, 0);
}
async function cpuShare(label) {
  await pause(2000);
  const t0 = treeTicks(browser.pid), w0 = Date.now();
  await pause(seconds * 1000);
  const t1 = treeTicks(browser.pid), w1 = Date.now();
  const hz = 100;   // USER_HZ on Linux
  console.log(label + ': ' + (100 * (t1 - t0) / hz / ((w1 - w0) / 1000)).toFixed(2) + '% of a core (all Chromium processes, ' + (t1 - t0) + ' ticks in ' + ((w1 - w0) / 1000).toFixed(1) + ' s)');
}

try {
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1400, height: 800, deviceScaleFactor: 1, mobile: false });
  // Page load to first screen: the first load with an empty cache, then warm ones.
  const loads = [];
  for (let i = 0; i < 6; i++) {
    await page.send('Page.navigate', { url: base + '?' + i });
    await until("typeof kalmorPage === 'object' && kalmorPage.firstScreenMs !== null");
    loads.push(await page.evaluate('kalmorPage.firstScreenMs'));
  }
  console.log('page load to first screen: ' + loads[0].toFixed(0) + ' ms with an empty cache; median of ' +
              (loads.length - 1) + ' more loads ' + median(loads.slice(1)).toFixed(0) + ' ms');

  await cpuShare('idle tab, the viewer waiting for a key');

  // A look-up as the user sees it: Enter pressed to its frame drawn.
  const words = ['apple', 'book', 'water', 'zebra', 'house', 'music', 'light', 'green', 'river', 'stone',
                 'paper', 'night', 'bread', 'cloud', 'dance', 'earth', 'fruit', 'glass', 'heart', 'money'];
  const times = await page.evaluate(`(async () => {
    const canvas = document.getElementById('screen');
    const key = (code) => canvas.dispatchEvent(new KeyboardEvent('keydown', { code, bubbles: true, cancelable: true }));
    const settle = () => new Promise((r) => setTimeout(r, 100));
    // The time from the key's event to the frame that shows what it did.
    const timed = async (code) => {
      const frames = kalmorPage.frames, t0 = performance.now();
      key(code);
      while (kalmorPage.frames === frames) await new Promise((r) => setTimeout(r, 0));
      return kalmorPage.lastFrameMs - t0;
    };
    const lookups = [], letters = [];
    for (const w of ${JSON.stringify(words)}) {
      for (const c of w.slice(0, -1)) key('Key' + c.toUpperCase());
      await settle();
      letters.push(await timed('Key' + w.slice(-1).toUpperCase()));
      await settle();
      lookups.push(await timed('Enter'));
      await settle();
    }
    return { lookups, letters };
  })()`);
  console.log('a look-up in the page, Enter to the frame with its entry: median ' + median(times.lookups).toFixed(2) +
              ' ms, slowest ' + Math.max(...times.lookups).toFixed(2) + ' ms (' + times.lookups.length + ' words on the sample)');
  console.log('  beside a letter typed, key to its frame: median ' + median(times.letters).toFixed(2) + ' ms');

  await page.send('Page.navigate', { url: 'about:blank' });
  await cpuShare('for comparison, an about:blank tab');
} finally {
  await browser.close();
  server.close();
}
