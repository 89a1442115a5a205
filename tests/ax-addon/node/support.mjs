// Loads the addon builds for the node tests: QUENBRY_AX_BUILD names the
// build directory holding quenbry_ax.node and quenbry_ax_testing.node.
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '..', '..', '..');

export const buildDir = path.resolve(root, process.env.QUENBRY_AX_BUILD || 'build-asan');
export const shippedPath = path.join(buildDir, 'quenbry_ax.node');
export const testingPath = path.join(buildDir, 'quenbry_ax_testing.node');
export const fixture = (name) => path.join(here, 'fixtures', name);

export const loadShipped = () => require(shippedPath);
export const loadTesting = () => require(testingPath);

// The result without its timing, which differs between two captures.
export function withoutTiming(context) {
  const copy = structuredClone(context);
  if (copy.stats) delete copy.stats.elapsedMs;
  return copy;
}

// The engine's desktop with one application of every kind (tests/engine/fixtures/paste-desktop.json),
// with `frontmost` in front and `edit` applied, written to a temporary file.
export const pasteDesktopPath = path.resolve(root, 'tests', 'engine', 'fixtures', 'paste-desktop.json');
export const pasteDesktop = () => JSON.parse(fs.readFileSync(pasteDesktopPath, 'utf8'));

export function writeWorld(world) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenbry-ax-world-'));
  const file = path.join(dir, 'desktop.json');
  fs.writeFileSync(file, JSON.stringify(world));
  return file;
}

// Adds a running application with its accessibility tree and, when `editor` is given, its editor entry.
export function addApp(world, { bundleId, pid, bundlePath, tree, editor }) {
  world.workspace.applications.push({ bundleId, name: bundleId.split('.').pop(), pid, bundlePath });
  world.accessibility.applications[bundleId] = tree;
  if (editor) world.editors.applications.push({ bundleId, ...editor });
}

export function withFrontmost(world, bundleId) {
  for (const app of world.workspace.applications) app.frontmost = app.bundleId === bundleId;
  return world;
}

// The text of an element in a state's accessibility tree.
export function fieldText(state, bundleId, id) {
  const find = (elements) => {
    for (const element of elements ?? []) {
      if (element.id === id) return element.value ?? '';
      const found = find(element.children);
      if (found !== undefined) return found;
    }
    return undefined;
  };
  return find(state.accessibility.applications[bundleId]?.windows);
}
