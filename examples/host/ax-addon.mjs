// The quenbry_ax addon in the host's own process: loads build/quenbry_ax.node
// on a simulated desktop (a chat window, examples/host/ax-desktop.json) and
// prints a summary of the screen context. `runAxDemo` runs this file in a
// child process so the desktop's environment stays its own.
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

export function runAxDemo(log) {
  const env = { ...process.env, QUENBRY_PLATFORM: 'sim', QUENBRY_SIM_DESKTOP: path.join(here, 'ax-desktop.json') };
  const output = execFileSync(process.execPath, [fileURLToPath(import.meta.url)], { env, encoding: 'utf8' });
  for (const line of output.trimEnd().split('\n')) log(line);
}

async function main() {
  const ax = createRequire(import.meta.url)(path.join(root, 'build/quenbry_ax.node'));
  console.log(`exports: ${Object.keys(ax).join(', ')}`);
  console.log(`accessibility permission: ${ax.hasAccessibilityPermission()}`);
  const context = await ax.getScreenContextAsync({ maxContentItems: 10 });
  if (!context.success) {
    console.log(`no screen context: ${context.error.code} (${context.error.message})`);
    return;
  }
  const { application, window, focusedElement, content, stats } = context;
  console.log(`${application.name} (${application.bundleId}, pid ${application.pid}), window "${window.title ?? ''}", quality ${context.quality}`);
  if (focusedElement) {
    console.log(`focused: ${focusedElement.role} "${focusedElement.value ?? ''}" editable=${focusedElement.editable}` +
      ` inside ${context.ancestorRoles.slice(1).join(' < ')}`);
  }
  if (content) {
    console.log(`content (${content.role}, ${content.source}):`);
    for (const item of content.items) console.log(`  - ${item.text}`);
  }
  console.log(`nearby: ${context.nearbyElements.map((node) => JSON.stringify(node.text)).join(', ')}`);
  console.log(`visited ${stats.nodesVisited} elements in ${stats.elapsedMs.toFixed(2)} ms, truncated=${stats.truncated}`);
  try {
    ax.insertText('hello');
  } catch (error) {
    console.log(`insertText: ${error.message}`);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  await main();
}
