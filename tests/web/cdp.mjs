// A small client of the DevTools protocol over Chromium's pipe
// (--remote-debugging-pipe: commands on fd 3, replies and events on fd 4,
// each a JSON text ended by a NUL byte), enough to drive one page.
import { spawn } from 'node:child_process';

// A command the browser has not answered in this time fails: a page stuck
// in a loop answers nothing, and the test must fail rather than wait for
// its own timeout.
const REPLY_DEADLINE_MS = 60000;

// Starts headless Chromium with a profile in profileDir.  Resolves to a
// browser with send(method, params, sessionId), on(method, handler),
// openPage() and close().
export async function launchChromium(executable, profileDir) {
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--user-data-dir=' + profileDir, '--remote-debugging-pipe', '--window-size=1400,900',
    'about:blank',
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');   // root has no sandbox
  const child = spawn(executable, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (d) => { stderr = (stderr + d).slice(-4000); });
  const commands = child.stdio[3];
  const replies = child.stdio[4];
  const pending = new Map();
  const handlers = new Map();
  let nextId = 1;
  let buffered = Buffer.alloc(0);
  let exited = null;

  replies.on('data', (chunk) => {
    buffered = Buffer.concat([buffered, chunk]);
    let end;
    while ((end = buffered.indexOf(0)) >= 0) {
      const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
      buffered = buffered.subarray(end + 1);
      if (message.id !== undefined) {
        const p = pending.get(message.id);
        pending.delete(message.id);
        if (!p) continue;
        clearTimeout(p.timer);
        if (message.error) p.reject(new Error(p.method + ': ' + message.error.message));
        else p.resolve(message.result);
      } else {
        for (const h of handlers.get(message.method) || []) h(message.params, message.sessionId);
      }
    }
  });
  child.on('exit', (code, signal) => {
    exited = 'Chromium exited (' + (signal || code) + '): ' + stderr;
    for (const p of pending.values()) {
      clearTimeout(p.timer);
      p.reject(new Error(exited));
    }
    pending.clear();
  });
  commands.on('error', () => {});

  function send(method, params = {}, sessionId = undefined) {
    if (exited) return Promise.reject(new Error(exited));
    const id = nextId++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        pending.delete(id);
        reject(new Error(method + ': no reply within ' + REPLY_DEADLINE_MS / 1000 + ' s (is the page stuck?)'));
      }, REPLY_DEADLINE_MS);
      pending.set(id, { resolve, reject, method, timer });
      commands.write(JSON.stringify(message) + '\0');
    });
  }

  function on(method, handler) {
    if (!handlers.has(method)) handlers.set(method, []);
    handlers.get(method).push(handler);
  }

  // The first page target, attached; its commands take its session.
  async function openPage() {
    const { targetInfos } = await send('Target.getTargets');
    let target = targetInfos.find((t) => t.type === 'page');
    if (!target) target = { targetId: (await send('Target.createTarget', { url: 'about:blank' })).targetId };
    const { sessionId } = await send('Target.attachToTarget', { targetId: target.targetId, flatten: true });
    const page = {
      sessionId,
      send: (method, params) => send(method, params, sessionId),
      // The value of a JavaScript expression in the page, awaited.
      async evaluate(expression) {
        const r = await send('Runtime.evaluate',
          { expression, awaitPromise: true, returnByValue: true }, sessionId);
        if (r.exceptionDetails)
          throw new Error('in the page: ' + (r.exceptionDetails.exception?.description || r.exceptionDetails.text));
        return r.result.value;
      },
    };
    await page.send('Page.enable');
    await page.send('Runtime.enable');
    // Key events reach the focused element although no window has the focus.
    await page.send('Emulation.setFocusEmulationEnabled', { enabled: true });
    return page;
  }

  // Ends Chromium and waits until it has gone, at most a few seconds.
  async function close() {
    if (exited) return;
    const gone = new Promise((resolve) => child.once('exit', resolve));
    send('Browser.close').catch(() => {});
    const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
    await gone;
    clearTimeout(timer);
  }

  // The pipe answers once the browser is up.
  await send('Browser.getVersion');
  return { send, on, openPage, close, pid: child.pid };
}
