// The timings of bench/web/run.sh: node web_bench.mjs DIST WORK SECONDS
// Each figure of the page stands beside a plain canvas page's
// (plain_canvas.html, served beside the page), measured in the same run.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { launchChromium } from '../../tests/web/cdp.mjs';

const [dist, work, seconds] = process.argv.slice(2);
const PLAIN = path.join(path.dirname(new URL(import.meta.url).pathname), 'plain_canvas.html');
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const rel = new URL(req.url, 'http://x').pathname.replace(/^\/+/, '') || 'index.html';
  const file = rel === 'plain_canvas.html' ? PLAIN : path.join(dist, rel);
  if ((file !== PLAIN && !file.startsWith(dist + path.sep)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) { res.writeHead(404); res.end(); return; }
  // As the static server of web/build.sh's note answers: the length, and
  // the time of change, so that a warm load asks again and gets 304.
  const st = fs.statSync(file);
  const changed = new Date(Math.floor(st.mtimeMs / 1000) * 1000);
  const since = Date.parse(req.headers['if-modified-since'] || '');
  if (since >= changed.getTime()) { res.writeHead(304); res.end(); return; }
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
                       'Content-Length': st.size, 'Last-Modified': changed.toUTCString() });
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
  const share = 100 * (t1 - t0) / hz / ((w1 - w0) / 1000);
  console.log(label + ': ' + share.toFixed(2) + '% of a core (all Chromium processes, ' + (t1 - t0) + ' ticks in ' + ((w1 - w0) / 1000).toFixed(1) + ' s)');
  return share;
}

try {
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1400, height: 800, deviceScaleFactor: 1, mobile: false });
  console.log('load average at the start: ' + fs.readFileSync('/proc/loadavg', 'utf8').trim());
  // Page load to first screen, the page and the plain canvas page in
  // turn: the first load of each with an empty cache, then warm ones.
  const LOADS = 11;
  const loads = { kalmor: [], plain: [] };
  const textInPlace = [];   // the page's: when the sample's text was in the viewer's files
  const firstScreen = { kalmor: 'kalmorPage', plain: 'plainPage' };
  for (let i = 0; i < LOADS; i++)
    for (const which of ['kalmor', 'plain']) {
      const object = firstScreen[which];
      await page.send('Page.navigate', { url: base + (which === 'plain' ? 'plain_canvas.html' : '') + '?' + i });
      await until(`typeof ${object} === 'object' && ${object}.firstScreenMs !== null`);
      loads[which].push(await page.evaluate(object + '.firstScreenMs'));
      if (which === 'kalmor') {
        await until("kalmorPage.textInPlaceMs !== null || kalmorPage.phase === 'failed'");
        textInPlace.push(await page.evaluate('kalmorPage.textInPlaceMs'));
      }
    }
  const warm = { kalmor: median(loads.kalmor.slice(1)), plain: median(loads.plain.slice(1)) };
  console.log('page load to first screen, median of ' + (LOADS - 1) + ' warm loads: ' + warm.kalmor.toFixed(1) + ' ms (' +
              Math.min(...loads.kalmor.slice(1)).toFixed(1) + '-' + Math.max(...loads.kalmor.slice(1)).toFixed(1) +
              '), a plain canvas page ' + warm.plain.toFixed(1) + ' ms (' + Math.min(...loads.plain.slice(1)).toFixed(1) +
              '-' + Math.max(...loads.plain.slice(1)).toFixed(1) + '): ' + (warm.kalmor / warm.plain).toFixed(2) + 'x');
  console.log('  with an empty cache: ' + loads.kalmor[0].toFixed(1) + ' ms, the plain canvas page ' + loads.plain[0].toFixed(1) +
              ' ms: ' + (loads.kalmor[0] / loads.plain[0]).toFixed(2) + 'x');
  if (textInPlace.every((t) => t !== null))
    console.log("  the sample's text in the viewer's files (behind the first screen): median of the warm loads " +
                median(textInPlace.slice(1)).toFixed(1) + ' ms, with an empty cache ' + textInPlace[0].toFixed(1) + ' ms');

  // A user's own kalmor.txt, indexed in the page by kalmidx's code: the
  // sample four times over.
  {
    await page.send('Page.navigate', { url: base + '?own' });
    await until("typeof kalmorPage === 'object' && kalmorPage.firstScreenMs !== null");
    const sampleIndex = await page.evaluate('kalmorPage.lastIndex || null');
    if (sampleIndex) console.log('  (the sample was indexed in the page on load: ' + sampleIndex.runMs.toFixed(1) + ' ms)');
    const own = path.join(work, 'upload', 'kalmor.txt');
    fs.mkdirSync(path.dirname(own));
    const sample = fs.readFileSync(path.join(dist, 'kalmor', 'kalmor.txt'));
    fs.writeFileSync(own, Buffer.concat([sample, sample, sample, sample]));
    await page.send('DOM.enable');
    const runs = await page.evaluate('kalmorPage.runs');
    const input = await page.send('Runtime.evaluate', { expression: "document.getElementById('open-file')" });
    await page.send('DOM.setFileInputFiles', { files: [own], objectId: input.result.objectId });
    await until(`kalmorPage.runs > ${runs} && kalmorPage.phase === 'running'`);
    const x = await page.evaluate('kalmorPage.lastIndex');
    console.log('a kalmor.txt of ' + (x.bytes / 1e6).toFixed(1) + ' MB opened in the page: kalmidx\'s run ' + x.runMs.toFixed(1) + ' ms (' +
                (x.bytes / 1e6 / (x.runMs / 1000)).toFixed(0) + ' MB/s), ' + x.totalMs.toFixed(1) + ' ms with its module and files');
    await page.send('Page.navigate', { url: base + '?idle' });
    await until("typeof kalmorPage === 'object' && kalmorPage.firstScreenMs !== null");
  }

  const idle = await cpuShare('idle tab, the viewer waiting for a key');

  // A look-up as the user sees it: Enter pressed to its frame drawn.
  const words = ['apple', 'book', 'water', 'zebra', 'house', 'music', 'light', 'green', 'river', 'stone',
                 'paper', 'night', 'bread', 'cloud', 'dance', 'earth', 'fruit', 'glass', 'heart', 'money'];
  const times = await page.evaluate(`(async () => {
    const typing = document.getElementById('typing');   // the element that takes the viewer's keys
    const key = (code) => typing.dispatchEvent(new KeyboardEvent('keydown', { code, bubbles: true, cancelable: true }));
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

  await page.send('Page.navigate', { url: base + 'plain_canvas.html?redraw' });
  const redrawn = await cpuShare('for comparison, a plain canvas page redrawn once a second');
  console.log('  the idle tab against it: ' + (idle / redrawn).toFixed(2) + 'x');
  await page.send('Page.navigate', { url: 'about:blank' });
  await cpuShare('and an about:blank tab');
  console.log('load average at the end: ' + fs.readFileSync('/proc/loadavg', 'utf8').trim());
} finally {
  await browser.close();
  server.close();
}
