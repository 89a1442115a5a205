// Drives build/bin/QuenbryWidget the way the desktop host does: JSON lines on
// its stdin and stdout, log lines on its stderr.
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import path from 'node:path';

export function startWidget(root, log, env = {}) {
  const child = spawn(path.join(root, 'build/bin/QuenbryWidget'), [], {
    stdio: ['pipe', 'pipe', 'pipe'],
    env: { ...process.env, QUENBRY_PLATFORM: 'sim', ...env },
  });
  const waiters = [];
  const received = [];
  createInterface({ input: child.stdout }).on('line', (line) => {
    log(`widget → host  ${line}`);
    const message = JSON.parse(line);
    received.push(message);
    for (const w of [...waiters]) {
      if (w.channel === message.channel) {
        waiters.splice(waiters.indexOf(w), 1);
        w.resolve(message);
      }
    }
  });
  createInterface({ input: child.stderr }).on('line', (line) => log(`widget log     ${line}`));
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));

  return {
    received,
    send(channel, payload) {
      const message = payload === undefined ? { channel } : { channel, payload };
      const line = JSON.stringify(message);
      log(`host → widget  ${line}`);
      child.stdin.write(line + '\n');
    },
    next(channel) {
      const seen = received.find((m) => m.channel === channel);
      if (seen) return Promise.resolve(seen);
      return new Promise((resolve) => waiters.push({ channel, resolve }));
    },
    async close() {
      child.stdin.end();
      return exited;
    },
  };
}

export function snapshot(overrides = {}) {
  return {
    phase: 'idle',
    hotkeyLabel: 'Fn',
    primaryHotKey: 'Fn',
    pushToTalkHotKey: 'Fn',
    widgetPlacement: 'right',
    widgetVisibilityMode: 'always_visible',
    widgetMode: 'everyday',
    pauseMediaWhileRecording: true,
    bubbleEnabled: true,
    audioLevel: 0,
    audioSamples: [],
    hasTranscript: false,
    toneOptions: [
      { id: 'casual', label: 'Casual', description: 'Relaxed and friendly' },
      { id: 'formal', label: 'Formal', description: 'Polished and precise' },
    ],
    activeToneId: 'casual',
    toneLabel: 'Casual',
    isProcessing: false,
    ...overrides,
  };
}
