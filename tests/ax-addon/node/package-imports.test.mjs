// The package as hosts load it (`quenbry_ax`, through native/ax-addon/index.js):
// a CommonJS host with require and an ES-module host with import each get the
// eight exports by name and can call them. Each host is its own node process
// on the simulated chat desktop.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import test from 'node:test';
import { fileURLToPath } from 'node:url';
import { fixture, shippedPath } from './support.mjs';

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

const here = path.dirname(fileURLToPath(import.meta.url));

// Prints what the host saw: the export names, their types, and the frontmost
// application as the imported getScreenContext reports it.
const report = (names, get) =>
  `console.log(JSON.stringify({ names: ${names}, types: ${JSON.stringify(EXPORTS)}.map((n) => typeof ${get}(n)),` +
  ` application: getScreenContext().application }));`;

const hosts = [
  ['CommonJS, require', ['-e',
    `const ax = require('quenbry_ax'); const { getScreenContext } = ax;` + report('Object.keys(ax)', '((n) => ax[n])')]],
  ['ES module, named imports', ['--input-type=module', '-e',
    `import { ${EXPORTS.join(', ')} } from 'quenbry_ax';` +
    `const named = { ${EXPORTS.join(', ')} };` + report('Object.keys(named)', '((n) => named[n])')]],
  ['ES module, namespace import', ['--input-type=module', '-e',
    `import * as ax from 'quenbry_ax'; const { getScreenContext } = ax;` +
    report(`Object.keys(ax).filter((n) => n !== 'default')`, '((n) => ax[n])')]],
  ['ES module, dynamic import', ['--input-type=module', '-e',
    `const { getScreenContext, ...rest } = await import('quenbry_ax'); const ax = { getScreenContext, ...rest };` +
    report(`${JSON.stringify(EXPORTS)}.filter((n) => n in ax)`, '((n) => ax[n])')]],
];

test('CommonJS and ES-module hosts get every export by name', () => {
  const env = {
    ...process.env,
    QUENBRY_AX_MODULE: shippedPath,
    QUENBRY_PLATFORM: 'sim',
    QUENBRY_SIM_DESKTOP: fixture('chat.json'),
  };
  for (const [host, args] of hosts) {
    // Run from the tests' folder: the bare name resolves through the
    // workspace's node_modules/quenbry_ax, as it does for a host.
    const child = spawnSync(process.execPath, args, { cwd: here, env, encoding: 'utf8' });
    assert.equal(child.status, 0, `${host}: ${child.stderr}`);
    const seen = JSON.parse(child.stdout.trim().split('\n').pop());
    assert.deepEqual(seen.names.sort(), [...EXPORTS].sort(), host);
    assert.deepEqual(seen.types, EXPORTS.map(() => 'function'), host);
    assert.deepEqual(seen.application, { name: 'Chat', bundleId: 'com.example.Chat', pid: 610 }, host);
  }
});
