import assert from 'node:assert/strict';
import test from 'node:test';
import { Worker } from 'node:worker_threads';
import { fixture, loadTesting, testingPath, withoutTiming } from './support.mjs';

const ax = loadTesting();

test('a synchronous call waits for a running asynchronous capture', async () => {
  ax.testing.loadSimulatedWorld(fixture('chat.json'));
  ax.testing.lockEvents(); // start a fresh record

  // The asynchronous capture stops once it holds the lock ...
  ax.testing.holdNextAsyncCapture();
  const pending = ax.getScreenContextAsync();
  ax.testing.waitForLockEvent('getScreenContextAsync:acquired');

  // ... and a second thread lets it go only once the synchronous call below
  // is waiting for the lock.
  const releaser = new Worker(`
    const { parentPort, workerData } = require('node:worker_threads');
    const ax = require(workerData);
    parentPort.postMessage('ready');
    ax.testing.waitForLockEvent('getScreenContext:waiting');
    ax.testing.releaseAsyncCapture();
  `, { eval: true, workerData: testingPath });
  // Listen for the exit now: it may be delivered in the same turn as the capture's result.
  const exited = new Promise((resolve) => releaser.once('exit', resolve));
  await new Promise((resolve) => releaser.once('message', resolve));

  const sync = ax.getScreenContext();
  const async = await pending;
  await exited;

  assert.deepEqual(ax.testing.lockEvents(), [
    'getScreenContextAsync:waiting',
    'getScreenContextAsync:acquired',
    'getScreenContext:waiting',
    'getScreenContextAsync:releasing',
    'getScreenContext:acquired',
    'getScreenContext:releasing',
  ]);
  assert.deepEqual(withoutTiming(sync), withoutTiming(async));
});

test('the permission check does not take the lock', () => {
  ax.testing.lockEvents();
  assert.equal(ax.hasAccessibilityPermission(), true);
  assert.deepEqual(ax.testing.lockEvents(), []);
});
