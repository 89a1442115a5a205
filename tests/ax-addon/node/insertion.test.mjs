// insertText and replaceTextInRange through the test build, on the engine's
// paste desktop (one application of every kind) plus the kinds only the
// addon's flow tells apart, on the manual clock.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import test from 'node:test';
import { addApp, fieldText, loadTesting, pasteDesktop, testingPath, withFrontmost, writeWorld } from './support.mjs';

const ax = loadTesting();

const window = (id, children, extra = {}) => ({ id: 'window', role: 'AXWindow', title: id, children, ...extra });

// The paste desktop and: a canvas and a kiosk that expose only their window
// (the canvas pastes, the kiosk does not), a reader whose focused web area
// holds text but is not editable, a mail composer whose web area exposes
// nothing, and a note-taking application that turns pasted Markdown into
// formatting itself.
function desktop(frontmost) {
  const world = pasteDesktop();
  addApp(world, {
    bundleId: 'com.example.Canvas', pid: 520,
    tree: { focus: 'window', windows: [window('Canvas', [])] }, editor: {},
  });
  addApp(world, { bundleId: 'com.example.Kiosk', pid: 521, tree: { focus: 'window', windows: [window('Kiosk', [])] } });
  addApp(world, {
    bundleId: 'com.example.Reader', pid: 522,
    tree: { focus: 'page', windows: [window('Reader', [{ id: 'page', role: 'AXWebArea', value: 'Intro ' }])] },
    editor: {},
  });
  addApp(world, {
    bundleId: 'com.apple.mail', pid: 523,
    tree: { focus: 'page', windows: [window('Mail', [{ id: 'page', role: 'AXWebArea' }])] },
    editor: { reads: ['public.html', 'public.utf8-plain-text'] },
  });
  addApp(world, {
    bundleId: 'md.obsidian', pid: 524, bundlePath: '/Applications/Obsidian.app',
    tree: { focus: 'editor', windows: [window('Notes', [{ id: 'editor', role: 'AXTextArea', value: '', editable: true }])] },
    editor: { reads: ['public.html', 'public.utf8-plain-text'] },
  });
  world.files['/Applications/Obsidian.app/Contents/Resources/app.asar'] = '';
  return withFrontmost(world, frontmost);
}

function load(frontmost, edit) {
  const world = desktop(frontmost);
  if (edit) edit(world);
  ax.testing.loadSimulatedWorld(writeWorld(world), { manualClock: true });
  return world;
}

const userClipboard = pasteDesktop().pasteboard.items;
const plainOnClipboard = (text) => [{ flavours: [{ text, type: 'public.utf8-plain-text' }] }];
const ordered = (object) => JSON.stringify(object);

test('every kind of application gets the text by its own way, and the clipboard comes back', () => {
  const cases = [
    // [frontmost, text, result, [element, field after], type the application pasted (null: no paste)]
    ['com.example.Notes', 'hello world',
      { success: true, method: 'AX_INSERTED', appBundleId: 'com.example.notes', range: { location: 11, length: 11 }, verified: true },
      ['body', 'Dear team, hello world'], null],
    ['com.example.Pad', '  hello world\n',
      { success: true, method: 'CLIPBOARD_PASTED', appBundleId: 'com.example.pad', range: { location: 11, length: 11 }, verified: true },
      ['body', 'Dear team, hello world'], 'public.utf8-plain-text'],
    ['com.example.Writer', 'hello **world**',
      { success: true, method: 'CLIPBOARD_PASTED', appBundleId: 'com.example.writer', range: { location: 11, length: 11 }, verified: true },
      ['body', 'Dear team, hello world'], 'public.rtf'],
    ['org.chromium.Chromium', 'hello **world**',
      { success: true, method: 'CLIPBOARD_PASTED', appBundleId: 'org.chromium.chromium', range: { location: 11, length: 11 }, verified: true },
      ['compose', 'Dear team, hello world'], 'public.html'],
    ['com.example.Chatter', 'hello world',
      { success: true, method: 'AX_INSERTED', appBundleId: 'com.example.chatter', range: { location: 11, length: 11 }, verified: true },
      ['composer', 'Dear team, hello world'], null],
    ['net.kovidgoyal.kitty', 'ls *.txt',
      { success: true, method: 'TYPED', appBundleId: 'net.kovidgoyal.kitty', verified: true }, ['shell', '$ ls *.txt'], null],
    ['com.example.Canvas', 'hello world',
      { success: true, method: 'CLIPBOARD_PASTED', appBundleId: 'com.example.canvas', verified: true }, null, 'public.utf8-plain-text'],
    ['com.example.Reader', 'hello world',
      { success: true, method: 'CLIPBOARD_PASTED', appBundleId: 'com.example.reader', verified: true },
      ['page', 'Intro hello world'], 'public.utf8-plain-text'],
    ['com.apple.mail', 'hello **world**',
      { success: true, method: 'CLIPBOARD_PASTED', appBundleId: 'com.apple.mail', verified: true }, null, 'public.html'],
    ['md.obsidian', 'hello **world**',
      { success: true, method: 'CLIPBOARD_PASTED', appBundleId: 'md.obsidian', range: { location: 0, length: 15 }, verified: true },
      ['editor', 'hello **world**'], 'public.utf8-plain-text'],
  ];
  for (const [frontmost, text, expected, field, pastedType] of cases) {
    load(frontmost);
    const result = ax.insertText(text);
    assert.equal(ordered(result), ordered(expected), frontmost);
    ax.testing.advanceClock(3000);
    const state = ax.testing.worldState();
    if (field) assert.equal(fieldText(state, frontmost, field[0]), field[1], frontmost);
    assert.deepEqual(state.editors.pastes.map((paste) => paste.type), pastedType ? [pastedType] : [], frontmost);
    assert.deepEqual(state.pasteboard.items, userClipboard, frontmost);
  }
});

test('without a field that takes it, the text waits on the clipboard (rich when formatted)', () => {
  const cases = [
    ['com.example.Viewer', 'hello world', ['public.utf8-plain-text']],
    ['com.example.Viewer', '# Plan\n- ship **it**', ['public.rtf', 'public.html', 'public.utf8-plain-text']],
    // The kiosk shows only a window and never asks for the lazily written text.
    ['com.example.Kiosk', 'hello world', ['public.utf8-plain-text']],
    ['com.example.Kiosk', 'hello **world**', ['public.rtf', 'public.html', 'public.utf8-plain-text']],
  ];
  for (const [frontmost, text, types] of cases) {
    load(frontmost);
    const result = ax.insertText(text);
    const bundleId = frontmost.toLowerCase();
    assert.equal(ordered(result), ordered({ success: false, error: 'NO_FOCUSED_FIELD', appBundleId: bundleId, verified: false }));
    ax.testing.advanceClock(5000);
    const state = ax.testing.worldState();
    assert.deepEqual(state.pasteboard.items.length, 1, frontmost);
    assert.deepEqual(state.pasteboard.items[0].flavours.map((flavour) => flavour.type), types, text);
    assert.equal(state.pasteboard.items[0].flavours.at(-1).text, text.includes('#') ? 'Plan\nship it' : text.replaceAll('**', ''));
    assert.deepEqual(state.pasteboard.providerRequests, [], frontmost);
  }
});

test('a clipboard that will not take the text leaves the user\'s clipboard and reports FAILED', () => {
  load('com.example.Viewer');
  // Every attempt to write the text fails; putting the user's clipboard back works.
  ax.testing.control({ op: 'pasteboard-faults', failWrites: 3 });
  assert.equal(ordered(ax.insertText('hello')),
    ordered({ success: false, error: 'FAILED', appBundleId: 'com.example.viewer', verified: false }));
  assert.deepEqual(ax.testing.worldState().pasteboard.items, userClipboard);
});

test('empty text and a missing permission touch nothing', () => {
  load('com.example.Notes');
  const before = ax.testing.worldState();
  assert.equal(ordered(ax.insertText(' \n\t ')), ordered({ success: false, error: 'FAILED', verified: false }));
  ax.testing.control({ op: 'ax-trust', trusted: false });
  assert.equal(ordered(ax.insertText('hello', true, true)),
    ordered({ success: false, error: 'NO_ACCESSIBILITY', appBundleId: 'com.example.notes', verified: false }));
  ax.testing.advanceClock(3000);
  const after = ax.testing.worldState();
  assert.equal(after.pasteboard.changeCount, before.pasteboard.changeCount);
  assert.deepEqual(after.keyboard.received, []);
  assert.equal(fieldText(after, 'com.example.Notes', 'body'), 'Dear team, ');
});

test('resetFormatting pastes plain text as rich text; undoFirst takes back the last edit first', () => {
  load('com.example.Writer');
  assert.equal(ax.insertText('plain words', false, true).method, 'CLIPBOARD_PASTED');
  ax.testing.advanceClock(3000);
  assert.deepEqual(ax.testing.worldState().editors.pastes.map((paste) => paste.type), ['public.rtf']);

  load('com.example.Pad');
  ax.insertText('one');
  ax.testing.advanceClock(3000);
  const result = ax.insertText('two', true);
  assert.equal(result.method, 'CLIPBOARD_PASTED');
  ax.testing.advanceClock(3000);
  const state = ax.testing.worldState();
  assert.equal(fieldText(state, 'com.example.Pad', 'body'), 'Dear team, two');
  assert.deepEqual(state.pasteboard.items, userClipboard);
});

test('the user\'s clipboard comes back exactly, unless the user copied something newer', () => {
  // A copy before the restore time wins.
  load('com.example.Pad');
  ax.insertText('hello');
  ax.testing.advanceClock(500);
  ax.testing.control({ op: 'pasteboard-copy', text: 'newer' });
  ax.testing.advanceClock(3000);
  assert.deepEqual(ax.testing.worldState().pasteboard.items, plainOnClipboard('newer'));

  // Two insertions within the restore delay: the second one's snapshot is
  // the user's clipboard, not the first one's temporary text.
  load('com.example.Pad');
  ax.insertText('one');
  ax.testing.advanceClock(100);
  ax.insertText('two');
  ax.testing.advanceClock(3000);
  const state = ax.testing.worldState();
  assert.deepEqual(state.pasteboard.items, userClipboard);
  assert.equal(fieldText(state, 'com.example.Pad', 'body'), 'Dear team, onetwo');
});

test('a range is replaced only when it still holds what the caller read', () => {
  const field = 'Grüße \u{1F600} team';
  const setUp = () => {
    load('com.example.Notes');
    ax.testing.control({ op: 'ax-set-value', bundleId: 'com.example.Notes', element: 'body', value: field });
  };
  const replaced = (location, length, text) =>
    ({ success: true, method: 'AX_INSERTED', appBundleId: 'com.example.notes', range: { location, length }, verified: true });
  const failed = { success: false, error: 'FAILED', appBundleId: 'com.example.notes', verified: false };
  const cases = [
    // [payload, result, field after]
    [{ range: { location: 6, length: 2 }, text: 'and', expectedPrefix: '\u{1F600}', appBundleId: 'com.example.notes' },
      replaced(6, 3), 'Grüße and team'],
    [{ range: { location: 9, length: 4 }, text: 'crew', expectedPrefix: 't', expectedSuffix: 'am' }, replaced(9, 4), 'Grüße \u{1F600} crew'],
    [{ range: { location: 9, length: 3 }, text: 'crew', expectedPrefix: 't' }, replaced(9, 4), 'Grüße \u{1F600} crewm'],
    [{ range: { location: 9, length: 4 }, text: 'crew', expectedPrefix: 'x' }, failed, field],
    [{ range: { location: 9, length: 4 }, text: 'crew', expectedSuffix: 'x' }, failed, field],
    [{ range: { location: 9, length: 5 }, text: 'crew' }, failed, field],
    [{ range: { location: 9, length: 4 }, text: 'crew', appBundleId: 'com.example.Notes' }, failed, field],
    [{ range: { location: 9, length: 4 }, text: 'crew', appBundleId: '' }, failed, field],
    [{ range: { location: -1, length: 4 }, text: 'crew' }, failed, field],
    [{ range: { location: 9, length: 4 }, text: '   ' }, { success: false, error: 'FAILED', verified: false }, field],
  ];
  for (const [payload, expected, after] of cases) {
    setUp();
    assert.equal(ordered(ax.replaceTextInRange(payload)), ordered(expected), JSON.stringify(payload));
    const state = ax.testing.worldState();
    assert.equal(fieldText(state, 'com.example.Notes', 'body'), after, JSON.stringify(payload));
    assert.deepEqual(state.pasteboard.items, userClipboard);
  }

  // Without a focused element there is nothing to replace.
  load('com.example.Viewer', (world) => { world.accessibility.applications['com.example.Viewer'].focus = undefined; });
  assert.equal(ordered(ax.replaceTextInRange({ range: { location: 0, length: 1 }, text: 'x' })),
    ordered({ success: false, error: 'NO_FOCUSED_FIELD', appBundleId: 'com.example.viewer', verified: false }));
});

test('when node ends, a restore still waiting runs and the world\'s final state is written', () => {
  const fixturePath = writeWorld(desktop('com.example.Pad'));
  const out = path.join(path.dirname(fixturePath), 'out.json');
  const script = `
    const ax = require(${JSON.stringify(testingPath)});
    ax.testing.loadSimulatedWorld(${JSON.stringify(fixturePath)}, { manualClock: true, stateOut: ${JSON.stringify(out)} });
    const result = ax.insertText('hello');
    if (result.method !== 'CLIPBOARD_PASTED') throw new Error(JSON.stringify(result));
    ax.testing.advanceClock(100); // the editor has pasted; the restore is 800 ms away
  `;
  const child = spawnSync(process.execPath, ['-e', script], { encoding: 'utf8' });
  assert.equal(child.status, 0, child.stderr);
  const state = JSON.parse(fs.readFileSync(out, 'utf8'));
  assert.equal(fieldText(state, 'com.example.Pad', 'body'), 'Dear team, hello');
  assert.deepEqual(state.pasteboard.items, userClipboard);
});
