// The demo host: starts the native programs as the desktop host does and
// prints the conversation. Run through ./scripts/demo.
import path from 'node:path';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import { startWidget, snapshot } from './widget.mjs';
import { connectControl } from './simcontrol.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const log = (line) => console.log(line);

async function widgetDemo() {
  console.log('== QuenbryWidget: start-up, state and a dictation round trip, on a simulated desktop');
  const dir = mkdtempSync(path.join(os.tmpdir(), 'quenbry-demo-'));
  const socket = path.join(dir, 'control.sock');
  const finalState = path.join(dir, 'final.json');
  const widget = startWidget(root, log, {
    QUENBRY_SIM_DESKTOP: path.join(root, 'examples/host/desktop.json'),
    QUENBRY_SIM_CONTROL: socket,
    QUENBRY_SIM_DESKTOP_OUT: finalState,
  });
  await widget.next('widget-bridge:request-state');
  // Give the widget a moment per message so its log lines follow the message
  // that caused them.
  const send = widget.send;
  widget.send = (channel, payload) => {
    send(channel, payload);
    return new Promise((resolve) => setTimeout(resolve, 30));
  };
  await widget.send('widget-bridge:state-changed', snapshot());
  await widget.send('widget-bridge:shell-state-changed', {
    phase: 'recording', hotkeyLabel: 'Fn', primaryHotKey: 'Fn', pushToTalkHotKey: 'Fn',
  });
  await widget.send('widget-bridge:recording-started');
  for (let i = 0; i < 3; i++) {
    await widget.send('widget-bridge:recording-patch', {
      audioLevel: 0.3 + i / 10,
      audioSamples: Array.from({ length: 8 }, (_, k) => Math.round(Math.abs(Math.sin(i + k)) * 100) / 100),
      hasTranscript: i > 0,
    });
  }
  await widget.send('widget-bridge:review-patch', {
    toneOptions: snapshot().toneOptions, activeToneId: 'formal', toneLabel: 'Formal', isProcessing: true, hasTranscript: true,
  });
  await widget.send('widget-bridge:recording-stopped');
  await widget.send('widget-bridge:state-changed', snapshot({ activeToneId: 'formal', toneLabel: 'Formal' }));
  await widget.send('widget-bridge:overlay-patch', { toast: 'Copied to clipboard' });
  await widget.send('widget-bridge:tour-highlight', { active: true, shortcut: 'Fn' });
  await widget.send('widget-bridge:state-changed', { phase: 'sideways' }); // rejected, logged
  await widget.send('widget-bridge:no-such-channel');

  // The desktop the widget sees: its applications, and the user switching
  // to another one.
  const control = await connectControl(socket, log);
  await control.request({ op: 'state' });
  await control.request({ op: 'activate', bundleId: 'com.example.notes' });
  control.close();

  const code = await widget.close();
  console.log(`QuenbryWidget exited with status ${code}`);
  if (code !== 0) process.exitCode = 1;
  const state = JSON.parse(readFileSync(finalState, 'utf8'));
  const front = state.workspace.applications.find((a) => a.frontmost);
  console.log(`final desktop state: ${state.workspace.applications.length} applications, frontmost ${front?.name}`);
  rmSync(dir, { recursive: true, force: true });
}

await widgetDemo();

// Pictures of the widget's looks: idle, connecting, recording with the live
// waveform (a few frames), hovered, processing and tucked into its edge, in
// both accents and both placements.
const pictures = path.join(root, 'build/bin/widget_pictures');
if (existsSync(pictures)) {
  console.log('\n== QuenbryWidget: pictures of the widget panel');
  const { execFileSync } = await import('node:child_process');
  const out = path.join(root, 'build/demo/widget');
  const files = execFileSync(pictures, ['--out', out]).toString().trim().split('\n');
  console.log(`${files.length} pictures in ${path.relative(root, out)}/ (idle-*, connecting-*, recording-*, loading-*, edge-peek-*)`);
}

// Microphone capture into the host's pipe, and media paused around it.
const audio = path.join(root, 'examples/host/audio.mjs');
if (existsSync(audio)) {
  console.log('\n== QuenbryWidget: microphone capture into the audio pipe, media paused while recording');
  const { runAudioDemo } = await import(audio);
  await runAudioDemo(log);
}

// A dictated text inserted into an editor, by textdrop and by the widget.
const insertion = path.join(root, 'examples/host/insertion.mjs');
if (existsSync(insertion)) {
  console.log('\n== textdrop and paste-ready: a dictated text inserted into a simulated editor');
  const { runInsertionDemo } = await import(insertion);
  await runInsertionDemo(log, root);
}

// A whole dictation on a real X desktop of its own (Xvfb, D-Bus with the
// accessibility bus, PulseAudio): push-to-talk through XTest, capture,
// recognition, insertion into a GTK field through AT-SPI, and screenshots.
const desktopDictation = path.join(root, 'examples/host/desktop-dictation.mjs');
if (existsSync(desktopDictation)) {
  console.log('\n== A dictation on a real desktop: hotkey, microphone, speech helper, insertion into a GTK application');
  const { spawnSync } = await import('node:child_process');
  const session = spawnSync(path.join(root, 'scripts/desktop-session'), ['node', desktopDictation], { stdio: 'inherit' });
  if (session.status !== 0) process.exitCode = 1;

  // The same dictation on a Wayland desktop (headless sway): push-to-talk
  // through sway's key bindings, the widget on a layer-shell surface.
  console.log('\n== The same dictation on a Wayland desktop (sway): key bindings, layer-shell widget, a native Wayland GTK field');
  const out = path.join(root, 'build/demo/wayland');
  mkdirSync(out, { recursive: true });
  chmodSync(out, 0o777); // the session's user writes the screenshots
  const wayland = spawnSync(path.join(root, 'scripts/wayland-session'), ['node', desktopDictation, '--out', out], {
    stdio: 'inherit',
    env: { ...process.env, QUENBRY_WAYLAND_AUDIO: '1' },
  });
  if (wayland.status !== 0) process.exitCode = 1;
}

// The accessibility addon loaded into a host process.
const axAddon = path.join(root, 'examples/host/ax-addon.mjs');
if (existsSync(axAddon) && existsSync(path.join(root, 'build/quenbry_ax.node'))) {
  console.log('\n== quenbry_ax: the screen context of a simulated chat window, then a dictated reply pasted into it, from inside a node process');
  const { runAxDemo } = await import(axAddon);
  runAxDemo(log);
}

// Later parts of the demo join as their programs land.
const speech = path.join(root, 'examples/host/speech.mjs');
if (existsSync(speech)) {
  console.log('\n== QuenbrySpeech: transcribing a spoken sample');
  const { runSpeechDemo, runSimSpeechDemo } = await import(speech);
  await runSpeechDemo(log);
  console.log('\n== QuenbrySpeech on the same simulated desktop fixture as the widget');
  await runSimSpeechDemo(log, path.join(root, 'examples/host/desktop.json'), connectControl);
}

// Rich text: a dictated email's RTF as a word processor lays it out.
const richText = path.join(root, 'examples/richtext/render-email.sh');
if (existsSync(richText)) {
  console.log('\n== Rich text: a dictated email (Markdown) as the clipboard RTF, laid out by LibreOffice');
  const { execFileSync } = await import('node:child_process');
  const png = execFileSync(richText, [path.join(root, 'build/demo/email.png')], { cwd: root }).toString().trim();
  console.log(`picture of the email's RTF: ${png}`);
}

// The UI toolkit: the gallery's windows (every layer kind, animated) drawn
// headless with cairo and pango at two moments of their animations.
const gallery = path.join(root, 'build/bin/quenbry_ui_gallery');
if (existsSync(gallery)) {
  console.log('\n== UI toolkit: the gallery windows rendered headless at 0 s and 0.6 s');
  const { execFileSync } = await import('node:child_process');
  const { readdirSync, mkdirSync } = await import('node:fs');
  const out = path.join(root, 'build/demo/gallery');
  mkdirSync(out, { recursive: true });
  execFileSync(gallery, ['--out', out, '--times', '0,0.6'], { stdio: ['ignore', 'ignore', 'inherit'] });
  for (const name of readdirSync(out).sort()) console.log(`picture: ${path.join(out, name)}`);
}
