// Drives build/bin/QuenbrySpeech the way the desktop host does: checks the
// permission, starts a session, streams a spoken sample as base64 float32
// chunks of 100 ms at the pace of speech, stops, and logs every event line.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const PROGRAM = process.env.QUENBRY_SPEECH_PROGRAM ?? fileURLToPath(new URL('../../build/bin/QuenbrySpeech', import.meta.url));
const PHRASE = 'please open the door';
const CHUNK_FRAMES = 1600; // 100 ms at 16 kHz

// flite speaks the phrase (its voices sound to the model like natural speech);
// sox makes 16 kHz mono float32.
export function speak(dir, phrase, voice = 'slt', name = 'speech') {
  const spoken = join(dir, `${name}.wav`);
  const raw = join(dir, `${name}.f32`);
  execFileSync('flite', ['-voice', voice, '-t', phrase, '-o', spoken]);
  execFileSync('sox', [spoken, '-r', '16000', '-c', '1', '-b', '32', '-e', 'floating-point', '-t', 'raw', raw]);
  return readFileSync(raw);
}

function makeSample(dir) {
  return speak(dir, PHRASE);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Starts the helper with `env` and returns a driver for its JSON lines.
export function startHelper(env, log, program = PROGRAM) {
  const child = spawn(program, [], { env: { ...process.env, ...env }, stdio: ['pipe', 'pipe', 'inherit'] });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  const waiters = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    log(`speech <- ${line}`);
    const event = JSON.parse(line);
    for (const w of waiters.splice(0)) {
      if (!w.types.includes(event.type)) waiters.push(w);
      else w.resolve(event);
    }
  });
  const waitFor = (...types) => new Promise((resolve) => waiters.push({ types, resolve }));
  const send = (command) => {
    if (command.type !== 'append-audio') log(`speech -> ${JSON.stringify(command)}`);
    child.stdin.write(JSON.stringify(command) + '\n');
  };
  // One session: start, stream `audio` (float32) in 100 ms chunks at the pace
  // of speech, stop; resolves with the final text (or null on an error).
  // `driver.lastStopLatencyMs` is then the time from "stop-stream" to "stopped".
  const driver = { send, waitFor, lastStopLatencyMs: null };
  driver.dictate = async (audio) => {
    send({ type: 'start-stream' });
    const started = await waitFor('ready', 'error');
    if (started.type !== 'ready') return null;
    const chunkBytes = CHUNK_FRAMES * 4;
    let chunks = 0;
    for (let offset = 0; offset < audio.length; offset += chunkBytes) {
      send({ type: 'append-audio', audioBase64: audio.subarray(offset, offset + chunkBytes).toString('base64') });
      chunks += 1;
      await sleep(100);
    }
    log(`speech -> ${chunks} append-audio chunks`);
    const stopped = waitFor('stopped', 'error');
    const stopAt = performance.now();
    send({ type: 'stop-stream' });
    const end = await stopped;
    driver.lastStopLatencyMs = performance.now() - stopAt;
    return end.text ?? '';
  };
  driver.close = async () => {
    child.stdin.end();
    return exited;
  };
  return driver;
}

export async function runSpeechDemo(log) {
  const dir = mkdtempSync(join(tmpdir(), 'quenbry-speech-demo-'));
  try {
    const audio = makeSample(dir);
    log(`speech: "${PHRASE}", ${(audio.length / 4 / 16000).toFixed(1)} s of audio`);
    const helper = startHelper({ QUENBRY_PLATFORM: 'linux' }, log);
    helper.send({ type: 'check-permission' });
    await helper.waitFor('permission-status');
    const text = await helper.dictate(audio);
    if (text !== null) log(`speech: transcript "${text}"`);
    log(`speech: helper exited with status ${await helper.close()}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// The same helper on the simulated desktop: its recogniser is the desktop
// fixture's "speech" section (the fixture the widget loads too), and the
// control socket changes what the next session hears.
export async function runSimSpeechDemo(log, fixture, connectControl) {
  const dir = mkdtempSync(join(tmpdir(), 'quenbry-speech-sim-'));
  try {
    const socket = join(dir, 'control.sock');
    const helper = startHelper({ QUENBRY_PLATFORM: 'sim', QUENBRY_SIM_DESKTOP: fixture, QUENBRY_SIM_CONTROL: socket }, log);
    const silence = Buffer.alloc(CHUNK_FRAMES * 4 * 3); // 0.3 s; the script does not listen
    log(`speech: transcript "${await helper.dictate(silence)}" (from the fixture)`);
    const control = await connectControl(socket, log);
    await control.request({ op: 'set-speech', transcript: 'changed over the control socket' });
    control.close();
    log(`speech: transcript "${await helper.dictate(silence)}"`);
    log(`speech: helper exited with status ${await helper.close()}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Run on its own: node examples/host/speech.mjs
if (process.argv[1] === fileURLToPath(import.meta.url)) {
  await runSpeechDemo((line) => console.log(line));
}
