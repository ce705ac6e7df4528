// The page around the viewer: runs the program (kalmor.js, one fresh
// module for each run), draws its frames into the canvas, hands it the
// canvas's key events, and opens the user's dictionaries.
//
// window.kalmorPage tells what the page is doing: phase is "loading",
// "running", "ended" (the viewer left; a key starts it again) or
// "failed"; frames counts the frames drawn; firstScreenMs is the time
// from the page's start to the viewer's first frame, lastFrameMs the
// time of the latest (performance.now()); lastIndex tells the latest
// text indexed in the page: its size in bytes, the time of kalmidx's
// run and the time with its module and files (ms), and the index made.
'use strict';
(function () {
  const SCREEN_W = 640, SCREEN_H = 200;
  // The sample comes with its index, made by kalmidx when the page was
  // built (web/build.sh): the page need not index it on every load.
  const SAMPLE = { name: 'the sample dictionary', text: 'kalmor/kalmor.txt', index: 'kalmor/kalmor.idx' };

  const canvas = document.getElementById('screen');
  const bezel = document.getElementById('bezel');
  const textMode = document.getElementById('text-mode');
  const report = document.getElementById('report');
  const dictionaryName = document.getElementById('dictionary-name');
  const fileInput = document.getElementById('open-file');
  const sampleButton = document.getElementById('use-sample');
  const context = canvas.getContext('2d', { alpha: false });
  // The last frame at one pixel per screen pixel; the canvas shows it scaled.
  const frame = document.createElement('canvas');
  frame.width = SCREEN_W;
  frame.height = SCREEN_H;
  const frameContext = frame.getContext('2d', { alpha: false });
  const eucKr = new TextDecoder('euc-kr');

  const page = window.kalmorPage = { phase: 'loading', frames: 0, firstScreenMs: null, lastFrameMs: null, runs: 0 };
  let compiledModule = null;   // kalmor.wasm, compiled once for every run
  let dictionary = null;       // { name, text, index }: what the viewer opens
  let sampleDictionary = null;
  let viewer = null;           // the module of the viewer's current run
  let heldShift = 0;           // bit 0 right Shift, bit 1 left Shift, as the keys went down

  // ------------------------------------------------------------ drawing
  // Shows screen lines first..last (all by default) of the frame, scaled.
  function paint(first = 0, last = SCREEN_H - 1) {
    const scale = canvas.width / SCREEN_W;
    const lines = last - first + 1;
    context.imageSmoothingEnabled = false;
    context.drawImage(frame, 0, first, SCREEN_W, lines, 0, first * scale, canvas.width, lines * scale);
  }

  // The largest whole number of device pixels per screen pixel that fits
  // the page's width; below one, the canvas keeps 640x200 and the browser
  // scales it down without smoothing.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const room = (document.documentElement.clientWidth - 60) * ratio;
    const scale = Math.max(1, Math.min(4, Math.floor(room / SCREEN_W)));
    if (canvas.width !== SCREEN_W * scale) {
      canvas.width = SCREEN_W * scale;
      canvas.height = SCREEN_H * scale;
    }
    canvas.style.width = (canvas.width / ratio) + 'px';
    canvas.style.maxWidth = 'calc(100vw - 56px)';
    paint();
  }
  window.addEventListener('resize', fit);

  // A frame from the program: the whole 640x200 RGBA picture, of which
  // lines first..last changed.
  function present(rgba, first, last) {
    const band = rgba.subarray(first * SCREEN_W * 4, (last + 1) * SCREEN_W * 4);
    frameContext.putImageData(new ImageData(new Uint8ClampedArray(band), SCREEN_W, last - first + 1), 0, first);
    paint(first, last);
    page.frames++;
    page.lastFrameMs = performance.now();
    if (page.firstScreenMs === null) page.firstScreenMs = page.lastFrameMs;
  }

  function showTextMode(on) {
    textMode.hidden = !on;
  }

  // ------------------------------------------------------------ runs
  // What index.html started to fetch; what it did not is fetched here.
  const early = window.kalmorStart || {};
  function compiled() {
    if (!compiledModule)
      compiledModule = early.program || WebAssembly.compileStreaming(fetch('kalmor.wasm'));
    return compiledModule;
  }

  // A fresh module of the program, not yet started; its file system has
  // the folder kalmor/ the programs' paths name.
  async function freshModule(extra) {
    const wasm = await compiled();
    const module = await createKalmor(Object.assign({
      instantiateWasm(imports, receive) {
        WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
        return {};
      },
      print: (line) => { report.textContent += line + '\n'; },
      printErr: (line) => { console.warn(line); },
    }, extra));
    module.FS.mkdir('/kalmor');
    return module;
  }

  // kalmidx inside the page: the index of a dictionary text.
  async function indexText(text) {
    let said = '';
    const t0 = performance.now();
    const module = await freshModule({ kalmorConsole: (bytes) => { said += eucKr.decode(bytes); } });
    module.FS.writeFile('/kalmor/kalmor.txt', text, { canOwn: true });   // read, never written
    const t1 = performance.now();
    const status = module.callMain(['index']);
    const t2 = performance.now();
    if (status !== 0)
      throw new Error('The index could not be built (kalmidx ended with ' + status + '): ' + said.trim());
    const index = module.FS.readFile('/kalmor/kalmor.idx');
    page.lastIndex = { bytes: text.length, runMs: t2 - t1, totalMs: performance.now() - t0, index };
    return index;
  }

  // kalmprep inside the page: a word list made into a dictionary and its
  // index; its report goes to the report box.
  async function prepareWordList(bytes) {
    const module = await freshModule({});
    module.FS.writeFile('/upload', bytes);
    const status = module.callMain(['prepare', '/upload']);
    if (status !== 0)
      throw new Error('The word list gave no dictionary');
    return { text: module.FS.readFile('/kalmor/kalmor.txt'), index: module.FS.readFile('/kalmor/kalmor.idx') };
  }

  // A fresh module for a run of the viewer, its hooks set.
  async function viewerModule() {
    const module = await freshModule({
      kalmorKeys: [],
      kalmorWake: null,
      kalmorPresent: present,
      kalmorVideoMode: (mode) => showTextMode(mode !== 6),
      kalmorConsole: (bytes) => { textMode.textContent += eucKr.decode(bytes); },
      kalmorConsoleClear: () => { textMode.textContent = ''; },
      kalmorEnded: (status) => {
        if (viewer !== module) return;
        page.phase = 'ended';
        page.status = status;
        showTextMode(true);
        textMode.textContent += '\n\n(press a key or click here to start kalmor again)';
      },
    });
    return module;
  }

  // Runs the viewer on the dictionary, in the module made ready for it
  // (a fresh one by default).
  async function startViewer(ready = null) {
    page.phase = 'loading';
    const module = await (ready || viewerModule());
    // The module's files are the page's own bytes, not copies: the viewer
    // only reads them.
    module.FS.writeFile('/kalmor/kalmor.txt', dictionary.text, { canOwn: true });
    module.FS.writeFile('/kalmor/kalmor.idx', dictionary.index, { canOwn: true });
    textMode.textContent = '';
    viewer = module;
    page.runs++;
    page.phase = 'running';
    module.callMain([]);
    canvas.focus();
  }

  function fail(error) {
    page.phase = 'failed';
    report.textContent += 'Error: ' + error.message + '\n';
  }

  // A file that gives no dictionary changes nothing: the viewer goes on
  // with the dictionary it has.
  function refuse(error) {
    report.textContent += error.message + '; kalmor goes on with ' + (dictionary ? dictionary.name : 'nothing') + '.\n';
    canvas.focus();
  }

  // ------------------------------------------------------------ keys
  canvas.addEventListener('keydown', (e) => {
    // F11 and F12 stay the browser's, as Alt and Meta combinations do.
    if (e.code === 'F11' || e.code === 'F12' || e.altKey || e.metaKey) return;
    if (e.code === 'ShiftLeft') heldShift |= 2;
    if (e.code === 'ShiftRight') heldShift |= 1;
    e.preventDefault();
    if (!viewer) return;
    if (page.phase === 'ended') {
      if (!e.repeat && !e.code.startsWith('Shift') && !e.code.startsWith('Control')) startViewer().catch(fail);
      return;
    }
    const modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) |
      (e.getModifierState('CapsLock') ? 16 : 0) | (e.getModifierState('NumLock') ? 32 : 0);
    const shift = e.shiftKey ? (heldShift || 2) : 0;
    viewer.kalmorKeys.push({ code: e.code, modifiers, shift });
    if (viewer.kalmorWake) viewer.kalmorWake();
  });
  canvas.addEventListener('keyup', (e) => {
    if (e.code === 'ShiftLeft') heldShift &= ~2;
    if (e.code === 'ShiftRight') heldShift &= ~1;
  });
  canvas.addEventListener('blur', () => { heldShift = 0; });
  textMode.addEventListener('click', () => {
    if (page.phase === 'ended') startViewer().catch(fail);
    else canvas.focus();
  });
  bezel.addEventListener('click', () => canvas.focus());

  // ------------------------------------------------------------ files
  async function useDictionary(d, ready = null) {
    dictionary = d;
    dictionaryName.textContent = 'Showing ' + d.name + '.';
    await startViewer(ready);
  }

  async function openFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    report.textContent = '';
    let d;
    if (file.name.toLowerCase() === 'kalmor.txt') {
      report.textContent = file.name + ': a ready dictionary; indexing it.\n';
      d = { name: file.name, text: bytes, index: await indexText(bytes) };
      report.textContent += (d.index.length / 4) + ' lines indexed.\n';
    } else {
      report.textContent = file.name + ': preparing the word list.\n';
      const made = await prepareWordList(bytes);
      d = { name: file.name, text: made.text, index: made.index };
    }
    await useDictionary(d);
  }

  fileInput.addEventListener('change', () => {
    if (fileInput.files.length) openFile(fileInput.files[0]).catch(refuse);
    fileInput.value = '';
  });
  sampleButton.addEventListener('click', () => {
    if (sampleDictionary) useDictionary(sampleDictionary).catch(fail);
  });

  async function download(started, url) {
    const response = await (started || fetch(url));
    if (!response.ok) throw new Error('the sample dictionary could not be loaded');
    return new Uint8Array(await response.arrayBuffer());
  }

  // The viewer's module is made while the sample downloads.
  async function loadSample() {
    const ready = viewerModule();
    const [text, index] = await Promise.all([download(early.text, SAMPLE.text), download(early.index, SAMPLE.index), ready]);
    sampleDictionary = { name: SAMPLE.name, text, index };
    await useDictionary(sampleDictionary, ready);
  }

  fit();
  loadSample().catch(fail);
})();
