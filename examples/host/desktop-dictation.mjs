// A whole dictation on a real desktop, X11 (run inside scripts/desktop-session)
// or Wayland (inside scripts/wayland-session, with WAYLAND_DISPLAY and no
// DISPLAY): a GTK application holds the focus, the push-to-talk key (Right
// Option, the key Alt_R) is pressed and released (through XTest on X11,
// through a virtual keyboard on Wayland), the widget captures the
// microphone from PulseAudio while a spoken phrase plays into the null sink
// it listens to, the speech helper transcribes the captured audio, and the
// widget inserts the transcript into the application's field through
// accessibility (AT-SPI) and verifies it. Screenshots of the screen (the
// application and the widget) are saved while recording and after the
// insertion.
//   node examples/host/desktop-dictation.mjs [--bin <dir>] [--out <dir>]
// Exits 1 unless the field ends up holding the transcript.
import { spawn, spawnSync, execFile, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { speak, startHelper } from './speech.mjs';
import { snapshot } from './widget.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const SCREENSHOT = path.join(root, 'examples/host/x11-screenshot.py');
const WAYLAND = Boolean(process.env.WAYLAND_DISPLAY) && !process.env.DISPLAY;
const PHRASE = 'please open the door';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const run = (program, args, env = {}) =>
  new Promise((resolve) => {
    execFile(program, args, { env: { ...process.env, ...env } }, (error, stdout, stderr) =>
      resolve({ status: error ? (error.code ?? 1) : 0, stdout, stderr }));
  });

// A child speaking JSON (or plain) lines on stdout; `next(test)` waits for a
// line that passes `test`, up to `ms`.
function lines(child, log, tag) {
  const seen = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    if (log) log(`${tag} ${line}`);
    seen.push(line);
    for (const w of waiters.splice(0)) {
      if (w.test(line)) w.resolve(line);
      else waiters.push(w);
    }
  });
  return {
    next(test, ms = 20000, what = 'a line') {
      return new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`${tag}: no ${what} within ${ms} ms`)), ms);
        waiters.push({ test, resolve: (line) => { clearTimeout(timer); resolve(line); } });
      });
    },
  };
}

// `name`: the program name, which becomes the application's name on the
// accessibility bus (Wayland only).
function startApp(name) {
  const args = WAYLAND
    ? [path.join(root, 'tests/wayland/gtk/gtk_wayland_text_app.py'), '--text', 'Meeting notes: ', ...(name ? ['--name', name] : [])]
    : [path.join(root, 'tests/linux/gtk/gtk_text_app.py'), '--focus', 'view', '--view', 'Meeting notes: '];
  const child = spawn('/usr/bin/python3', args, { stdio: ['pipe', 'pipe', 'ignore'] });
  const out = lines(child, null, 'app');
  const exited = new Promise((resolve) => child.on('exit', resolve));
  return {
    child,
    exited,
    ready: () => out.next((l) => l === 'ready', 20000, '"ready"'),
    async text() {
      const reply = out.next((l) => l.startsWith('{'), 10000, 'text');
      child.stdin.write('text\n');
      const text = JSON.parse(await reply);
      return WAYLAND ? text.text : text.view;
    },
    quit() {
      if (!child.stdin.writableEnded) child.stdin.end('quit\n');
    },
  };
}

function startWidget(bin, log) {
  const child = spawn(path.join(bin, 'QuenbryWidget'), [], {
    stdio: ['pipe', 'pipe', 'pipe', 'pipe'],
    env: { ...process.env, QUENBRY_PLATFORM: 'linux', WIDGET_AUDIO_PIPE_FD: '3' },
  });
  const stderr = [];
  const stderrWaiters = [];
  createInterface({ input: child.stderr }).on('line', (line) => {
    log(`widget log     ${line}`);
    stderr.push(line);
    for (const w of stderrWaiters.splice(0)) {
      if (line.includes(w.text)) w.resolve();
      else stderrWaiters.push(w);
    }
  });
  const out = lines(child, log, 'widget → host ');
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    child,
    audio: child.stdio[3],
    send(channel, payload) {
      const line = JSON.stringify(payload === undefined ? { channel } : { channel, payload });
      if (channel !== 'widget-bridge:recording-patch') log(`host → widget  ${line}`);
      child.stdin.write(line + '\n');
    },
    async next(...channels) {
      const line = await out.next((l) => channels.includes(JSON.parse(l).channel), 20000, channels.join(' or '));
      return JSON.parse(line);
    },
    logged(text) {
      if (stderr.some((l) => l.includes(text))) return Promise.resolve();
      return new Promise((resolve) => stderrWaiters.push({ text, resolve }));
    },
    close() {
      child.stdin.end();
      return exited;
    },
  };
}

// The registry lists an application a little after its window shows: ask
// textdrop (the engine) until it finds the focused field.
async function waitUntilAccessible(bin) {
  for (let i = 0; i < 100; i++) {
    const r = await run(path.join(bin, 'textdrop'), ['--selected-text'], { QUENBRY_PLATFORM: 'linux' });
    if (r.stderr.includes('selected-text: focused role=AXTextArea')) return;
    await sleep(100);
  }
  throw new Error('the GTK application never showed a focused field through accessibility');
}

// The whole screen as <name>.png, and the widget (at the middle of the
// right edge) enlarged as <name>-widget.png: from the X display, or on
// Wayland by grim.
async function screenshot(out, name, log) {
  const shots = WAYLAND
    ? [[`${name}.png`, (file) => ['grim', [file]]],
       [`${name}-widget.png`, (file) => ['grim', ['-g', '1200,360 80x80', '-s', '4', file]]]]
    : [[`${name}.png`, (file) => ['/usr/bin/python3', [SCREENSHOT, file]]],
       [`${name}-widget.png`, (file) => ['/usr/bin/python3', [SCREENSHOT, file, '--crop', '1200', '360', '80', '80', '--scale', '4']]]];
  for (const [file, command] of shots) {
    const r = await run(...command(path.join(out, file)));
    log(r.status === 0 ? `screenshot: ${path.relative(root, path.join(out, file))}` : `screenshot failed: ${r.stderr.trim()}`);
  }
}

// On Wayland, the same transcript by the engine's two other ways in, while
// the widget shows: formatted, it is pasted (rich flavours through the
// data-control clipboard and Control+V from the virtual keyboard), and the
// user's clipboard must come back; into an application the engine takes
// for a terminal, it is typed. Both must land, verified.
async function otherWaysIn(widget, app, transcript, log) {
  const userClipboard = "the user's clipboard ✂";
  // wl-copy stays behind to serve the copy: no pipes to wait on.
  spawnSync('wl-copy', [userClipboard], { stdio: 'ignore' });
  log(`$ wl-copy "${userClipboard}"`);
  widget.send('widget-bridge:paste-ready', { text: `**${transcript}**`, requestId: 'desktop-paste' });
  const pasted = (await widget.next('widget-bridge:paste-result')).payload;
  const field = await app.text();
  log(`app: GTK field after the formatted text: ${JSON.stringify(field)} (${pasted.method}, verified ${pasted.verified})`);
  // The engine puts the user's clipboard back a moment after the paste.
  let clipboard = '';
  for (let i = 0; i < 50 && clipboard !== userClipboard; i++) {
    await sleep(100);
    clipboard = (await run('wl-paste', ['--no-newline'])).stdout;
  }
  log(`clipboard after the paste: ${JSON.stringify(clipboard)}`);
  const pasteLanded = pasted.success && pasted.verified && field.endsWith(`${transcript}${transcript}`) && clipboard === userClipboard;

  const terminal = startApp('kitty');
  try {
    await terminal.ready();
    widget.send('widget-bridge:paste-ready', { text: transcript, requestId: 'desktop-typed' });
    const typed = (await widget.next('widget-bridge:paste-result')).payload;
    // The keys are still arriving when the engine answers.
    let text = await terminal.text();
    for (let i = 0; i < 50 && !text.endsWith(transcript); i++) {
      await sleep(100);
      text = await terminal.text();
    }
    log(`app: "kitty" field after typing: ${JSON.stringify(text)} (${typed.method}, verified ${typed.verified})`);
    const typedLanded = typed.success && typed.verified && text.endsWith(transcript);
    log(pasteLanded && typedLanded ? 'dictation: pasted with the clipboard put back, and typed, both verified'
                                   : 'dictation: FAILED by paste or by typing');
    return pasteLanded && typedLanded;
  } finally {
    terminal.quit();
  }
}

// With no field to write to, textdrop leaves the text on the clipboard. No
// clipboard manager runs on this bare X desktop: the keeper process serves
// the text after textdrop has exited.
async function clipboardAfterExit(bin, transcript, log) {
  const r = await run(path.join(bin, 'textdrop'), [transcript], { QUENBRY_PLATFORM: 'linux' });
  let status = '';
  try {
    status = JSON.parse(r.stdout).status;
  } catch {}
  const kept = (await run('xclip', ['-selection', 'clipboard', '-o'])).stdout;
  log(`textdrop with no window to write to: ${status}, exit ${r.status}; after it exited the clipboard holds ${JSON.stringify(kept)}`);
  const ok = status === 'NO_FOCUSED_FIELD' && kept === transcript;
  log(ok ? 'clipboard: the text outlived textdrop (kept by quenbry-clipboard-keeper)' : 'clipboard: FAILED, the text left with textdrop');
  return ok;
}

// The push-to-talk key: XTest through xdotool on X11; on Wayland a virtual
// keyboard of its own (quenbry-wayland-keys), which the compositor's key
// bindings see as they would a keyboard.
function startKeys(bin, log) {
  if (!WAYLAND) {
    return {
      async press(verb, key) {
        log(`$ xdotool key${verb} ${key}`);
        execFileSync('xdotool', [`key${verb}`, key]);
      },
      close() {},
    };
  }
  const child = spawn(path.join(bin, 'quenbry-wayland-keys'), [], { stdio: ['pipe', 'pipe', 'inherit'] });
  const out = lines(child, null, 'keys');
  return {
    async press(verb, key) {
      log(`$ quenbry-wayland-keys: ${verb} ${key}`);
      const done = out.next((l) => l === 'ok', 5000, '"ok"');
      child.stdin.write(`${verb} ${key}\n`);
      await done;
    },
    close() {
      child.stdin.end();
    },
  };
}

export async function runDesktopDictation(log, { bin = path.join(root, 'build/bin'), out = path.join(root, 'build/demo/desktop') } = {}) {
  mkdirSync(out, { recursive: true });
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quenbry-desktop-'));
  const app = startApp(WAYLAND ? 'quenbry-notes' : undefined);
  const keys = startKeys(bin, log);
  let widget;
  let helper;
  try {
    await app.ready();
    await waitUntilAccessible(bin);
    log(`app: GTK field before: ${JSON.stringify(await app.text())}`);

    // 16 kHz mono 16-bit speech to play into the sink the microphone hears.
    speak(dir, PHRASE, 'slt', 'phrase');
    const wav = path.join(dir, 'phrase16.wav');
    execFileSync('sox', [path.join(dir, 'phrase.wav'), '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer', wav]);

    widget = startWidget(bin, log);
    await widget.next('widget-bridge:request-state');
    widget.send('widget-bridge:state-changed', snapshot({ primaryHotKey: '', pushToTalkHotKey: 'RightOption', hotkeyLabel: 'R⌥' }));
    await widget.logged('push-to-talk key set to RightOption');
    helper = startHelper({ QUENBRY_PLATFORM: 'linux' }, log, path.join(bin, 'QuenbrySpeech'));

    await keys.press('down', 'Alt_R');
    await widget.next('widget-bridge:start-recording');
    widget.send('widget-bridge:state-changed', snapshot({ phase: 'recording', pushToTalkHotKey: 'RightOption', primaryHotKey: '' }));
    helper.send({ type: 'start-stream' });
    const ready = await helper.waitFor('ready', 'error');
    if (ready.type !== 'ready') throw new Error(`the speech helper did not start: ${JSON.stringify(ready)}`);
    // Captured PCM (s16le) goes on to the recogniser as float32, as it comes.
    let pending = Buffer.alloc(0);
    let captured = 0;
    let levels = Array(8).fill(0);
    widget.audio.on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      const samples = Math.floor(pending.length / 2);
      const floats = Buffer.alloc(samples * 4);
      for (let i = 0; i < samples; i++) floats.writeFloatLE(pending.readInt16LE(2 * i) / 32768, 4 * i);
      pending = pending.subarray(samples * 2);
      captured += samples;
      if (samples === 0) return;
      helper.send({ type: 'append-audio', audioBase64: floats.toString('base64') });
      // The widget's waveform follows the captured level.
      let sum = 0;
      for (let i = 0; i < samples; i++) sum += floats.readFloatLE(4 * i) ** 2;
      const level = Math.min(1, Math.sqrt(sum / samples) * 6);
      levels = [...levels.slice(1), Math.round(level * 100) / 100];
      widget.send('widget-bridge:recording-patch', { audioLevel: level, audioSamples: levels, hasTranscript: captured > 16000 });
    });
    widget.send('widget-bridge:audio-capture-start', { requestId: 'desktop-dictation' });
    const started = await widget.next('widget-bridge:audio-capture-started', 'widget-bridge:audio-capture-error');
    if (started.channel !== 'widget-bridge:audio-capture-started') throw new Error(`capture failed: ${JSON.stringify(started)}`);
    widget.send('widget-bridge:recording-started');

    log(`$ paplay -d dictation "${PHRASE}" (spoken by flite)`);
    const playing = run('paplay', ['-d', 'dictation', wav]);
    await sleep(800);
    await screenshot(out, 'recording', log);
    await playing;
    await sleep(600); // a little silence after the phrase ends the utterance

    await keys.press('up', 'Alt_R');
    await widget.next('widget-bridge:stop-recording');
    widget.send('widget-bridge:audio-capture-stop');
    await sleep(200);
    log(`audio: ${(captured / 16000).toFixed(1)} s captured from PulseAudio`);
    const stopped = helper.waitFor('stopped', 'error');
    helper.send({ type: 'stop-stream' });
    const end = await stopped;
    const transcript = (end.text ?? '').trim();
    log(`speech: transcript "${transcript}"`);
    if (!transcript) throw new Error('the recogniser heard nothing');

    widget.send('widget-bridge:state-changed', snapshot({ phase: 'idle', pushToTalkHotKey: 'RightOption', primaryHotKey: '' }));
    widget.send('widget-bridge:paste-ready', { text: transcript, requestId: 'desktop-dictation' });
    const result = await widget.next('widget-bridge:paste-result');
    const field = await app.text();
    log(`app: GTK field after: ${JSON.stringify(field)}`);
    await sleep(300);
    await screenshot(out, 'inserted', log);
    let landed = result.payload?.success === true && result.payload?.verified !== false && field.includes(transcript);
    log(landed ? `dictation: "${transcript}" landed, verified, in the GTK application's field (${result.payload.method})`
               : `dictation: FAILED (${JSON.stringify(result.payload)})`);
    if (WAYLAND && landed) landed = await otherWaysIn(widget, app, transcript, log);
    if (!WAYLAND && landed) {
      app.quit();
      await app.exited;
      landed = await clipboardAfterExit(bin, transcript, log);
    }
    return { transcript, field, result: result.payload, landed };
  } finally {
    if (widget) log(`widget exited with status ${await widget.close()}`);
    if (helper) log(`speech helper exited with status ${await helper.close()}`);
    keys.close();
    app.quit();
    rmSync(dir, { recursive: true, force: true });
  }
}

// Run on its own (inside scripts/desktop-session).
if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const arg = (name) => {
    const i = process.argv.indexOf(name);
    return i > 0 ? path.resolve(process.argv[i + 1]) : undefined;
  };
  const options = {};
  if (arg('--bin')) options.bin = arg('--bin');
  if (arg('--out')) options.out = arg('--out');
  const outcome = await runDesktopDictation((line) => console.log(line), options);
  process.exit(outcome.landed ? 0 : 1);
}
