// Writes docs/web-page.png: the browser page in headless Chromium, the
// viewer on the sample dictionary after a look-up of 사전 in Hangul mode.
//
//     bash web/build.sh && node tools/web_screenshot.mjs [DIST] [OUT.png]
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from '../tests/web/cdp.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const dist = path.resolve(process.argv[2] || path.join(root, 'web', 'dist'));
const out = path.resolve(process.argv[3] || path.join(root, 'docs', 'web-page.png'));
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm' };

const server = http.createServer((req, res) => {
  const file = path.join(dist, new URL(req.url, 'http://x').pathname.replace(/^\/+/, '') || 'index.html');
  if (!file.startsWith(dist + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) { res.writeHead(404); res.end(); return; }
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kalmor-shot-'));
const browser = await launchChromium('chromium', profile);
try {
  const page = await browser.openPage();
  await page.send('Emulation.setDeviceMetricsOverride', { width: 1400, height: 760, deviceScaleFactor: 1, mobile: false });
  await page.send('Page.navigate', { url: 'http://127.0.0.1:' + server.address().port + '/' });
  const wait = async (expression) => {
    for (let end = Date.now() + 20000; Date.now() < end; await new Promise((r) => setTimeout(r, 50)))
      if (await page.evaluate(expression)) return;
    throw new Error('the page did not get to: ' + expression);
  };
  await wait("typeof kalmorPage === 'object' && kalmorPage.phase === 'running' && kalmorPage.frames > 0");
  await page.evaluate("document.getElementById('screen').focus()");
  for (const [code, vk] of [['F2', 113], ['KeyT', 84], ['KeyK', 75], ['KeyW', 87], ['KeyJ', 74], ['KeyS', 83], ['Enter', 13]]) {
    await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', code, key: code, windowsVirtualKeyCode: vk });
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key: code, windowsVirtualKeyCode: vk });
  }
  // The status line shows Hangul mode once its clock is next redrawn.
  const frames = await page.evaluate('kalmorPage.frames');
  await wait('kalmorPage.frames > ' + (frames + 1));
  const shot = await page.send('Page.captureScreenshot', { format: 'png' });
  fs.writeFileSync(out, Buffer.from(shot.data, 'base64'));
  console.log(out + ' written');
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
