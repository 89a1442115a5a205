// The addon and textdrop report the same result code for the same situation:
// both run on the same desktop fixture, the addon in this process (manual
// clock), textdrop as the host runs it (QUENBRY_TEXTDROP_PATH).
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { fieldText, loadTesting, pasteDesktop, withFrontmost, writeWorld } from './support.mjs';

const ax = loadTesting();
const textdrop = process.env.QUENBRY_TEXTDROP_PATH;

function runTextdrop(world, text) {
  const file = writeWorld(world);
  const out = path.join(path.dirname(file), 'out.json');
  const env = { ...process.env, QUENBRY_PLATFORM: 'sim', QUENBRY_SIM_DESKTOP: file, QUENBRY_SIM_DESKTOP_OUT: out };
  const child = spawnSync(textdrop, [text], { env, encoding: 'utf8' });
  assert.ok(child.status === 0 || child.status === 1, child.stderr);
  return { status: JSON.parse(child.stdout).status, state: JSON.parse(fs.readFileSync(out, 'utf8')) };
}

function runAddon(world, text) {
  ax.testing.loadSimulatedWorld(writeWorld(world), { manualClock: true });
  const result = ax.insertText(text);
  ax.testing.advanceClock(5000);
  return { status: result.method ?? result.error, state: ax.testing.worldState() };
}

// Applications whose fields ignore accessibility writes, as many web and
// Electron editors do: both then paste.
const ignoringWrites = (bundleId, element) => (world) => {
  const find = (elements) => elements?.flatMap((e) => [e, ...find(e.children)]) ?? [];
  find(world.accessibility.applications[bundleId].windows).find((e) => e.id === element).writes = 'ignore';
};

test('textdrop and the addon agree on the result code, the field and the clipboard', { skip: !textdrop }, () => {
  const cases = [
    // [frontmost, element, text, edit, status]
    ['com.example.Notes', 'body', 'hello world', null, 'AX_INSERTED'],
    ['com.example.Pad', 'body', 'hello world', null, 'CLIPBOARD_PASTED'],
    ['org.chromium.Chromium', 'compose', 'hello world', ignoringWrites('org.chromium.Chromium', 'compose'), 'CLIPBOARD_PASTED'],
    ['com.example.Chatter', 'composer', 'hello world', ignoringWrites('com.example.Chatter', 'composer'), 'CLIPBOARD_PASTED'],
    ['net.kovidgoyal.kitty', 'shell', 'hello world', null, 'TYPED'],
    ['com.example.Viewer', null, 'hello world', null, 'NO_FOCUSED_FIELD'],
    ['com.example.Notes', 'body', ' \n ', null, 'FAILED'],
  ];
  for (const [frontmost, element, text, edit, status] of cases) {
    const world = withFrontmost(pasteDesktop(), frontmost);
    if (edit) edit(world);
    const fromTextdrop = runTextdrop(world, text);
    const fromAddon = runAddon(world, text);
    assert.equal(fromTextdrop.status, status, `textdrop ${frontmost}`);
    assert.equal(fromAddon.status, status, `addon ${frontmost}`);
    if (element) {
      assert.equal(fieldText(fromAddon.state, frontmost, element), fieldText(fromTextdrop.state, frontmost, element), frontmost);
    }
    assert.deepEqual(fromAddon.state.pasteboard.items, fromTextdrop.state.pasteboard.items, frontmost);
  }
});
