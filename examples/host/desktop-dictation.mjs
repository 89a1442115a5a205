// A whole dictation on a real X desktop (run inside scripts/desktop-session):
// a GTK application holds the focus, the push-to-talk key (Right Option, the
// X key Alt_R) is pressed and released through XTest, the widget captures the
// microphone from PulseAudio while a spoken phrase plays into the null sink
// it listens to, the speech helper transcribes the captured audio, and the
// widget inserts the transcript into the application's field through
// accessibility (AT-SPI) and verifies it. Screenshots of the screen (the
// application and the widget) are saved while recording and after the
// insertion.
//   node examples/host/desktop-dictation.mjs [--bin <dir>] [--out <dir>]
// Exits 1 unless the field ends up holding the transcript.
import { spawn, execFile, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { speak, startHelper } from './speech.mjs';
import { snapshot } from './widget.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const GTK_APP = path.join(root, 'tests/linux/gtk/gtk_text_app.py');
const SCREENSHOT = path.join(root, 'examples/host/x11-screenshot.py');
const PHRASE = 'please open the door';
const BUNDLE_ID = 'quenbrygtknotes';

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

function startApp(log) {
  const child = spawn('/usr/bin/python3', [GTK_APP, '--focus', 'view', '--view', 'Meeting notes: '], {
    stdio: ['pipe', 'pipe', 'ignore'],
  });
  const out = lines(child, null, 'app');
  return {
    child,
    ready: () => out.next((l) => l === 'ready', 20000, '"ready"'),
    async text() {
      const reply = out.next((l) => l.startsWith('{'), 10000, 'text');
      child.stdin.write('text\n');
      return JSON.parse(await reply);
    },
    quit() {
      child.stdin.end('quit\n');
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
// right edge) enlarged as <name>-widget.png.
async function screenshot(out, name, log) {
  for (const [file, extra] of [[`${name}.png`, []], [`${name}-widget.png`, ['--crop', '1200', '360', '80', '80', '--scale', '4']]]) {
    const r = await run('/usr/bin/python3', [SCREENSHOT, path.join(out, file), ...extra]);
    log(r.status === 0 ? `screenshot: ${path.relative(root, path.join(out, file))}` : `screenshot failed: ${r.stderr.trim()}`);
  }
}

export async function runDesktopDictation(log, { bin = path.join(root, 'build/bin'), out = path.join(root, 'build/demo/desktop') } = {}) {
  mkdirSync(out, { recursive: true });
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quenbry-desktop-'));
  const app = startApp(log);
  let widget;
  let helper;
  try {
    await app.ready();
    await waitUntilAccessible(bin);
    log(`app: GTK field before: ${JSON.stringify((await app.text()).view)}`);

    // 16 kHz mono 16-bit speech to play into the sink the microphone hears.
    speak(dir, PHRASE, 'slt', 'phrase');
    const wav = path.join(dir, 'phrase16.wav');
    execFileSync('sox', [path.join(dir, 'phrase.wav'), '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer', wav]);

    widget = startWidget(bin, log);
    await widget.next('widget-bridge:request-state');
    widget.send('widget-bridge:state-changed', snapshot({ primaryHotKey: '', pushToTalkHotKey: 'RightOption', hotkeyLabel: 'R⌥' }));
    await widget.logged('push-to-talk key set to RightOption');
    helper = startHelper({ QUENBRY_PLATFORM: 'linux' }, log, path.join(bin, 'QuenbrySpeech'));

    log('$ xdotool keydown Alt_R   (the push-to-talk key, through XTest)');
    execFileSync('xdotool', ['keydown', 'Alt_R']);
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

    log('$ xdotool keyup Alt_R');
    execFileSync('xdotool', ['keyup', 'Alt_R']);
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
    const field = (await app.text()).view;
    log(`app: GTK field after: ${JSON.stringify(field)}`);
    await sleep(300);
    await screenshot(out, 'inserted', log);
    const landed = result.payload?.success === true && result.payload?.verified !== false && field.includes(transcript);
    log(landed ? `dictation: "${transcript}" landed, verified, in ${BUNDLE_ID}'s field`
               : `dictation: FAILED (${JSON.stringify(result.payload)})`);
    return { transcript, field, result: result.payload, landed };
  } finally {
    if (widget) log(`widget exited with status ${await widget.close()}`);
    if (helper) log(`speech helper exited with status ${await helper.close()}`);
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
