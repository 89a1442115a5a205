// Starts the widget N times and reports the time to its first stdout line
// ("widget-bridge:request-state"), the host's wait before it can talk.
import { spawn } from 'node:child_process';

const runs = Number(process.argv[2] ?? 30);
const times = [];
for (let i = 0; i < runs; i++) {
  const start = process.hrtime.bigint();
  const child = spawn('build/bin/QuenbryWidget', [], {
    stdio: ['pipe', 'pipe', 'ignore'],
    env: { ...process.env, QUENBRY_PLATFORM: 'sim' },
  });
  await new Promise((resolve) => child.stdout.once('data', resolve));
  times.push(Number(process.hrtime.bigint() - start) / 1e6);
  child.stdin.end();
  await new Promise((resolve) => child.on('exit', resolve));
}
times.sort((a, b) => a - b);
const pick = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))].toFixed(2);
console.log(`widget start to first stdout line over ${runs} runs: median ${pick(0.5)} ms, p90 ${pick(0.9)} ms, min ${pick(0)} ms`);
