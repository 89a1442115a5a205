// The quenbry_ax addon in the host's own process: loads build/quenbry_ax.node
// on a simulated desktop (a chat window, examples/host/ax-desktop.json),
// prints a summary of the screen context, then dictates a formatted reply
// into the chat (a rich paste) and shows the user's clipboard put back.
// `runAxDemo` runs this file in a child process so the desktop's environment
// stays its own; the child's final desktop state tells what the clipboard holds.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const root = path.resolve(here, '../..');

export function runAxDemo(log) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quenbry-ax-demo-'));
  const stateFile = path.join(dir, 'state.json');
  const desktop = path.join(here, 'ax-desktop.json');
  const env = { ...process.env, QUENBRY_PLATFORM: 'sim', QUENBRY_SIM_DESKTOP: desktop, QUENBRY_SIM_DESKTOP_OUT: stateFile };
  const output = execFileSync(process.execPath, [fileURLToPath(import.meta.url)], { env, encoding: 'utf8' });
  for (const line of output.trimEnd().split('\n')) log(line);
  const clipboard = (items) => items.map((item) => item.flavours.map((f) => `${f.type}: ${JSON.stringify(f.text ?? f.hex)}`).join(', '));
  const before = JSON.parse(fs.readFileSync(desktop, 'utf8')).pasteboard.items;
  const after = JSON.parse(fs.readFileSync(stateFile, 'utf8')).pasteboard.items;
  const [was, is] = [clipboard(before).join(' | '), clipboard(after).join(' | ')];
  log(`clipboard before: ${was}`);
  log(`clipboard after:  ${is}${was === is ? ' (restored exactly)' : ' (NOT restored)'}`);
  fs.rmSync(dir, { recursive: true, force: true });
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
  // A dictated reply with Markdown: pasted as rich text, the user's clipboard put back later.
  const reply = ' **Shipping** after lunch';
  const inserted = ax.insertText(reply);
  console.log(`insertText(${JSON.stringify(reply)}): ${JSON.stringify(inserted)}`);
  await new Promise((resolve) => setTimeout(resolve, 1500)); // the clipboard comes back after about a second
  const field = ax.readTextAroundRange({ range: inserted.range ?? { location: 0, length: 0 }, margin: 40 });
  console.log(`the chat field now reads ${JSON.stringify(field.text)} (readTextAroundRange: ${field.charCount} units)`);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  await main();
}
