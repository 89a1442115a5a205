// Word error rate and stop-to-final latency of QuenbrySpeech, driven as the
// host drives it (100 ms chunks at the pace of speech), against pocketsphinx's
// own command-line decoder with its defaults on the same audio.
//
//   node bench/speech/wer.mjs [--set report|dev] [--modes kept,fresh,cold,baseline]
//
// Modes: "kept" one helper process for every dictation; "fresh" a new process
// per dictation, sharing the kept cepstral mean as a host's repeated starts
// do; "cold" a new process per dictation with nothing kept (every dictation
// is a first one); "baseline" pocketsphinx_continuous, a new process per file.
// The "dev" set is for trying decoder settings; report figures from "report".
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { speak, startHelper } from '../../examples/host/speech.mjs';

const PROGRAM = process.env.QUENBRY_SPEECH_PROGRAM ?? fileURLToPath(new URL('../../build/bin/QuenbrySpeech', import.meta.url));
const TESTDATA = '/usr/share/pocketsphinx/test/data';

// Harvard sentences, lists 1 to 3 (read speech with every common phoneme).
const HARVARD = [
  ['The birch canoe slid on the smooth planks.', 'Glue the sheet to the dark blue background.',
    "It's easy to tell the depth of a well.", 'These days a chicken leg is a rare dish.',
    'Rice is often served in round bowls.', 'The juice of lemons makes fine punch.',
    'The box was thrown beside the parked truck.', 'The hogs were fed chopped corn and garbage.',
    'Four hours of steady work faced us.', 'Large size in stockings is hard to sell.'],
  ['The boy was there when the sun rose.', 'A rod is used to catch pink salmon.',
    'The source of the huge river is the clear spring.', 'Kick the ball straight and follow through.',
    'Help the woman get back to her feet.', 'A pot of tea helps to pass the evening.',
    'Smoky fires lack flame and heat.', "The soft cushion broke the man's fall.",
    'The salt breeze came across from the sea.', 'The girl at the booth sold fifty bonds.'],
  ['The small pup gnawed a hole in the sock.', 'The fish twisted and turned on the bent hook.',
    'Press the pants and sew a button on the vest.', 'The swan dive was far short of perfect.',
    'The beauty of the view stunned the young boy.', 'Two blue fish swam in the tank.',
    'Her purse was full of useless trash.', 'The colt reared and threw the tall rider.',
    'It snowed, rained, and hailed the same morning.', 'Read verse out loud for pleasure.'],
];

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(`--${name}`);
  return i >= 0 && args[i + 1] ? args[i + 1] : fallback;
};
const SET = option('set', 'report');
const MODES = option('modes', 'kept,fresh,cold,baseline').split(',');

const normalise = (text) => text.toLowerCase().replace(/[^a-z' ]+/g, ' ').replace(/'(?!\w)/g, ' ').split(/\s+/).filter(Boolean);

// Word-level edit distance.
function edits(reference, hypothesis) {
  const r = normalise(reference);
  const h = normalise(hypothesis);
  let row = Array.from({ length: h.length + 1 }, (_, j) => j);
  for (let i = 1; i <= r.length; i++) {
    const next = [i];
    for (let j = 1; j <= h.length; j++) {
      next[j] = Math.min(row[j] + 1, next[j - 1] + 1, row[j - 1] + (r[i - 1] === h[j - 1] ? 0 : 1));
    }
    row = next;
  }
  return { errors: row[h.length], words: r.length };
}

// Utterances of a set: { group, reference, f32 (Buffer), wav (path) }.
function utterances(dir) {
  const out = [];
  const lists = SET === 'dev' ? [HARVARD[0]] : [HARVARD[1], HARVARD[2]];
  const voices = SET === 'dev' ? ['slt', 'rms'] : ['slt', 'rms', 'awb'];
  let n = 0;
  for (const voice of voices) {
    for (const sentence of lists.flat()) {
      const name = `u${n++}`;
      const f32 = speak(dir, sentence, voice, name);
      const wav = join(dir, `${name}16k.wav`);
      execFileSync('sox', [join(dir, `${name}.wav`), '-r', '16000', '-c', '1', '-b', '16', wav]);
      out.push({ group: `flite ${voice}`, reference: sentence, f32, wav });
    }
  }
  if (SET === 'report' && existsSync(TESTDATA)) {
    const natural = [
      ...readFileSync(join(TESTDATA, 'librivox/transcription'), 'utf8').split('\n').filter(Boolean)
        .map((line) => ({ line, file: `librivox/${line.match(/\(([^)]+)\)\s*$/)[1]}.wav` })),
      ...readFileSync(join(TESTDATA, 'cards/cards.transcription'), 'utf8').split('\n').filter(Boolean)
        .map((line) => ({ line, file: `cards/${line.match(/\(([^)]+)\)\s*$/)[1]}.wav` })),
    ];
    for (const { line, file } of natural) {
      const reference = line.replace(/<\/?s>/g, '').replace(/\([^)]*\)\s*$/, '').trim();
      const name = `u${n++}`;
      const raw = join(dir, `${name}.f32`);
      const wav = join(dir, `${name}16k.wav`);
      execFileSync('sox', [join(TESTDATA, file), '-r', '16000', '-c', '1', '-b', '32', '-e', 'floating-point', '-t', 'raw', raw]);
      execFileSync('sox', [join(TESTDATA, file), '-r', '16000', '-c', '1', '-b', '16', wav]);
      out.push({ group: 'natural', reference, f32: readFileSync(raw), wav });
    }
  }
  return out;
}

const quiet = () => {};

async function runHelper(mode, items, dir) {
  const results = [];
  const latencies = [];
  const keptCache = join(dir, `cache-${mode}`);
  let helper = null;
  for (const [i, item] of items.entries()) {
    if (!helper || mode !== 'kept') {
      const cache = mode === 'cold' ? join(dir, `cold-${i}`) : keptCache;
      helper = startHelper({ QUENBRY_PLATFORM: 'linux', XDG_CACHE_HOME: cache, LANG: 'en_US.UTF-8', LANGUAGE: '' }, quiet, PROGRAM);
    }
    const text = await helper.dictate(item.f32);
    results.push(text ?? '');
    latencies.push(helper.lastStopLatencyMs);
    if (mode !== 'kept') {
      await helper.close();
      helper = null;
    }
  }
  if (helper) await helper.close();
  return { results, latencies };
}

function runBaseline(items) {
  const results = items.map((item) => execFileSync('pocketsphinx_continuous', ['-infile', item.wav, '-logfn', '/dev/null'])
    .toString().split('\n').filter(Boolean).join(' '));
  return { results, latencies: [] };
}

const percentile = (values, p) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(p * sorted.length))];
};

const dir = mkdtempSync(join(tmpdir(), 'quenbry-wer-'));
try {
  const items = utterances(dir);
  const seconds = items.reduce((sum, item) => sum + item.f32.length / 4 / 16000, 0);
  console.log(`set "${SET}": ${items.length} utterances, ${seconds.toFixed(0)} s of audio`);
  const groups = [...new Set(items.map((item) => item.group))];
  console.log(['mode'.padEnd(9), ...groups.map((g) => g.padStart(11)), 'all'.padStart(8), 'empty'.padStart(6),
  '  stop->final median / p90'].join(' '));
  for (const mode of MODES) {
    if (mode === 'baseline' && !existsSync('/usr/bin/pocketsphinx_continuous')) {
      console.log('baseline: pocketsphinx_continuous is not installed (Debian package pocketsphinx)');
      continue;
    }
    const { results, latencies } = mode === 'baseline' ? runBaseline(items) : await runHelper(mode, items, dir);
    const wer = (filter) => {
      let errors = 0;
      let words = 0;
      items.forEach((item, i) => {
        if (filter(item)) {
          const e = edits(item.reference, results[i]);
          errors += e.errors;
          words += e.words;
        }
      });
      return `${((100 * errors) / words).toFixed(1)}%`;
    };
    const timing = latencies.length
      ? `  ${percentile(latencies, 0.5).toFixed(0)} ms / ${percentile(latencies, 0.9).toFixed(0)} ms`
      : '';
    // An empty result is usually a final text that missed the helper's stop
    // budget (a loaded machine decoding behind real time).
    const empty = results.filter((text) => text.trim() === '').length;
    console.log([mode.padEnd(9), ...groups.map((g) => wer((item) => item.group === g).padStart(11)),
      wer(() => true).padStart(8), String(empty).padStart(6), timing].join(' '));
  }
} finally {
  rmSync(dir, { recursive: true, force: true });
}
