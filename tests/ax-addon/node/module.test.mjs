import assert from 'node:assert/strict';
import test from 'node:test';
import { fixture, loadShipped, loadTesting, withoutTiming } from './support.mjs';

const EXPORTS = [
  'hasAccessibilityPermission',
  'insertText',
  'replaceTextInRange',
  'copySelectedText',
  'postCopyShortcut',
  'getScreenContext',
  'getScreenContextAsync',
  'readTextAroundRange',
];

const ax = loadTesting();
ax.testing.loadSimulatedWorld(fixture('chat.json'));

test('the shipped module has exactly the eight exports, in order', () => {
  const shipped = loadShipped();
  assert.deepEqual(Object.keys(shipped), EXPORTS);
  for (const name of EXPORTS) assert.equal(typeof shipped[name], 'function', name);
  assert.deepEqual(Object.keys(ax), [...EXPORTS, 'testing']);
});

test('wrong argument types throw the type errors', () => {
  const typeError = (message) => (error) => error instanceof TypeError && error.message === message;
  assert.throws(() => ax.insertText(), typeError('Expected text'));
  assert.throws(() => ax.insertText(42), typeError('Expected text'));
  assert.throws(() => ax.replaceTextInRange(), typeError('Expected replace payload'));
  assert.throws(() => ax.replaceTextInRange('range'), typeError('Expected replace payload'));
  assert.throws(() => ax.readTextAroundRange(null), typeError('Expected read payload'));
  assert.throws(() => ax.readTextAroundRange(7), typeError('Expected read payload'));
});

test('ill-typed payload members throw the Node-API error for them', () => {
  // Reading a member of a missing range fails in the engine's own conversion.
  assert.throws(() => ax.replaceTextInRange({ text: 'x' }), /Cannot convert undefined or null to object/);
  assert.throws(() => ax.replaceTextInRange({ range: { location: 'a', length: 1 }, text: 'x' }), /A number was expected/);
  assert.throws(() => ax.replaceTextInRange({ range: { location: 1, length: 1 }, text: 5 }), /A string was expected/);
  assert.throws(() => ax.readTextAroundRange({ range: { location: 0 } }), /A number was expected/);
});

test('argument rules: ill-typed optional arguments count as absent, a function is a payload', () => {
  ax.testing.loadSimulatedWorld(fixture('chat.json'), { manualClock: true });
  // A string as undoFirst is no undo: nothing but the insertion reaches the chat.
  const inserted = ax.insertText('hello', 'not a boolean');
  assert.deepEqual(Object.keys(inserted), ['success', 'method', 'appBundleId', 'range', 'verified']);
  assert.equal(inserted.method, 'AX_INSERTED');
  const keys = ax.testing.worldState().keyboard.received.map((event) => event.keyCode);
  assert.deepEqual(keys, []);

  // appBundleId 5 is absent, so the check is skipped; the range must still hold "he".
  const payload = { range: { location: 11, length: 2 }, text: 'HE', appBundleId: 5, expectedPrefix: 'h' };
  const fn = Object.assign(() => {}, payload);
  assert.deepEqual(ax.replaceTextInRange(fn),
    { success: true, method: 'AX_INSERTED', appBundleId: 'com.example.chat', range: { location: 11, length: 2 }, verified: true });
  assert.deepEqual(ax.copySelectedText('ignored'), { success: false, error: 'NO_SELECTION', appBundleId: 'com.example.chat' });
  assert.equal(ax.postCopyShortcut(), undefined);
  const window = ax.readTextAroundRange({ range: { location: 0, length: 1 } });
  assert.deepEqual(window, {
    success: true, appBundleId: 'com.example.chat', text: 'Sounds goodHEllo', windowStart: 0, charCount: 16, reachedEnd: true,
  });
  ax.testing.loadSimulatedWorld(fixture('chat.json'));
});

test('the screen context has its keys in order and leaves absent members out', () => {
  assert.equal(ax.hasAccessibilityPermission(), true);
  const context = ax.getScreenContext({ includeTree: true });
  assert.deepEqual(Object.keys(context), [
    'success', 'source', 'quality', 'application', 'window', 'focusedElement', 'ancestorRoles',
    'nearbyElements', 'content', 'tree', 'stats',
  ]);
  assert.equal(context.source, 'macos-accessibility');
  assert.equal(context.quality, 'good');
  assert.deepEqual(context.application, { name: 'Chat', bundleId: 'com.example.Chat', pid: 610 });
  assert.deepEqual(context.window, { title: 'Team chat' });
  assert.deepEqual(context.focusedElement, {
    role: 'AXTextArea', roleDescription: 'text entry area', value: 'Sounds good', placeholder: 'Message',
    focused: true, editable: true, selection: { location: 11, length: 0 },
  });
  assert.deepEqual(Object.keys(context.focusedElement).slice(-3), ['focused', 'editable', 'selection']);
  assert.deepEqual(context.ancestorRoles, ['AXTextArea', 'AXGroup', 'AXGroup', 'AXWindow']);
  assert.deepEqual(Object.keys(context.content), ['role', 'items', 'source']);
  assert.deepEqual(context.content.items.map((item) => item.text),
    ['Are we shipping today?', 'Yes, after the review.', 'Great.']);
  assert.deepEqual(context.content.items[0], { depth: 1, role: 'AXGroup', text: 'Are we shipping today?' });
  const focused = context.nearbyElements.filter((node) => 'focused' in node);
  assert.deepEqual(focused, [{ depth: 3, role: 'AXTextArea', text: 'Sounds good', focused: true }]);
  assert.deepEqual(Object.keys(context.stats), ['nodesVisited', 'truncated', 'elapsedMs']);
  assert.equal(context.tree.length, context.stats.nodesVisited);
  assert.deepEqual(ax.getScreenContext().tree, []);
});

test('options of the wrong type keep their defaults', () => {
  const defaults = withoutTiming(ax.getScreenContext());
  assert.deepEqual(withoutTiming(ax.getScreenContext(5)), defaults);
  assert.deepEqual(withoutTiming(ax.getScreenContext({ maxDepth: 'x', includeTree: 1, budgetMs: '0' })), defaults);
  assert.notDeepEqual(withoutTiming(ax.getScreenContext({ maxContentItems: 1 })), defaults);
});

test('the asynchronous capture resolves with what the synchronous one returns', async () => {
  for (const options of [undefined, { includeTree: true }, { maxContentItems: 2, maxDepth: 2 }]) {
    const promise = ax.getScreenContextAsync(options);
    assert.ok(promise instanceof Promise);
    assert.deepEqual(withoutTiming(await promise), withoutTiming(ax.getScreenContext(options)));
  }
});

test('failures carry only success, source and error', async () => {
  ax.testing.loadSimulatedWorld(fixture('empty.json'));
  const expected = {
    success: false, source: 'macos-accessibility',
    error: { code: 'NO_FRONTMOST_APP', message: 'No frontmost application.' },
  };
  assert.deepEqual(ax.getScreenContext(), expected);
  assert.deepEqual(await ax.getScreenContextAsync(), expected);
  ax.testing.loadSimulatedWorld(fixture('chat.json'));
});
