// The demo host: starts the native programs as the desktop host does and
// prints the conversation. Run through ./scripts/demo.
import path from 'node:path';
import { existsSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { startWidget, snapshot } from './widget.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const log = (line) => console.log(line);

async function widgetDemo() {
  console.log('== QuenbryWidget: start-up, state and a dictation round trip');
  const widget = startWidget(root, log);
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
  const code = await widget.close();
  console.log(`QuenbryWidget exited with status ${code}`);
  if (code !== 0) process.exitCode = 1;
}

await widgetDemo();

// Later parts of the demo join as their programs land.
const speech = path.join(root, 'examples/host/speech.mjs');
if (existsSync(speech)) {
  console.log('\n== QuenbrySpeech: transcribing a spoken sample');
  const { runSpeechDemo } = await import(speech);
  await runSpeechDemo(log);
}
