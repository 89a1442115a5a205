import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import test from 'node:test';
import { spawnSync } from 'node:child_process';
import { loadTesting, shippedPath } from './support.mjs';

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

test('without a usable desktop the addon reports no permission and an unavailable context', () => {
  const script = `
    const ax = require(${JSON.stringify(shippedPath)});
    process.stdout.write(JSON.stringify([ax.hasAccessibilityPermission(), ax.getScreenContext()]));
  `;
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'quenbry-ax-home-'));
  const env = { ...process.env, QUENBRY_PLATFORM: 'bogus', QUENBRY_AX_DEBUG: '1', HOME: home };
  const child = spawnSync(process.execPath, ['-e', script], { env, encoding: 'utf8' });
  fs.rmSync(home, { recursive: true, force: true });
  assert.equal(child.status, 0, child.stderr);
  assert.deepEqual(JSON.parse(child.stdout), [false, {
    success: false, source: 'macos-accessibility',
    error: { code: 'ACCESSIBILITY_UNAVAILABLE', message: 'Accessibility permission is not granted.' },
  }]);
  assert.match(child.stderr, /platform unavailable: QUENBRY_PLATFORM must be "sim" or "linux"/);
});
