// Microphone capture into the audio pipe, driven the way the desktop host
// does: it hands the widget a pipe as descriptor 3 ("WIDGET_AUDIO_PIPE_FD"),
// asks for a capture over the bridge and reads raw 16 kHz s16le mono PCM.
//
// 1. A spoken sample (espeak-ng, then sox to 16 kHz mono) is the simulated
//    microphone; the bytes in the pipe are checked against it sample by
//    sample. A simulated music player is paused for the recording and resumed
//    after it.
// 2. Where a PulseAudio server answers, two seconds from the real default
//    source.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { snapshot } from './widget.mjs';

const WIDGET = process.env.QUENBRY_WIDGET_PROGRAM ?? fileURLToPath(new URL('../../build/bin/QuenbryWidget', import.meta.url));
const PHRASE = 'this is a dictation through the audio pipe';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The spoken phrase as a 16 kHz mono 16-bit WAV file, and its samples.
function speakWav(dir) {
  const spoken = join(dir, 'spoken.wav');
  const wav = join(dir, 'microphone.wav');
  execFileSync('espeak-ng', ['-v', 'en-us', '-s', '140', '-w', spoken, PHRASE]);
  execFileSync('sox', [spoken, '-r', '16000', '-c', '1', '-b', '16', '-e', 'signed-integer', wav]);
  const raw = join(dir, 'microphone.raw');
  execFileSync('sox', [wav, '-t', 'raw', raw]);
  return { wav, samples: readFileSync(raw) };
}

// The widget with the bridge on stdio and the audio pipe on descriptor 3.
function startWidgetWithPipe(env, log) {
  const child = spawn(WIDGET, [], {
    stdio: ['pipe', 'pipe', 'pipe', 'pipe'],
    env: { ...process.env, ...env, WIDGET_AUDIO_PIPE_FD: '3' },
  });
  const received = [];
  const waiters = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    log(`widget → host  ${line}`);
    const message = JSON.parse(line);
    received.push(message);
    for (const w of waiters.splice(0)) {
      if (w.channels.includes(message.channel)) w.resolve(message);
      else waiters.push(w);
    }
  });
  createInterface({ input: child.stderr }).on('line', (line) => log(`widget log     ${line}`));
  const chunks = [];
  let bytes = 0;
  child.stdio[3].on('data', (chunk) => {
    chunks.push(chunk);
    bytes += chunk.length;
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return {
    send(channel, payload) {
      const line = JSON.stringify(payload === undefined ? { channel } : { channel, payload });
      log(`host → widget  ${line}`);
      child.stdin.write(line + '\n');
    },
    next(...channels) {
      const seen = received.find((m) => channels.includes(m.channel));
      if (seen) {
        received.splice(received.indexOf(seen), 1);
        return Promise.resolve(seen);
      }
      return new Promise((resolve) => waiters.push({ channels, resolve }));
    },
    async audioBytes(count, timeoutMs = 30000) {
      const deadline = Date.now() + timeoutMs;
      while (bytes < count && Date.now() < deadline) await sleep(20);
      return Buffer.concat(chunks);
    },
    async close() {
      child.stdin.end();
      return exited;
    },
  };
}

async function captureFromSimulatedMicrophone(dir, log) {
  const { wav, samples } = speakWav(dir);
  log(`audio: "${PHRASE}", ${(samples.length / 2 / 16000).toFixed(1)} s spoken by espeak-ng`);
  const fixture = join(dir, 'desktop.json');
  writeFileSync(fixture, JSON.stringify({
    workspace: { applications: [{ bundleId: 'com.example.music', name: 'Music', pid: 600 }] },
    microphones: { devices: [{ name: 'Built-in Microphone', generator: 'silence' }, { name: 'Demo Microphone', wav }] },
    players: { players: [{ bundleId: 'com.example.music', playing: true, stopsAfter: 2, startsAfter: 0.3 }] },
  }));
  const widget = startWidgetWithPipe({ QUENBRY_PLATFORM: 'sim', QUENBRY_SIM_DESKTOP: fixture }, log);
  await widget.next('widget-bridge:request-state');
  widget.send('widget-bridge:state-changed', snapshot({ phase: 'recording' })); // media pauses
  widget.send('widget-bridge:audio-capture-start', { requestId: 'demo-1', deviceLabel: 'demo microphone' });
  const started = await widget.next('widget-bridge:audio-capture-started', 'widget-bridge:audio-capture-error');
  if (started.channel !== 'widget-bridge:audio-capture-started') throw new Error(`capture failed: ${JSON.stringify(started)}`);
  const pcm = await widget.audioBytes(samples.length);
  widget.send('widget-bridge:audio-capture-stop');
  await sleep(2500); // the pause verdict comes 2 s after the pause, when the music has gone quiet
  widget.send('widget-bridge:state-changed', snapshot({ phase: 'idle' })); // media resumes
  await sleep(300);
  log(`audio: widget exited with status ${await widget.close()}`);
  const same = pcm.length >= samples.length && pcm.subarray(0, samples.length).equals(samples);
  log(`audio: the pipe carried ${pcm.length / 2} samples; the first ${samples.length / 2} are ` +
      (same ? 'exactly the microphone\'s' : 'NOT the microphone\'s'));
  if (!same) throw new Error('the pipe did not carry the microphone samples');
}

function pulseAudioRunning() {
  try {
    execFileSync('pactl', ['info'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
}

async function captureFromPulseAudio(log) {
  const widget = startWidgetWithPipe({ QUENBRY_PLATFORM: 'linux' }, log);
  await widget.next('widget-bridge:request-state');
  widget.send('widget-bridge:audio-capture-start', { requestId: 'demo-real' });
  const reply = await widget.next('widget-bridge:audio-capture-started', 'widget-bridge:audio-capture-error');
  if (reply.channel === 'widget-bridge:audio-capture-started') {
    const pcm = await widget.audioBytes(2 * 32000, 10000);
    widget.send('widget-bridge:audio-capture-stop');
    let sum = 0;
    const n = Math.floor(pcm.length / 2);
    for (let i = 0; i < n; i++) sum += pcm.readInt16LE(2 * i) ** 2;
    log(`audio: ${(n / 16000).toFixed(1)} s from the default PulseAudio source, RMS ${Math.sqrt(sum / Math.max(n, 1)).toFixed(0)}`);
  }
  log(`audio: widget exited with status ${await widget.close()}`);
}

export async function runAudioDemo(log) {
  const dir = mkdtempSync(join(tmpdir(), 'quenbry-audio-demo-'));
  try {
    await captureFromSimulatedMicrophone(dir, log);
    if (!process.env.DISPLAY) {
      log('audio: no X display (DISPLAY), which the widget needs under linux; skipping the real microphone');
    } else if (pulseAudioRunning()) {
      await captureFromPulseAudio(log);
    } else {
      log('audio: no PulseAudio server answers; skipping the real microphone');
    }
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// Run on its own: node examples/host/audio.mjs
if (process.argv[1] === fileURLToPath(import.meta.url)) {
  await runAudioDemo((line) => console.log(line));
}
