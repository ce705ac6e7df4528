// The share of a core the page's main thread spends while the viewer
// waits for a key (the DevTools protocol's TaskDuration over SECONDS):
// the page's own work, without the browser's other processes.
//
//     node page_idle.mjs DIST WORK SECONDS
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
const profile = path.join(work, 'profile');
fs.mkdirSync(profile);
const browser = await launchChromium('chromium', profile);
const pause = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  const page = await browser.openPage();
  await page.send('Performance.enable', {});
  await page.send('Page.navigate', { url: 'http://127.0.0.1:' + server.address().port + '/' });
  for (const end = Date.now() + 30000; ; await pause(50)) {
    if (await page.evaluate("typeof kalmorPage === 'object' && kalmorPage.firstScreenMs !== null")) break;
    if (Date.now() > end) throw new Error('no first screen');
  }
  await pause(3000);
  const metrics = async () =>
    Object.fromEntries((await page.send('Performance.getMetrics', {})).metrics.map((m) => [m.name, m.value]));
  const a = await metrics();
  await pause(seconds * 1000);
  const b = await metrics();
  const wall = b.Timestamp - a.Timestamp;
  console.log('idle page, main thread: ' + (100 * (b.TaskDuration - a.TaskDuration) / wall).toFixed(3) +
              '% of a core over ' + wall.toFixed(1) + ' s');
} finally {
  await browser.close();
  server.close();
}
