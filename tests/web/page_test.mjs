// The browser page in headless Chromium: keys typed on the physical keys
// (KeyboardEvent.code values) through the DevTools protocol, text pasted
// and composed by an input method, and after every step the canvas
// compared pixel for pixel with the screen the viewer draws for the same
// keys on a scripted keyboard (frontend_reference_screen); then
// dictionaries opened through the page's file input, a word list and a
// ready kalmor.txt, each replacing the viewer before it for good (its
// clock frames, its screen and its module gone); then the page on a
// phone: its size, taps on the screen and on the row of keys, and text
// from the phone's keyboard.
//
//     node page_test.mjs DIST WORK CHROMIUM REFERENCE KALMIDX KALMPREP FIXTURE_MAKER
//
// DIST is the built page (web/build.sh), WORK an empty folder of this
// test's own.  Exits 0 when every check passed, 1 when one failed.
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { launchChromium } from './cdp.mjs';

const [dist, work, chromium, reference, kalmidx, kalmprep, fixtureMaker] = process.argv.slice(2);
const STEP_DEADLINE_MS = 15000;   // a step's screen must match within this
const POLL_MS = 50;

let failures = 0;
function ok(name) { console.log('ok: ' + name); }
function fail(name, detail) {
  failures++;
  console.log('FAIL: ' + name + (detail ? '\n    ' + String(detail).replace(/\n/g, '\n    ') : ''));
}

class StoppedEarly extends Error {
  constructor(step) { super('stopped after "' + step + '": the later steps start from its screen'); }
}

// ------------------------------------------------------------ the server
const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.txt': 'application/octet-stream', '.md': 'text/plain; charset=utf-8' };

// How the server answers for the sample's text, kalmor/kalmor.txt: at
// once when null, else this function of (res, file) answers.
let textAnswer = null;
const SAMPLE_TEXT = 'kalmor/kalmor.txt';

// The file's bytes; chunked unless headers give the length.
function sendFile(res, file, headers = {}) {
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', ...headers });
  fs.createReadStream(file).pipe(res);
}

// Serves DIST on a free port of the loopback interface.
function serve(root) {
  const server = http.createServer((req, res) => {
    const rel = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '') || 'index.html';
    const file = path.join(root, rel);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404);
      res.end();
      return;
    }
    if (rel === SAMPLE_TEXT && textAnswer) textAnswer(res, file);
    else sendFile(res, file);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ------------------------------------------------------------ keys
// The keys by the names the reference program takes (xdotool's): how
// each is typed in the page, as KeyboardEvent code, key and key code.
const NAMED = {
  Return: ['Enter', 'Enter', 13], Escape: ['Escape', 'Escape', 27], BackSpace: ['Backspace', 'Backspace', 8],
  space: ['Space', ' ', 32], Up: ['ArrowUp', 'ArrowUp', 38], Down: ['ArrowDown', 'ArrowDown', 40],
  Left: ['ArrowLeft', 'ArrowLeft', 37], Right: ['ArrowRight', 'ArrowRight', 39],
  Home: ['Home', 'Home', 36], End: ['End', 'End', 35],
};
for (let i = 1; i <= 10; i++) NAMED['F' + i] = ['F' + i, 'F' + i, 111 + i];
const SHIFT = 8;   // the protocol's modifier bit for Shift

function keyEvent(name) {
  let shifted = false;
  if (name.startsWith('shift+')) { shifted = true; name = name.slice(6); }
  let code, key, vk;
  if (/^[a-z]$/.test(name)) [code, key, vk] = ['Key' + name.toUpperCase(), shifted ? name.toUpperCase() : name, name.toUpperCase().charCodeAt(0)];
  else if (/^[0-9]$/.test(name)) [code, key, vk] = ['Digit' + name, name, name.charCodeAt(0)];
  else if (NAMED[name]) [code, key, vk] = NAMED[name];
  else throw new Error('no key named ' + name);
  return { shifted, code, key, vk };
}

async function typeKeys(page, names) {
  for (const name of names) {
    const k = keyEvent(name);
    const modifiers = k.shifted ? SHIFT : 0;
    if (k.shifted)
      await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', code: 'ShiftLeft', key: 'Shift', windowsVirtualKeyCode: 16, modifiers, location: 1 });
    await page.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', code: k.code, key: k.key, windowsVirtualKeyCode: k.vk, modifiers });
    await page.send('Input.dispatchKeyEvent', { type: 'keyUp', code: k.code, key: k.key, windowsVirtualKeyCode: k.vk, modifiers });
    if (k.shifted)
      await page.send('Input.dispatchKeyEvent', { type: 'keyUp', code: 'ShiftLeft', key: 'Shift', windowsVirtualKeyCode: 16, location: 1 });
  }
}

// Text as a paste brings it: a paste event on the focused field.
async function paste(page, text) {
  await page.evaluate(`(function () {
    const data = new DataTransfer();
    data.setData('text/plain', ${JSON.stringify(text)});
    document.activeElement.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  })()`);
}

// Text as an input method gives it: the composition's steps, then the
// last of them committed.
async function compose(page, steps) {
  for (const text of steps)
    await page.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
  await page.send('Input.insertText', { text: steps[steps.length - 1] });
}

// A tap (touch) at the centre of the element with this id.
async function tap(page, id) {
  const r = await page.evaluate(`(function () {
    const r = document.getElementById(${JSON.stringify(id)}).getBoundingClientRect();
    return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
  })()`);
  const point = { x: r.x, y: r.y, id: 1 };
  await page.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [point] });
  await page.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

// ------------------------------------------------------------ screens
// The screen the viewer shows after the keys, run in folder (its
// dictionary under kalmor/): the raster of a 640x200 P4 image and what
// it printed in text mode.
let pictures = 0;
function referenceScreen(folder, keys) {
  const out = path.join(work, 'reference' + ++pictures + '.pbm');
  const printed = execFileSync(reference, [out, ...keys], { cwd: folder, timeout: 30000 });
  // Keys that end the viewer leave no picture, only what it printed.
  if (!fs.existsSync(out)) return { raster: null, printed };
  const data = fs.readFileSync(out);
  const header = '' + data.subarray(0, 20);
  const m = /^P4\s+640\s+200\s/.exec(header);
  if (!m) throw new Error(out + ' is no 640x200 P4 image');
  return { raster: data.subarray(m[0].length), printed };
}

// Runs in the page: the canvas against the reference raster.  Every
// canvas pixel of a screen pixel must be the LCD's ink (lit) or glass
// colour exactly.  The clock (columns 71-78 of row 11) shows the real
// time and is left out.
const COMPARE_IN_PAGE = `(function (b64) {
  const INK = [0x23, 0x2A, 0x24], GLASS = [0xB3, 0xC0, 0xA2];
  const ref = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const canvas = document.getElementById('screen');
  const scale = canvas.width / 640;
  if (!Number.isInteger(scale) || scale < 1 || canvas.height !== 200 * scale)
    return { same: false, why: 'the canvas is ' + canvas.width + 'x' + canvas.height + ', no whole multiple of 640x200' };
  const px = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let wrong = 0;
  const first = [];
  for (let y = 0; y < 200; y++)
    for (let x = 0; x < 640; x++) {
      if (y >= 176 && x >= 568 && x < 632) continue;
      const want = (ref[y * 80 + (x >> 3)] & (0x80 >> (x & 7))) ? INK : GLASS;
      let bad = false;
      for (let dy = 0; dy < scale && !bad; dy++)
        for (let dx = 0; dx < scale && !bad; dx++) {
          const i = ((y * scale + dy) * canvas.width + x * scale + dx) * 4;
          bad = px[i] !== want[0] || px[i + 1] !== want[1] || px[i + 2] !== want[2];
        }
      if (bad && wrong++ < 8) first.push('(' + x + ',' + y + ') should be ' + (want === INK ? 'ink' : 'glass'));
    }
  return { same: wrong === 0, why: wrong + ' screen pixels differ: ' + first.join(', ') };
})`;

async function until(page, expression, deadlineMs) {
  const end = Date.now() + deadlineMs;
  for (;;) {
    const value = await page.evaluate(expression);
    if (value || Date.now() > end) return value;
    await new Promise((r) => setTimeout(r, POLL_MS));
  }
}

// Waits, up to the step deadline, for the canvas to show the reference.
async function expectScreen(page, name, folder, keys) {
  const ref = referenceScreen(folder, keys);
  const b64 = Buffer.from(ref.raster).toString('base64');
  const end = Date.now() + STEP_DEADLINE_MS;
  let result;
  for (;;) {
    result = await page.evaluate(COMPARE_IN_PAGE + '("' + b64 + '")');
    if (result.same || Date.now() > end) break;
    await new Promise((r) => setTimeout(r, POLL_MS));
  }
  if (!result.same) {
    // Every later step starts from this screen, so each would only wait
    // out its deadline: the run stops here.
    fail(name, result.why);
    throw new StoppedEarly(name);
  }
  ok(name);
  return ref;
}

// How long an idle page is watched: a few of the viewer's clock frames,
// one a second.
const IDLE_WATCH_MS = 5000;

// Watches the idle page until IDLE_WATCH_MS have passed: the frames
// drawn meanwhile and, when a reference screen is given (folder and
// keys), the first look at the canvas that did not show it (null when
// every look did).  A viewer still running behind the one on the screen
// draws its own status line over it between two of its clock frames.
async function watchIdle(page, folder = null, keys = []) {
  const b64 = folder ? Buffer.from(referenceScreen(folder, keys).raster).toString('base64') : null;
  const before = await page.evaluate('kalmorPage.frames');
  let wrong = null;
  for (const end = Date.now() + IDLE_WATCH_MS; Date.now() < end;) {
    if (b64 && !wrong) {
      const r = await page.evaluate(COMPARE_IN_PAGE + '("' + b64 + '")');
      if (!r.same) wrong = r.why;
    }
    await new Promise((r) => setTimeout(r, POLL_MS));
  }
  return { frames: await page.evaluate('kalmorPage.frames') - before, wrong };
}

// ------------------------------------------------------------ fixtures
function folderWith(name, text, index) {
  const dir = path.join(work, name);
  fs.mkdirSync(path.join(dir, 'kalmor'), { recursive: true });
  if (text) fs.copyFileSync(text, path.join(dir, 'kalmor', 'kalmor.txt'));
  if (index) fs.copyFileSync(index, path.join(dir, 'kalmor', 'kalmor.idx'));
  return dir;
}

// The sample as the page shows it, indexed by the native kalmidx.
const sampleDir = folderWith('sample', path.join(dist, 'kalmor', 'kalmor.txt'));
execFileSync(kalmidx, [], { cwd: sampleDir, stdio: ['ignore', 'ignore', 'inherit'], timeout: 30000 });

// Word lists, and the dictionaries and reports the native kalmprep
// makes of them: UTF-8 with mixed line ends, a character KS X 1001 lacks
// and a line without a headword; EUC-KR with CR LF; one split at '|',
// which the page's form sets (and the viewer then splits at).
const WORD_LISTS = [
  { name: 'utf8.txt', encoding: 'utf-8', separator: '/',
    text: '하늘\tthe sky\r\n바다\tthe sea\n웃음\ta smile \u{1F600}\n나무/a tree\r\n\t(no headword)\n' },
  { name: 'euckr.txt', encoding: 'euc-kr', separator: '/', text: '하늘\tthe sky\r\n바다/the sea\r\n나무\ta tree\r\n' },
  { name: 'pipes.txt', encoding: 'utf-8', separator: '|', text: '하늘|the sky/blue\n바다|the sea\n나무|a tree\n' },
];
const wordLists = WORD_LISTS.map((w) => {
  const file = path.join(work, w.name);
  execFileSync('python3', ['-c', 'import sys; open(sys.argv[1], "wb").write(sys.argv[2].encode(sys.argv[3]))',
    file, w.text, w.encoding], { timeout: 30000 });
  const dir = folderWith(w.name + '.d');
  // What the page's report must say: kalmprep's report, line by line, the
  // same words but for where it wrote.
  let report = [];
  try {
    const r = spawnSync(kalmprep, [w.name, '--dict', dir, '-s', w.separator, '--accept-dropped'],
      { cwd: work, timeout: 30000 });
    if (r.status !== 0) throw new Error('status ' + r.status + ': ' + r.stderr);
    for (const l of ('' + r.stderr).split('\n')) {
      let m;
      if ((m = /^kalmprep: (\d+ entr\S+) written to .*, (\d+ lines? left out)$/.exec(l)))
        report.push('kalmprep: ' + m[1] + ' written to the page, ' + m[2]);
      else if (l && !l.startsWith('kalmprep: ' + dir)) report.push(l);
    }
  } catch (e) { fail('the native kalmprep prepares ' + w.name, e.message); }
  return { ...w, file, dir, report };
});

const unusable = path.join(work, 'unusable.txt');
fs.writeFileSync(unusable, '\tno headword\n\n');
const commas = path.join(work, 'commas.txt');
fs.writeFileSync(commas, 'sky,하늘\nsea,바다\n');
const commasRefusal = "kalmprep: commas.txt: no line holds a TAB or '/', but 2 of 2 lines hold ','";

// A ready kalmor.txt with its index, as the window test uses.
const readyDir = path.join(work, 'ready');
execFileSync('python3', [fixtureMaker, readyDir], { timeout: 30000 });
const readyText = path.join(work, 'upload', 'kalmor.txt');
fs.mkdirSync(path.dirname(readyText));
fs.copyFileSync(path.join(readyDir, 'kalmor', 'kalmor.txt'), readyText);

// ------------------------------------------------------------ the run
const server = await serve(path.resolve(dist));
const profile = path.join(work, 'profile');
fs.mkdirSync(profile);
const browser = await launchChromium(chromium, profile);
const page = await browser.openPage();
// Every module of the program the page makes is counted in
// kalmorModules.alive until the garbage collector has taken it
// (createKalmor, which kalmor.js declares, is wrapped as it is set).
// Each document counts its own: the registry of the one before may still
// report its modules after a navigation, to its own count.
await page.send('Page.addScriptToEvaluateOnNewDocument', { source: `(function () {
  const modules = window.kalmorModules = { alive: 0 };
  const gone = new FinalizationRegistry(() => { modules.alive--; });
  let create = null;
  Object.defineProperty(window, 'createKalmor', {
    configurable: true,
    set(f) { create = f; },
    get() {
      return create && ((options) => create(options).then((module) => {
        modules.alive++;
        gone.register(module, 0);
        return module;
      }));
    },
  });
})()` });

// Collects the page's garbage until only that many of the program's
// modules are alive, or the step deadline has passed; the number alive.
async function modulesAliveAfterCollecting(page, wanted) {
  const end = Date.now() + STEP_DEADLINE_MS;
  for (;;) {
    await page.send('HeapProfiler.collectGarbage');
    const alive = await page.evaluate('kalmorModules.alive');
    if (alive <= wanted || Date.now() > end) return alive;
    await new Promise((r) => setTimeout(r, POLL_MS));
  }
}
const pageErrors = [];
browser.on('Runtime.exceptionThrown', (p) => pageErrors.push(p.exceptionDetails.exception?.description || p.exceptionDetails.text));

async function runningViewer(runs, name) {
  const started = await until(page, `typeof kalmorPage === 'object' && kalmorPage.phase === 'running' && kalmorPage.runs === ${runs} && kalmorPage.frames > 0`, STEP_DEADLINE_MS);
  if (started) ok(name);
  else fail(name, 'the page is ' + JSON.stringify(await page.evaluate('kalmorPage')) + '; ' + (await page.evaluate("document.getElementById('report').textContent")));
  await page.evaluate("document.getElementById('typing').focus()");
  return started;
}

const url = 'http://127.0.0.1:' + server.address().port + '/';

// The page on a phone, 390 CSS pixels wide at three device pixels each,
// with touch: the screen fills the width, drawn at a whole scale that is
// only ever scaled down; a tap on the screen brings up the keyboard (the
// field has the focus); the row of keys and the phone keyboard's text
// drive the viewer as keys do.
async function phone() {
  await page.send('Emulation.setDeviceMetricsOverride', { width: 390, height: 844, deviceScaleFactor: 3, mobile: true });
  await page.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
  await page.send('Page.navigate', { url });
  if (!await runningViewer(1, 'on a phone: the page starts the viewer')) return;
  const size = await page.evaluate(`(function () {
    const c = document.getElementById('screen'), r = c.getBoundingClientRect();
    const keys = [...document.querySelectorAll('#keys button')].map((b) => b.getBoundingClientRect());
    return { width: r.width, height: r.height, left: r.left, canvas: c.width, view: document.documentElement.clientWidth,
             ratio: devicePixelRatio, keysInside: keys.every((k) => k.left >= 0 && k.right <= document.documentElement.clientWidth && k.height >= 32) };
  })()`);
  const fills = size.width >= size.view - 24 && size.left >= 0 && size.left + size.width <= size.view;
  const sharp = size.canvas % 640 === 0 && size.canvas >= size.width * size.ratio && size.canvas < size.width * size.ratio + 640 &&
    Math.abs(size.height - size.width * 200 / 640) < 1;
  if (fills && sharp) ok('on a phone: the screen fills the width (' + Math.round(size.width) + ' of ' + size.view + ' CSS pixels), drawn at ' + size.canvas / 640 + 'x and scaled down');
  else fail('on a phone: the screen fills the width', JSON.stringify(size));
  if (size.keysInside) ok('on a phone: the row of keys fits the width, each key big enough to tap');
  else fail('on a phone: the row of keys', JSON.stringify(size));

  await page.evaluate("document.activeElement.blur()");
  await tap(page, 'screen');
  if (await page.evaluate("document.activeElement === document.getElementById('typing')"))
    ok("on a phone: a tap on the screen gives the keyboard's field the focus");
  else fail("on a phone: a tap on the screen gives the keyboard's field the focus", 'the focus is on ' + await page.evaluate('document.activeElement.outerHTML'));

  // The phone keyboard's Backspace deletes in the field rather than
  // sending a key.
  const phoneBackspace = () => page.evaluate(`document.activeElement.dispatchEvent(new InputEvent('beforeinput',
    { inputType: 'deleteContentBackward', bubbles: true, cancelable: true }))`);
  const keysByTap = { F1: 'F1', F2: 'F2', F3: 'F3', Escape: 'Escape', Enter: 'Return', Backspace: 'BackSpace',
                      ArrowLeft: 'Left', ArrowUp: 'Up', ArrowDown: 'Down', ArrowRight: 'Right' };
  const tapKey = async (code) => {
    await tap(page, 'key-' + code);
    return keysByTap[code];
  };
  let keys = [];
  const phoneStep = async (name, actions) => {
    for (const a of actions) keys.push(await a());
    return expectScreen(page, 'on a phone: ' + name, sampleDir, keys.filter((k) => k));
  };
  const insert = (text) => async () => { await page.send('Input.insertText', { text }); return 'text:' + text; };
  await phoneStep('typed text and the Enter key', [insert('apple'), () => tapKey('Enter')]);
  await phoneStep('a word still under composition when a key is tapped comes before the key', [
    async () => {
      for (const text of ['l', 'lo', 'lon', 'long'])
        await page.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
      return 'text:long';
    }, () => tapKey('Enter')]);
  await phoneStep('Down, Right and Left keys', [() => tapKey('ArrowDown'), () => tapKey('ArrowRight'), () => tapKey('ArrowLeft')]);
  await phoneStep('the F1 key and a key to close its window', [() => tapKey('F1'), insert('x')]);
  await phoneStep("the F2 key and the keyboard's Hangul", [() => tapKey('F2'),
    async () => { await compose(page, ['ㅅ', '사', '샂', '사저', '사전']); return 'text:사전'; }, () => tapKey('Enter')]);
  await phoneStep('Backspace, from the keyboard and the key', [insert('rkrk'),
    async () => { await phoneBackspace(); return 'BackSpace'; }, () => tapKey('Backspace'), () => tapKey('Enter')]);
  await phoneStep('the F3 key, Up and Esc in the list', [() => tapKey('F3'), () => tapKey('ArrowUp'), () => tapKey('Escape')]);
  await tapKey('Escape');
  if (await until(page, "kalmorPage.phase === 'ended'", STEP_DEADLINE_MS)) ok('on a phone: the Esc key ends the viewer');
  else fail('on a phone: the Esc key ends the viewer', JSON.stringify(await page.evaluate('kalmorPage')));
  await tapKey('Enter');
  if (await runningViewer(2, 'on a phone: a key after the end starts the viewer again'))
    await expectScreen(page, 'on a phone: the restarted viewer shows the start-up screen', sampleDir, []);
}

// The sample's text held back by the server: the first screen comes
// before it, and a word typed and Enter pressed meanwhile is looked up in
// the whole text once it is there; a text that never comes whole (an
// error answer, an answer cut short) is said as the sample's failure, on
// the screen and in the report, not shown as an empty dictionary.
async function textBehind() {
  let release, asked = false, sent = false;
  const released = new Promise((resolve) => { release = resolve; });
  textAnswer = (res, file) => {
    asked = true;
    // With its length, which the page reads the text into at once.
    released.then(() => {
      sent = true;
      sendFile(res, file, { 'Content-Length': fs.statSync(file).size });
    });
  };
  await page.send('Page.navigate', { url });
  const drawn = await until(page, "typeof kalmorPage === 'object' && kalmorPage.phase === 'running' && kalmorPage.frames > 0", STEP_DEADLINE_MS);
  if (drawn && asked && !sent) ok("the first screen is drawn while the sample's text is held back");
  else fail("the first screen before the sample's text", JSON.stringify({ drawn, asked, sent, page: await page.evaluate('kalmorPage') }));
  await page.evaluate("document.getElementById('typing').focus()");
  const keys = ['a', 'p', 'p', 'l', 'e', 'Return'];
  await typeKeys(page, keys);
  release();
  await expectScreen(page, 'a word typed and Enter pressed before the text came is found in the whole text', sampleDir, keys);

  const failed = 'the sample dictionary could not be loaded';
  const answers = [
    ['an error answer (404)', (res) => { res.writeHead(404); res.end(); }],
    ['an answer cut short', (res, file) => {
      const bytes = fs.readFileSync(file);
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': bytes.length });
      res.write(bytes.subarray(0, bytes.length >> 1), () => res.destroy());
    }],
  ];
  for (const [how, answer] of answers) {
    textAnswer = answer;
    await page.send('Page.navigate', { url });
    const said = await until(page, `typeof kalmorPage === 'object' && kalmorPage.phase === 'failed' &&
      document.getElementById('report').textContent.includes(${JSON.stringify('Error: ' + failed)}) &&
      !document.getElementById('text-mode').hidden && document.getElementById('text-mode').textContent.includes(${JSON.stringify(failed)})`,
      STEP_DEADLINE_MS);
    if (said) ok("the sample's text as " + how + ': the page says the sample could not be loaded');
    else fail("the sample's text as " + how, JSON.stringify(await page.evaluate('kalmorPage')) + ' ' +
      await page.evaluate("document.getElementById('report').textContent"));
  }
  // The viewer given up on, under the message, is stopped: it draws no
  // more, and nothing holds its module.
  const idle = await watchIdle(page);
  const alive = await modulesAliveAfterCollecting(page, 0);
  if (idle.frames === 0 && alive === 0) ok('the viewer the page gave up on draws no more and is gone');
  else fail('the viewer the page gave up on draws no more and is gone', idle.frames + ' frames in ' + IDLE_WATCH_MS / 1000 + ' s, ' + alive + ' modules alive');
  textAnswer = null;
}

let fresh = null;   // watchIdle of the fresh page
try {
  await page.send('Page.navigate', { url });
  if (await runningViewer(1, 'the page starts the viewer on the sample')) {
    console.log('info: first screen ' + Math.round(await page.evaluate('kalmorPage.firstScreenMs')) + ' ms after the page started');
    // The built folder's index, not one made on every load.
    const shipped = path.join(dist, 'kalmor', 'kalmor.idx');
    if (fs.existsSync(shipped) && fs.readFileSync(shipped).equals(fs.readFileSync(path.join(sampleDir, 'kalmor', 'kalmor.idx'))) &&
        await page.evaluate('kalmorPage.lastIndex === undefined'))
      ok('the sample comes with the index the native kalmidx makes, and the page indexes nothing on load');
    else fail('the sample\'s index', 'the built folder\'s ' + shipped + ' differs from the native kalmidx\'s, or the page indexed on load');
    // The page's help is a page of the built folder, not the README's
    // Markdown.
    const help = await page.evaluate(`(async function () {
      const links = [...document.querySelectorAll('a')].map((a) => a.getAttribute('href'));
      const r = await fetch('help.html');
      return { links, ok: r.ok, type: r.headers.get('content-type'), text: await r.text() };
    })()`);
    if (help.links.includes('help.html') && !help.links.some((l) => /\.md$/.test(l)) && help.ok &&
        help.type.startsWith('text/html') && help.text.includes('근접 단어'))
      ok("the page links its own help, which the built folder holds");
    else fail("the page links its own help", JSON.stringify({ links: help.links, ok: help.ok, type: help.type }));
    let keys = [];
    const step = async (name, more) => {
      await typeKeys(page, more);
      keys = keys.concat(more);
      return expectScreen(page, name, sampleDir, keys);
    };
    await step('start-up screen', []);
    // The idle rhythm of the one viewer of a fresh page, which the page
    // after reopening a dictionary must keep.
    fresh = await watchIdle(page, sampleDir, []);
    console.log('info: ' + fresh.frames + ' frames in ' + IDLE_WATCH_MS / 1000 + ' s of an idle fresh page');
    if (fresh.frames >= 2 && !fresh.wrong) ok('the idle viewer of a fresh page draws its clock, and nothing else changes');
    else fail('the idle viewer of a fresh page', JSON.stringify(fresh));
    await step('a look-up', ['a', 'p', 'p', 'l', 'e', 'Return']);
    await step('Down, Right', ['Down', 'l', 'o', 'n', 'g', 'Return', 'Right']);
    await step('the help window', ['F1']);
    await step('the help window closed', ['x']);
    await step('Hangul mode and a Hangul look-up', ['F2', 't', 'k', 'w', 'j', 's', 'Return']);
    await step('a Shift key: shift+r is ㄲ', ['shift+r', 'k', 'c', 'l', 'Return']);
    await step('the history', ['F3', 'Down']);
    await step('BackSpace and Left in the line', ['Escape', 'BackSpace', 'Left', 'Return']);

    // Text: a paste, and what an input method composes, typed as the keys
    // that make it, in Hangul mode and in English mode; the composition's
    // steps before its end are not typed.
    await paste(page, '바다');
    await typeKeys(page, ['Return']);
    keys = keys.concat(['text:바다', 'Return']);
    await expectScreen(page, 'pasted Hangul in Hangul mode', sampleDir, keys);
    await typeKeys(page, ['F2']);
    await compose(page, ['ㅎ', '하', '한', '한ㄱ', '한그', '한글']);
    await typeKeys(page, ['Return']);
    keys = keys.concat(['F2', 'text:한글', 'Return']);
    await expectScreen(page, "an input method's Hangul in English mode", sampleDir, keys);

    // Esc ends the viewer; the page shows what it printed, as the
    // reference printed it, and a key starts it again.
    await typeKeys(page, ['Escape']);
    if (await until(page, "kalmorPage.phase === 'ended'", STEP_DEADLINE_MS)) {
      const shown = await page.evaluate("document.getElementById('text-mode').textContent");
      const printed = new TextDecoder('euc-kr').decode(referenceScreen(sampleDir, keys.concat(['Escape'])).printed).trim();
      const banner = printed.split('\n').pop().trim();
      if (banner && shown.includes(banner)) ok('Esc: the page shows the exit line ' + JSON.stringify(banner));
      else fail('Esc: the exit line', 'the reference printed ' + JSON.stringify(printed) + ', the page shows ' + JSON.stringify(shown));
    } else {
      fail('Esc ends the viewer', JSON.stringify(await page.evaluate('kalmorPage')));
    }
    await typeKeys(page, ['Return']);
    if (await runningViewer(2, 'a key after the end starts the viewer again'))
      await expectScreen(page, 'the restarted viewer shows the start-up screen', sampleDir, []);
  }

  // Word lists through the file input: prepared in the page.
  const input = await page.send('Runtime.evaluate', { expression: "document.getElementById('open-file')" });
  await page.send('DOM.enable');
  let runs = 2;
  for (const w of wordLists) {
    await page.evaluate(`document.getElementById('separator').value = ${JSON.stringify(w.separator)}`);
    await page.send('DOM.setFileInputFiles', { files: [w.file], objectId: input.result.objectId });
    if (!await runningViewer(++runs, w.name + ' opened through the file input restarts the viewer on it')) continue;
    const said = await page.evaluate("document.getElementById('report').textContent");
    const missing = w.report.filter((l) => !said.includes(l));
    if (w.report.length >= 2 && missing.length === 0)
      ok(w.name + ': the preparation report is shown beside the screen, as kalmprep gives it');
    else fail(w.name + ': the preparation report', 'kalmprep said ' + JSON.stringify(w.report) + ', the page ' + JSON.stringify(said));
    if (w === wordLists[1] && fresh) {
      // The page has replaced two viewers (the sample's, and the first
      // list's in Hangul mode, whose status line differs from a fresh
      // one's): only the new one runs and draws on the canvas.  Its
      // frames are a fresh page's, give or take one at either end of the
      // watch (half as many again, plus one); each viewer left running
      // would add as many.
      await expectScreen(page, w.name + ': the start-up screen', w.dir, []);
      const idle = await watchIdle(page, w.dir, []);
      console.log('info: ' + idle.frames + ' frames in ' + IDLE_WATCH_MS / 1000 + ' s of the idle page after two reopens');
      if (idle.frames <= 1.5 * fresh.frames + 1) ok('after two reopens the idle page draws as many frames as a fresh one');
      else fail('after two reopens the idle page draws as many frames as a fresh one', idle.frames + ' frames, ' + fresh.frames + ' fresh');
      if (!idle.wrong) ok("after two reopens the canvas shows only the new viewer's screen");
      else fail("after two reopens the canvas shows only the new viewer's screen", idle.wrong);
      const alive = await modulesAliveAfterCollecting(page, 1);
      if (alive === 1) ok("after two reopens nothing holds the replaced viewers' modules");
      else fail("after two reopens nothing holds the replaced viewers' modules", alive + ' modules alive');
    }
    const keys = ['F2', 'q', 'k', 'e', 'k', 'Return'];
    await typeKeys(page, keys);
    await expectScreen(page, w.name + ': a word of the list is found', w.dir, keys);
  }

  // A word list without one usable line changes nothing; nor does one
  // split at another separator than the form's, which the report names.
  await page.evaluate("document.getElementById('separator').value = '/'");
  const kept = wordLists[wordLists.length - 1];
  await page.send('DOM.setFileInputFiles', { files: [commas], objectId: input.result.objectId });
  const named = await until(page, `document.getElementById('report').textContent.includes(${JSON.stringify(commasRefusal)})`, STEP_DEADLINE_MS);
  if (named) ok('a list split at commas is refused with the separator named');
  else fail('a list split at commas', await page.evaluate("document.getElementById('report').textContent"));
  await page.send('DOM.setFileInputFiles', { files: [unusable], objectId: input.result.objectId });
  const refused = await until(page, `document.getElementById('report').textContent.includes('gave no dictionary; kalmor goes on with ${kept.name}')`, STEP_DEADLINE_MS);
  const after = await page.evaluate('kalmorPage');
  if (refused && after.phase === 'running' && after.runs === runs)
    ok('a word list that gives no dictionary is refused and the viewer goes on');
  else fail('a word list that gives no dictionary', JSON.stringify(after) + ' ' + await page.evaluate("document.getElementById('report').textContent"));
  await page.evaluate("document.getElementById('typing').focus()");
  await typeKeys(page, ['Return']);
  await expectScreen(page, 'the viewer goes on with its dictionary', kept.dir,
    ['F2', 'q', 'k', 'e', 'k', 'Return', 'Return']);

  // A ready kalmor.txt: indexed in the page by kalmidx's code.
  await page.send('DOM.setFileInputFiles', { files: [readyText], objectId: input.result.objectId });
  if (await runningViewer(++runs, 'a ready kalmor.txt restarts the viewer on it')) {
    await typeKeys(page, ['l', 'o', 'n', 'g', 'Return', 'Right']);
    await expectScreen(page, 'its entries are found through the index made in the page', readyDir,
      ['l', 'o', 'n', 'g', 'Return', 'Right']);
  }
  // A list with thousands of reported lines: the report box is filled
  // once, not a line at a time (each line costing the whole box again).
  const noisy = path.join(work, 'noisy.txt');
  fs.writeFileSync(noisy, '가\t뜻\n' + Array.from({ length: 5000 }, (_, i) => 'no separator ' + i + '\n').join(''));
  await page.evaluate(`(() => {
    window.reportChanges = 0;
    new MutationObserver((records) => { window.reportChanges += records.length; })
      .observe(document.getElementById('report'), { childList: true, characterData: true, subtree: true });
  })()`);
  await page.send('DOM.setFileInputFiles', { files: [noisy], objectId: input.result.objectId });
  if (await runningViewer(++runs, 'a list with thousands of reported lines opens')) {
    const changes = await page.evaluate('window.reportChanges');
    if (changes <= 6) ok('its report box was filled in ' + changes + ' changes, not one a line');
    else fail('the report box filled once', changes + ' changes');
  }

  // A file beyond the page's limit is refused before it is read, in words.
  const huge = path.join(work, 'huge.txt');
  fs.closeSync(fs.openSync(huge, 'w'));
  fs.truncateSync(huge, 300 * 1024 * 1024);  // sparse: no disk space, never read
  await page.send('DOM.setFileInputFiles', { files: [huge], objectId: input.result.objectId });
  const tooLarge = await until(page, "document.getElementById('report').textContent.includes('huge.txt is 300 MiB, more than the 256 MiB the page can open')", STEP_DEADLINE_MS);
  const state = await page.evaluate('kalmorPage');
  if (tooLarge && state.phase === 'running' && state.runs === runs) ok('a file beyond 256 MiB is refused with its size, the viewer goes on');
  else fail('a file beyond 256 MiB', JSON.stringify(state) + ' ' + await page.evaluate("document.getElementById('report').textContent"));
  fs.unlinkSync(huge);


  // The sample's text opened as a kalmor.txt: the page's own kalmidx
  // (WebAssembly, its vectorised scan) makes the index the built folder
  // holds, byte for byte.
  const sampleText = path.join(work, 'upload-sample', 'kalmor.txt');
  fs.mkdirSync(path.dirname(sampleText));
  fs.copyFileSync(path.join(dist, 'kalmor', 'kalmor.txt'), sampleText);
  await page.send('DOM.setFileInputFiles', { files: [sampleText], objectId: input.result.objectId });
  if (await runningViewer(++runs, 'the sample\'s text opened as a kalmor.txt restarts the viewer on it')) {
    const compared = await page.evaluate(`(async () => {
      const shipped = new Uint8Array(await (await fetch('kalmor/kalmor.idx')).arrayBuffer());
      const made = kalmorPage.lastIndex.index;
      if (shipped.length !== made.length) return shipped.length + ' bytes in the built folder, ' + made.length + ' made in the page';
      const at = shipped.findIndex((b, i) => b !== made[i]);
      return at < 0 ? 'same' : 'they differ first at byte ' + at;
    })()`);
    if (compared === 'same') ok('the page indexes the sample\'s text into the built folder\'s index, byte for byte');
    else fail('the index the page makes of the sample', compared);
  }
  await textBehind();
  await phone();
  if (pageErrors.length) fail('no script errors in the page', pageErrors.join('\n'));
  else ok('no script errors in the page');
} catch (e) {
  if (e instanceof StoppedEarly) console.log(e.message);
  else fail('the run', e.stack || e);
} finally {
  await browser.close();
  server.close();
}

if (failures) {
  console.log(failures + ' check(s) failed');
  process.exit(1);
}
console.log('all page checks passed');
