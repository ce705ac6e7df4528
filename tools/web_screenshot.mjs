// Writes docs/web-page.png: the browser page in headless Chromium, the
// viewer on the sample dictionary after a look-up of 사전 in Hangul mode;
// with --phone, docs/web-page-phone.png: the top of the page, down to its
// row of keys, on a phone 390 CSS pixels wide (three device pixels each),
// the same look-up made with taps on the row and the phone keyboard's text.
//
//     bash web/build.sh && node tools/web_screenshot.mjs [--phone] [DIST] [OUT.png]
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { launchChromium } from '../tests/web/cdp.mjs';

const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
const args = process.argv.slice(2);
const phone = args[0] === '--phone';
if (phone) args.shift();
const dist = path.resolve(args[0] || path.join(root, 'web', 'dist'));
const out = path.resolve(args[1] || path.join(root, 'docs', phone ? 'web-page-phone.png' : 'web-page.png'));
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
  if (phone) {
    await page.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
    await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  } else {
    await page.send('Emulation.setDeviceMetricsOverride', { width: 1400, height: 760, deviceScaleFactor: 1, mobile: false });
  }
  await page.send('Page.navigate', { url: 'http://127.0.0.1:' + server.address().port + '/' });
  const wait = async (expression) => {
    for (let end = Date.now() + 20000; Date.now() < end; await new Promise((r) => setTimeout(r, 50)))
      if (await page.evaluate(expression)) return;
    throw new Error('the page did not get to: ' + expression);
  };
  await wait("typeof kalmorPage === 'object' && kalmorPage.phase === 'running' && kalmorPage.frames > 0");
  if (phone) {
    const tap = async (id) => {
      const r = await page.evaluate(`(function () {
        const r = document.getElementById('${id}').getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      })()`);
      await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: r.x, y: r.y, id: 1 }] });
      await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    };
    await tap('screen');
    await tap('key-F2');
    await page.send('Input.insertText', { text: '사전' });
    await tap('key-Enter');
  } else {
    await page.evaluate("document.getElementById('typing').focus()");
    for (const [code, vk] of [['F2', 113], ['KeyT', 84], ['KeyK', 75], ['KeyW', 87], ['KeyJ', 74], ['KeyS', 83], ['Enter', 13]]) {
      await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', code, key: code, windowsVirtualKeyCode: vk });
      await page.send('Input.dispatchKeyEvent', { type: 'keyUp', code, key: code, windowsVirtualKeyCode: vk });
    }
  }
  // The status line shows Hangul mode once its clock is next redrawn.
  const frames = await page.evaluate('kalmorPage.frames');
  await wait('kalmorPage.frames > ' + (frames + 1));
  // On a phone, the top of the page down to the row of keys.
  const clip = phone ? await page.evaluate(`(function () {
    const r = document.getElementById('keys').getBoundingClientRect();
    return { x: 0, y: 0, width: document.documentElement.clientWidth, height: Math.ceil(r.bottom + 12), scale: 1 };
  })()`) : undefined;
  const shot = await page.send('Page.captureScreenshot', { format: 'png', ...(clip ? { clip } : {}) });
  fs.writeFileSync(out, Buffer.from(shot.data, 'base64'));
  console.log(out + ' written');
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
