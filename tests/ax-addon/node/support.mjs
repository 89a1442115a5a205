// Loads the addon builds for the node tests: QUENBRY_AX_BUILD names the
// build directory holding quenbry_ax.node and quenbry_ax_testing.node.
import { createRequire } from 'node:module';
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
