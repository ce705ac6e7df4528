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
// The viewer starts as soon as its module and the index are there: it
// reads no line of the text before its first look-up, so the sample's
// text (megabytes, the index a few hundred KB) arrives behind the first
// screen.  Until it is in place the viewer's text file is empty and the
// keys typed wait in the page, in order, for it (see startViewer).
//
// window.kalmorPage tells what the page is doing: phase is "loading",
// "running", "ended" (the viewer left; a key starts it again) or
// "failed"; textPending is true while the viewer runs without its text;
// frames counts the frames drawn; firstScreenMs is the time from the
// page's start to the viewer's first frame, textInPlaceMs to its text's
// arrival in its file system, lastFrameMs the time of the latest frame
// (performance.now()); lastIndex tells the latest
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

  const page = window.kalmorPage = { phase: 'loading', textPending: false, frames: 0, firstScreenMs: null,
                                     textInPlaceMs: null, lastFrameMs: null, runs: 0 };
  let compiledModule = null;   // kalmor.wasm, compiled once for every run
  // { name, text, index, config, arriving }: what the viewer opens.  config
  // may be null; text is null while it downloads, arriving the promise of
  // it until then (null once it is there).
  let dictionary = null;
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

  // ------------------------------------------------------------ the report
  // What a run prints goes to the report box in one piece once the run
  // has returned (a microtask, so before anything the page says after
  // it): a box grown a line at a time costs the whole box again for each
  // line.
  let reportLines = null;
  function reportLater(line) {
    if (!reportLines) {
      reportLines = [];
      queueMicrotask(() => {
        report.textContent += reportLines.join('\n') + '\n';
        reportLines = null;
      });
    }
    reportLines.push(line);
  }

  // The largest file the page opens.  The page holds a word list several
  // times over while it prepares it (the file, its bytes in the program,
  // the dictionary made of them, its index, the sorting), within the
  // 2 GiB a page's WebAssembly memory can grow to; a larger file ends in
  // the program running out of memory, and one beyond 2 GiB cannot even
  // be read into the page.  The kalmprep program has no such limit.
  const MAX_FILE_BYTES = 256 * 1024 * 1024;

  // Refuses a file beyond MAX_FILE_BYTES before a byte of it is read.
  function checkSize(file) {
    if (file.size <= MAX_FILE_BYTES) return;
    const mib = (n) => Math.round(n / (1024 * 1024)) + ' MiB';
    throw new Error(file.name + ' is ' + mib(file.size) + ', more than the ' + mib(MAX_FILE_BYTES) +
      ' the page can open (prepare it with the kalmprep program instead)');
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
      print: (line) => { reportLater(line); },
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
      kalmorStopped: false,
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
  //
  // A text still on its way: the viewer starts on an empty text file, and
  // every key typed meanwhile is held in the page (kalmorHeld), not handed
  // to the viewer, so no look-up can run before the text is whole; the
  // held keys go to the viewer in the order typed once the text is in
  // place (textArrived).  The whole text goes into the file system in one
  // write, between two of the viewer's waits, and the viewer's look-up
  // opens its files again when the text file is no longer the one it
  // opened, so the first look-up reads the whole text.  The page holds
  // every key, not only those that would look a word up: which keys do is
  // the viewer's business (and depends on what is open), and the text is
  // there a moment after the first screen.
  async function startViewer(ready = null) {
    page.phase = 'loading';
    const module = await (ready || viewerModule());
    const d = dictionary;
    // The module's files are the page's own bytes, not copies: the viewer
    // only reads them.
    module.FS.writeFile('/kalmor/kalmor.txt', d.text || new Uint8Array(0), { canOwn: true });
    module.FS.writeFile('/kalmor/kalmor.idx', d.index, { canOwn: true });
    if (d.config) module.FS.writeFile('/kalmor/kalmor.cfg', d.config);
    module.kalmorHeld = d.text ? null : [];
    textMode.textContent = '';
    stopViewer(viewer);
    viewer = module;
    page.runs++;
    page.phase = 'running';
    page.textPending = !d.text;
    module.callMain([]);
    focusTyping();
    if (!d.text) d.arriving.then((text) => textArrived(module, text), (error) => textFailed(module, error));
  }

  // The text of the dictionary the module runs on is here: into its file
  // system, and the keys held meanwhile to the viewer.
  function textArrived(module, text) {
    if (viewer !== module) return;
    module.FS.writeFile('/kalmor/kalmor.txt', text, { canOwn: true });
    const held = module.kalmorHeld;
    module.kalmorHeld = null;
    page.textPending = false;
    page.textInPlaceMs = performance.now();
    if (held.length) {
      module.kalmorKeys.push(...held);
      wakeViewer();
    }
  }

  // The text never came: the viewer, which has only its empty file, is
  // stopped and covered by the message.
  function textFailed(module, error) {
    if (viewer !== module) return;
    stopViewer(module);
    viewer = null;
    page.textPending = false;
    textMode.textContent = 'Error: ' + error.message;
    showTextMode(true);
    fail(error);
  }

  // Stops a run of the viewer for good, wherever it waits: it wakes no
  // more, draws no more and takes no keys, and once the page lets go of
  // its module nothing holds it (page_wait, web_frontend.cpp).  A run
  // that has ended is parked already.
  function stopViewer(module) {
    if (!module) return;
    module.kalmorStopped = true;
    if (module.kalmorWake) module.kalmorWake();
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

  // Hands the viewer keys, or holds them while its text is on its way.
  function handOn(keys) {
    if (viewer.kalmorHeld) {
      viewer.kalmorHeld.push(...keys);
      return;
    }
    viewer.kalmorKeys.push(...keys);
    wakeViewer();
  }

  // A key by its KeyboardEvent.code, with the PC_MOD_* bits
  // (frontends/pc_keyboard.h) and the Shift keys held.
  function pressKey(code, modifiers, shift) {
    if (!viewer || restarted()) return;
    handOn([{ code, modifiers, shift }]);
  }

  // Text, typed as the keys that make its characters.
  function typeText(text) {
    if (!viewer || !text || restarted()) return;
    handOn(Array.from(text, (ch) => ({ character: ch.codePointAt(0) })));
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
    checkSize(file);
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

  // A response's body in one buffer.  With its length known (and the
  // body not re-encoded on its way, which makes Content-Length the encoded
  // length), it is read straight into a buffer of that length, one piece
  // after the other into its place; else as the browser gathers it.
  async function bodyOf(response) {
    const length = Number(response.headers.get('Content-Length'));
    const encoding = response.headers.get('Content-Encoding');
    let reader = null;
    if (response.body && Number.isSafeInteger(length) && length > 0 && (!encoding || encoding === 'identity')) {
      try {
        reader = response.body.getReader({ mode: 'byob' });
      } catch (e) {
        reader = null;   // a browser without byte streams for a fetch's body
      }
    }
    if (!reader) return new Uint8Array(await response.arrayBuffer());
    let buffer = new ArrayBuffer(length), at = 0;
    while (at < length) {
      // Each read takes the buffer and gives it back with its piece in place.
      const { value, done } = await reader.read(new Uint8Array(buffer, at, length - at));
      if (done) break;
      buffer = value.buffer;
      at += value.byteLength;
    }
    if (at < length) throw new Error('the answer ended after ' + at + ' of ' + length + ' bytes');
    reader.releaseLock();
    return new Uint8Array(buffer);
  }

  // One of the sample's files; any failure (no answer, an error answer,
  // an answer cut short) is the one message the page gives for it.
  async function download(started, url) {
    try {
      const response = await (started || fetch(url));
      if (!response.ok) throw new Error(url + ': ' + response.status);
      return await bodyOf(response);
    } catch (e) {
      console.warn(url, e);
      throw new Error('the sample dictionary could not be loaded');
    }
  }

  // The viewer's module is made while the sample downloads, and it starts
  // once the index is there; the text comes behind it.  The text's body is
  // read only once the viewer has drawn its first screen: its pieces are
  // taken on the page's one thread, where they would hold up the index
  // and the program's start (the browser downloads on meanwhile).
  async function loadSample() {
    const ready = viewerModule();
    let started;
    const text = new Promise((resolve) => { started = resolve; }).then(() => download(early.text, SAMPLE.text));
    text.catch(() => {});   // taken by each run that waits for it (startViewer)
    const [index] = await Promise.all([download(early.index, SAMPLE.index), ready]);
    const sample = { name: SAMPLE.name, text: null, index, config: null, arriving: text };
    sampleDictionary = sample;
    text.then((bytes) => {
      sample.text = bytes;
      sample.arriving = null;
    }, () => {
      if (sampleDictionary === sample) sampleDictionary = null;
    });
    await useDictionary(sample, ready);
    started();
  }

  fit();
  loadSample().catch(fail);
})();
