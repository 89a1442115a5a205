// Inserting a dictated text into a simulated editor, through textdrop and
// through the widget's paste-ready, showing the field and the clipboard
// before and after.
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startWidget } from './widget.mjs';

const fieldText = (state) => state.accessibility.applications['com.example.Writer'].windows[0].children[0].value;
const clipboardText = (state) =>
  JSON.stringify(state.pasteboard.items.map((item) => item.flavours.map((f) => `${f.type}: ${f.text ?? f.hex ?? '?'}`)));

function runTextdrop(root, args, env) {
  return new Promise((resolve) => {
    execFile(path.join(root, 'build/bin/textdrop'), args, { env: { ...process.env, QUENBRY_PLATFORM: 'sim', ...env } },
      (error, stdout, stderr) => resolve({ status: error ? error.code : 0, stdout, stderr }));
  });
}

export async function runInsertionDemo(log, root) {
  const fixture = path.join(root, 'examples/host/insertion-desktop.json');
  const before = JSON.parse(readFileSync(fixture, 'utf8'));
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quenbry-insert-'));
  try {
    log(`field before:      ${JSON.stringify(fieldText(before))}`);
    log(`clipboard before:  ${clipboardText(before)}`);

    const dictated = 'the launch moves to **Friday** \u{1F680}';
    const out = path.join(dir, 'textdrop.json');
    log(`$ textdrop ${JSON.stringify(dictated)}`);
    const run = await runTextdrop(root, [dictated], { QUENBRY_SIM_DESKTOP: fixture, QUENBRY_SIM_DESKTOP_OUT: out });
    for (const line of run.stderr.trim().split('\n')) log(`textdrop log      ${line}`);
    log(`textdrop result   ${run.stdout.trim()} (exit status ${run.status})`);
    const afterTextdrop = JSON.parse(readFileSync(out, 'utf8'));
    log(`field after:       ${JSON.stringify(fieldText(afterTextdrop))}`);
    log(`clipboard after:   ${clipboardText(afterTextdrop)}`);
    const pasted = afterTextdrop.editors.pastes.at(-1);
    log(`the editor pasted: ${pasted.type}`);

    // The same dictation through the widget, which the host asks to paste.
    const finalState = path.join(dir, 'widget.json');
    const widget = startWidget(root, log, { QUENBRY_SIM_DESKTOP: fixture, QUENBRY_SIM_DESKTOP_OUT: finalState });
    await widget.next('widget-bridge:request-state');
    widget.send('widget-bridge:paste-ready', { text: 'see you all on Friday \u{1F44B}', requestId: 'dictation-1' });
    await widget.next('widget-bridge:paste-result');
    const code = await widget.close();
    if (code !== 0) process.exitCode = 1;
    const afterWidget = JSON.parse(readFileSync(finalState, 'utf8'));
    log(`field after the widget's paste: ${JSON.stringify(fieldText(afterWidget))}`);
    log(`clipboard after:   ${clipboardText(afterWidget)}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
