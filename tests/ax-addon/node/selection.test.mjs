// copySelectedText, postCopyShortcut and readTextAroundRange through the
// test build on simulated applications, on the manual clock.
import assert from 'node:assert/strict';
import test from 'node:test';
import { addApp, loadTesting, pasteDesktop, withFrontmost, writeWorld } from './support.mjs';

const ax = loadTesting();
const ordered = (object) => JSON.stringify(object);

// The paste desktop with the notes field holding `value` and `selection`,
// plus a browser page whose own selection cannot be read.
function load(frontmost, { value, selection, notesField } = {}) {
  const world = pasteDesktop();
  const body = world.accessibility.applications['com.example.Notes'].windows[0].children[0];
  if (value !== undefined) body.value = value;
  if (selection) body.selection = selection;
  Object.assign(body, notesField);
  const unreadable = -25212;
  addApp(world, {
    bundleId: 'com.example.Browser', pid: 530,
    tree: {
      focus: 'page',
      windows: [{ id: 'window', role: 'AXWindow', children: [
        { id: 'page', role: 'AXWebArea', value: 'Once upon a time', selection: [5, 4], focusedElement: 'search',
          readErrors: { AXStringForRange: unreadable, AXValue: unreadable, AXSelectedText: unreadable },
          children: [{ id: 'search', role: 'AXTextField', value: '', placeholder: 'Search' }] },
      ] }],
    },
  });
  addApp(world, {
    bundleId: 'com.example.Page', pid: 531,
    tree: { focus: 'page', windows: [{ id: 'window', role: 'AXWindow', children: [
      { id: 'page', role: 'AXWebArea', attributes: { AXSelectedText: 'never read' } }] }] },
  });
  ax.testing.loadSimulatedWorld(writeWorld(withFrontmost(world, frontmost)), { manualClock: true });
}

test('the selected text, trimmed unless it is only white space', () => {
  const notes = 'com.example.notes';
  const cases = [
    // [frontmost, field, result]
    ['com.example.Notes', { value: 'Dear team, hi', selection: [4, 7] }, { success: true, text: 'team,', appBundleId: notes }],
    ['com.example.Notes', { value: 'Dear  team', selection: [4, 2] }, { success: true, text: '  ', appBundleId: notes }],
    ['com.example.Notes', { value: 'Dear team', selection: [9, 0] }, { success: false, error: 'NO_SELECTION', appBundleId: notes }],
    // Only the range-less AXSelectedText counts, and white space alone is no selection.
    ['com.example.Notes', { value: 'Dear team', notesField: { readErrors: { AXSelectedTextRange: -25212 },
      attributes: { AXSelectedText: ' \n ' } } }, { success: false, error: 'NO_SELECTION', appBundleId: notes }],
    ['com.example.Browser', {}, { success: false, error: 'FAILED', appBundleId: 'com.example.browser' }],
    ['com.example.Page', {}, { success: false, error: 'NO_SELECTION', appBundleId: 'com.example.page' }],
    ['com.example.Viewer', {}, { success: false, error: 'NO_SELECTION', appBundleId: 'com.example.viewer' }],
  ];
  for (const [frontmost, field, expected] of cases) {
    load(frontmost, field);
    assert.equal(ordered(ax.copySelectedText()), ordered(expected), `${frontmost} ${JSON.stringify(field)}`);
  }
  load('com.example.Notes');
  ax.testing.control({ op: 'ax-trust', trusted: false });
  assert.equal(ordered(ax.copySelectedText()), ordered({ success: false, error: 'NO_ACCESSIBILITY', appBundleId: 'com.example.notes' }));
});

test('postCopyShortcut posts Command+C and lets the application copy', () => {
  load('com.example.Notes', { value: 'Dear team', selection: [5, 4] });
  assert.equal(ax.postCopyShortcut(), undefined);
  ax.testing.advanceClock(10);
  const state = ax.testing.worldState();
  const keys = state.keyboard.received.filter((event) => event.type === 'keyDown').map((event) => [event.keyCode, event.flags]);
  assert.deepEqual(keys, [[8, 0x100000]]);
  assert.deepEqual(state.pasteboard.items, [{ flavours: [{ text: 'team', type: 'public.utf8-plain-text' }] }]);
});

test('the text window around a range', () => {
  const digits = (n) => Array.from({ length: n }, (_, i) => String(i % 10)).join('');
  const notes = 'com.example.notes';
  const cases = [
    // [value, payload, result (without text), text as [start, end] of the value]
    [digits(100), { range: { location: 10, length: 5 } },
      { success: true, appBundleId: notes, windowStart: 0, charCount: 100, reachedEnd: true }, [0, 100]],
    [digits(50000), { range: { location: 1000, length: 10 } },
      { success: true, appBundleId: notes, windowStart: 744, charCount: 50000, reachedEnd: false }, [744, 1266]],
    [digits(50000), { range: { location: 0, length: 49000 }, margin: 0 },
      { success: true, appBundleId: notes, windowStart: 0, charCount: 50000, reachedEnd: false }, [0, 20000]],
    [digits(50), { range: { location: 40, length: 0 }, margin: 0, appBundleId: '' },
      { success: true, appBundleId: notes, windowStart: 40, charCount: 50, reachedEnd: false }, [40, 40]],
    [digits(50), { range: { location: 60, length: 0 }, margin: 0 },
      { success: true, appBundleId: notes, windowStart: 0, charCount: 50, reachedEnd: true }, [0, 50]],
    [digits(50), { range: { location: 9e15, length: 9e15 }, margin: 9e15 },
      { success: true, appBundleId: notes, windowStart: 0, charCount: 50, reachedEnd: true }, [0, 50]],
    [digits(50), { range: { location: 1, length: 1 }, margin: -1 },
      { success: false, error: 'FAILED', appBundleId: notes, windowStart: 0, reachedEnd: false }, null],
    [digits(50), { range: { location: 1, length: 1 }, appBundleId: 'com.example.Notes' },
      { success: false, error: 'WRONG_APP', appBundleId: notes, windowStart: 0, reachedEnd: false }, null],
  ];
  for (const [value, payload, expected, span] of cases) {
    load('com.example.Notes', { value });
    const result = ax.readTextAroundRange(payload);
    const { text, ...rest } = result;
    assert.deepEqual(rest, expected, JSON.stringify(payload));
    assert.equal(text, span ? value.slice(...span) : undefined, JSON.stringify(payload));
    const keys = ['success', 'error', 'appBundleId', 'text', 'windowStart', 'charCount', 'reachedEnd'];
    assert.deepEqual(Object.keys(result), keys.filter((key) => key in result));
  }
});

test('without a character count the whole value is the window, up to 20000 units', () => {
  const noCount = { readErrors: { AXNumberOfCharacters: -25212 } };
  for (const [units, success] of [[20000, true], [20001, false]]) {
    const value = '\u{1F600}'.repeat(units / 2) + (units % 2 ? 'x' : '');
    load('com.example.Notes', { value, notesField: noCount });
    const result = ax.readTextAroundRange({ range: { location: 0, length: 1 } });
    assert.equal(result.success, success, String(units));
    assert.equal(result.text, success ? value : undefined);
    assert.equal(result.charCount, success ? units : undefined);
  }
  load('com.example.Viewer');
  assert.deepEqual(ax.readTextAroundRange({ range: { location: 0, length: 1 } }),
    { success: false, error: 'NO_FOCUSED_FIELD', windowStart: 0, reachedEnd: false });
});
