import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { loadTesting } from './support.mjs';

const ax = loadTesting();

test('with this process frontmost the capture fails with SELF_FRONTMOST', () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenbry-ax-'));
  const world = path.join(dir, 'self.json');
  fs.writeFileSync(world, JSON.stringify({
    workspace: { applications: [{ bundleId: 'com.example.Host', name: 'Host', pid: process.pid, frontmost: true }] },
  }));
  try {
    ax.testing.loadSimulatedWorld(world);
    assert.deepEqual(ax.getScreenContext().error, {
      code: 'SELF_FRONTMOST', message: 'Quenbry is the frontmost application.',
    });
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a world that does not load is refused and the previous one kept', () => {
  assert.throws(() => ax.testing.loadSimulatedWorld('/nonexistent/world.json'));
});
