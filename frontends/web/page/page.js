// The page around the viewer: runs the program (kalmor.js, one fresh
// module for each run), draws its frames into the canvas, hands it what
// is typed, and opens the user's dictionaries.
//
// Everything typed goes through one field over the screen (#typing): key
// events by their physical key (KeyboardEvent.code), and text (a paste,
// what an input method or a phone's keyboard composes) as its characters,
// which the program types as the keys that make them.  A tap on the
// screen focuses the field, which brings up a phone's keyboard; the row
// of keys under the screen gives the keys such a keyboard lacks.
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
  const typing = document.getElementById('typing');
  const keyRow = document.getElementById('keys');
  const textMode = document.getElementById('text-mode');
  const report = document.getElementById('report');
  const dictionaryName = document.getElementById('dictionary-name');
  const fileInput = document.getElementById('open-file');
  const sampleButton = document.getElementById('use-sample');
  const separatorInput = document.getElementById('separator');
  const context = canvas.getContext('2d', { alpha: false });
  // The last frame at one pixel per screen pixel; the canvas shows it scaled.
  const frame = document.createElement('canvas');
  frame.width = SCREEN_W;
  frame.height = SCREEN_H;
  const frameContext = frame.getContext('2d', { alpha: false });
  const eucKr = new TextDecoder('euc-kr');

  const page = window.kalmorPage = { phase: 'loading', frames: 0, firstScreenMs: null, lastFrameMs: null, runs: 0 };
  let compiledModule = null;   // kalmor.wasm, compiled once for every run
  let dictionary = null;       // { name, text, index, config }: what the viewer opens (config may be null)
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

  const MAX_SCALE = 4;
  // A whole scale that leaves more than this share of the width empty
  // gives way to a screen that fills the width.
  const EXACT_SHARE = 0.75;

  // The screen's size.  The canvas holds the frame at a whole number of
  // device pixels per screen pixel.  Shown at that size when it fills
  // most of the width (pixel for pixel, as on a desktop); otherwise, as
  // on a phone, the screen fills the width and the canvas is drawn at the
  // next whole scale above, which the browser scales down smoothly, so
  // every stroke keeps one width.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const body = getComputedStyle(document.body), frame = getComputedStyle(bezel);
    const room = Math.max(1, document.documentElement.clientWidth - parseFloat(body.paddingLeft) -
      parseFloat(body.paddingRight) - parseFloat(frame.paddingLeft) - parseFloat(frame.paddingRight));
    const devicePixels = room * ratio;
    let scale = Math.min(MAX_SCALE, Math.floor(devicePixels / SCREEN_W));
    let cssWidth = scale * SCREEN_W / ratio;
    const exact = scale >= 1 && (scale === MAX_SCALE || scale * SCREEN_W >= devicePixels * EXACT_SHARE);
    if (!exact) {
      scale = Math.min(MAX_SCALE, Math.ceil(devicePixels / SCREEN_W));
      cssWidth = room;
    }
    if (canvas.width !== SCREEN_W * scale) {
      canvas.width = SCREEN_W * scale;
      canvas.height = SCREEN_H * scale;
    }
    canvas.classList.toggle('smooth', !exact);
    canvas.style.width = cssWidth + 'px';
    canvas.style.height = (cssWidth * SCREEN_H / SCREEN_W) + 'px';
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

  // The configuration the program writes for the separator, or null for
  // the viewer's default.
  function configOf(module) {
    return module.FS.analyzePath('/kalmor/kalmor.cfg').exists ? module.FS.readFile('/kalmor/kalmor.cfg') : null;
  }

  // The separator the form asks for: one printable ASCII character, '/'
  // when the field is empty.
  function chosenSeparator() {
    const c = separatorInput.value || '/';
    if (c.length !== 1 || c < ' ' || c > '~')
      throw new Error('The separator must be one printable ASCII character, not ' + JSON.stringify(c));
    return c;
  }

  // The viewer's configuration for a ready text split at separator.
  async function configFor(separator) {
    const module = await freshModule({});
    if (module.callMain(['config', separator]) !== 0) throw new Error('The configuration could not be written');
    return configOf(module);
  }

  // kalmprep inside the page: a word list made into a dictionary, its
  // index and, for another separator, the configuration; kalmprep's report
  // goes to the report box.
  async function prepareWordList(bytes, name, separator) {
    const module = await freshModule({});
    module.FS.writeFile('/upload', bytes);
    const status = module.callMain(['prepare', '/upload', name, separator]);
    if (status !== 0)
      throw new Error('The word list gave no dictionary');
    return { text: module.FS.readFile('/kalmor/kalmor.txt'), index: module.FS.readFile('/kalmor/kalmor.idx'),
             config: configOf(module) };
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
    if (dictionary.config) module.FS.writeFile('/kalmor/kalmor.cfg', dictionary.config);
    textMode.textContent = '';
    viewer = module;
    page.runs++;
    page.phase = 'running';
    module.callMain([]);
    focusTyping();
  }

  function fail(error) {
    page.phase = 'failed';
    report.textContent += 'Error: ' + error.message + '\n';
  }

  // A file that gives no dictionary changes nothing: the viewer goes on
  // with the dictionary it has.
  function refuse(error) {
    report.textContent += error.message + '; kalmor goes on with ' + (dictionary ? dictionary.name : 'nothing') + '.\n';
    focusTyping();
  }

  // ------------------------------------------------------------ keys
  function focusTyping() {
    typing.focus({ preventScroll: true });
  }

  function wakeViewer() {
    if (viewer.kalmorWake) viewer.kalmorWake();
  }

  // After the viewer's end, a key starts it again; true when it did.
  function restarted() {
    if (page.phase !== 'ended') return false;
    startViewer().catch(fail);
    return true;
  }

  // A key by its KeyboardEvent.code, with the PC_MOD_* bits
  // (frontends/pc_keyboard.h) and the Shift keys held.
  function pressKey(code, modifiers, shift) {
    if (!viewer || restarted()) return;
    viewer.kalmorKeys.push({ code, modifiers, shift });
    wakeViewer();
  }

  // Text, typed as the keys that make its characters.
  function typeText(text) {
    if (!viewer || !text || restarted()) return;
    for (const ch of text) viewer.kalmorKeys.push({ character: ch.codePointAt(0) });
    wakeViewer();
  }

  // Key names a phone's keyboard gives without a physical key (an empty
  // code): they are the codes of the keys of the same names.
  const SOFT_KEYS = new Set(['Enter', 'Backspace', 'Escape', 'Tab', 'ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight']);

  typing.addEventListener('keydown', (e) => {
    // F11 and F12 stay the browser's, as Alt and Meta combinations do, and
    // so do Ctrl+V and Shift+Insert, which paste (the paste event below).
    if (e.code === 'F11' || e.code === 'F12' || e.altKey || e.metaKey) return;
    if ((e.ctrlKey && e.code === 'KeyV') || (e.shiftKey && e.code === 'Insert')) return;
    if (e.code === 'ShiftLeft') heldShift |= 2;
    if (e.code === 'ShiftRight') heldShift |= 1;
    // A key an input method takes (229) or a phone's key with no position
    // gives its text through the field; only the named keys come here.
    if (e.isComposing || e.keyCode === 229) return;
    const code = e.code || (SOFT_KEYS.has(e.key) ? e.key : '');
    if (!code) return;
    e.preventDefault();
    if (page.phase === 'ended' && (e.repeat || code.startsWith('Shift') || code.startsWith('Control'))) return;
    const modifiers = (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) |
      (e.getModifierState('CapsLock') ? 16 : 0) | (e.getModifierState('NumLock') ? 32 : 0);
    const shift = e.shiftKey ? (heldShift || 2) : 0;
    pressKey(code, modifiers, shift);
  });
  typing.addEventListener('keyup', (e) => {
    if (e.code === 'ShiftLeft') heldShift &= ~2;
    if (e.code === 'ShiftRight') heldShift &= ~1;
  });
  typing.addEventListener('blur', () => {
    heldShift = 0;
    bezel.classList.remove('typing');
  });
  typing.addEventListener('focus', () => bezel.classList.add('typing'));

  // A phone's keyboard deletes and breaks lines in the field rather than
  // by key events: those are its Backspace and Enter.
  typing.addEventListener('beforeinput', (e) => {
    if (e.inputType === 'deleteContentBackward') {
      e.preventDefault();
      pressKey('Backspace', 0, 0);
    } else if (e.inputType === 'insertLineBreak' || e.inputType === 'insertParagraph') {
      e.preventDefault();
      pressKey('Enter', 0, 0);
    }
  });
  // Text enters the field when it is final: at once when typed, at the
  // end of its composition when an input method composes it.  It is
  // handed on and the field emptied, so nothing is typed twice.
  function takeTyped() {
    const text = typing.value;
    typing.value = '';
    typeText(text);
  }
  let composing = false;
  typing.addEventListener('input', (e) => { if (!e.isComposing) takeTyped(); });
  typing.addEventListener('compositionstart', () => { composing = true; });
  typing.addEventListener('compositionend', () => {
    composing = false;
    takeTyped();
  });
  // A phone's keyboard keeps a word under composition until a space or
  // the word's end: a key tapped meanwhile comes after the word, which is
  // taken as it stands (emptying the field ends the composition).
  function takeComposition() {
    if (composing) takeTyped();
  }
  typing.addEventListener('paste', (e) => {
    e.preventDefault();
    typeText(e.clipboardData ? e.clipboardData.getData('text') : '');
  });

  // The on-screen keys: a press keeps the field's focus, so a phone's
  // keyboard stays up.
  for (const button of keyRow.querySelectorAll('button')) {
    button.addEventListener('mousedown', (e) => e.preventDefault());
    button.addEventListener('click', () => {
      takeComposition();
      pressKey(button.dataset.code, 0, 0);
    });
  }

  textMode.addEventListener('click', (e) => {
    e.stopPropagation();
    if (!restarted()) focusTyping();
  });
  bezel.addEventListener('click', () => focusTyping());

  // ------------------------------------------------------------ files
  async function useDictionary(d, ready = null) {
    dictionary = d;
    dictionaryName.textContent = 'Showing ' + d.name + '.';
    await startViewer(ready);
  }

  async function openFile(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    report.textContent = '';
    const separator = chosenSeparator();
    let d;
    if (file.name.toLowerCase() === 'kalmor.txt') {
      report.textContent = file.name + ': a ready dictionary; indexing it.\n';
      d = { name: file.name, text: bytes, index: await indexText(bytes), config: await configFor(separator) };
      report.textContent += (d.index.length / 4) + ' lines indexed.\n';
    } else {
      report.textContent = file.name + ': preparing the word list.\n';
      const made = await prepareWordList(bytes, file.name, separator);
      d = { name: file.name, text: made.text, index: made.index, config: made.config };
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
    sampleDictionary = { name: SAMPLE.name, text, index, config: null };
    await useDictionary(sampleDictionary, ready);
  }

  fit();
  loadSample().catch(fail);
})();
