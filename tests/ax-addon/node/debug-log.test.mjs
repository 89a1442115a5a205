import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { fixture, shippedPath } from './support.mjs';

// Runs a child node process that loads the shipped module on the chat
// fixture and captures once, with a temporary home.
function runChild(debug) {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenbry-ax-home-'));
  const env = { ...process.env, HOME: home, QUENBRY_PLATFORM: 'sim', QUENBRY_SIM_DESKTOP: fixture('chat.json') };
  delete env.QUENBRY_AX_DEBUG;
  if (debug !== undefined) env.QUENBRY_AX_DEBUG = debug;
  const script = `
    const ax = require(${JSON.stringify(shippedPath)});
    const context = ax.getScreenContext();
    if (!context.success) throw new Error('capture failed');
    try { ax.insertText('secret text'); } catch {}
  `;
  const child = spawnSync(process.execPath, ['-e', script], { env, encoding: 'utf8' });
  assert.equal(child.status, 0, child.stderr);
  const logFile = path.join(home, 'Library', 'Logs', 'quenbry_ax.log');
  const file = fs.existsSync(logFile) ? fs.readFileSync(logFile, 'utf8') : null;
  fs.rmSync(home, { recursive: true, force: true });
  return { stderr: child.stderr, file };
}

test('the log is off unless QUENBRY_AX_DEBUG is set to something other than "0"', () => {
  for (const value of [undefined, '', '0']) {
    const { stderr, file } = runChild(value);
    assert.equal(stderr, '', `QUENBRY_AX_DEBUG=${value}`);
    assert.equal(file, null, `QUENBRY_AX_DEBUG=${value}`);
  }
});

test('switched on, lines go to standard error and to the log file under the home directory', () => {
  for (const value of ['1', '00', 'false']) {
    const { stderr, file } = runChild(value);
    assert.match(stderr, /^\[quenbry_ax \d\d:\d\d:\d\d\.\d{3}\] == getScreenContext\(\) called from JS ==$/m, value);
    assert.match(file, /^\[\d\d:\d\d:\d\d\.\d{3}\] == getScreenContext\(\) called from JS ==$/m, value);
    assert.match(file, /^\[\d\d:\d\d:\d\d\.\d{3}\] == insertText\(\) called from JS \(resetFormatting=0\) ==$/m, value);
    assert.match(file, /\] InsertDetailed: enter chars=11 undoFirst=0 replace=0$/m, value);
    assert.match(file, /\] InsertDetailed: InsertViaAX succeeded → AX_INSERTED$/m, value);
    // The rich-text builder's lines keep their counts but not the text they quote.
    assert.match(file, /\] BuildRichText: input len=11$/m, value);
    assert.doesNotMatch(stderr + file, /secret text/, 'inserted text stays out of the log');
  }
});
