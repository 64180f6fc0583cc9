// Cost of MIDI Remap on a pack of 1,000 typical drum MIDI files: converting every file
// (what the screen does again on each change of a setting), then building the ZIP and
// its base64 text for the bridge. The page does all of it on its one thread: a setting
// change should stay well under a second for a large pack.
import { bytesToBase64 } from '../web/src/formats/base64';
import { convertEntry, downloadPayload, summarise, type RemapEntry } from '../web/src/remap/remapBatch';
import type { RemapSettings } from '../web/src/remap/remapMidi';
import { deltas, smf, type Hit, notes } from '../web/tests/remap/midiFixtures';

const FILES = 1000;

let seed = 7;
const rnd = () => {
  seed = (seed * 1664525 + 1013904223) >>> 0;
  return seed / 4294967296;
};

/** 4 to 8 bars of sixteenth hats, kick and snare with ghost notes, an open hat, a crash and a tom fill to end. */
function groove(): Hit[] {
  const bars = 4 + Math.floor(rnd() * 5);
  const hits: Hit[] = [];
  const v = (base: number) => Math.max(1, Math.min(127, Math.round(base + (rnd() - 0.5) * 30)));
  for (let bar = 0; bar < bars; bar++) {
    const t0 = bar * 3840;
    const fill = bar === bars - 1;
    for (let s = 0; s < 16; s++) {
      const t = t0 + s * 240 + Math.round((rnd() - 0.5) * 20) + 20;
      if (!fill || s < 8) hits.push({ tick: t, note: s === 14 ? 46 : 42, velocity: v(s % 4 === 0 ? 100 : 70) });
      if (s === 0 || s === 10 || (s === 7 && rnd() < 0.5)) hits.push({ tick: t, note: 36, velocity: v(110) });
      if (s === 4 || s === 12) hits.push({ tick: t, note: 38, velocity: v(115) });
      else if (rnd() < 0.1) hits.push({ tick: t, note: 38, velocity: v(35) });
      if (fill && s >= 8) hits.push({ tick: t, note: [50, 48, 45, 43][Math.floor((s - 8) / 2)], velocity: v(105) });
    }
    if (bar === 0) hits.push({ tick: t0 + 20, note: 49, velocity: v(110) });
  }
  return hits;
}

function pack(): RemapEntry[] {
  return Array.from({ length: FILES }, (_, i) => {
    const drums = notes(groove());
    const tempo = deltas([
      { tick: 0, event: { deltaTime: 0, type: 'trackName', text: `Groove ${i + 1}` } },
      { tick: 0, event: { deltaTime: 0, type: 'setTempo', microsecondsPerBeat: 500000 } },
    ]);
    const bytes = smf([[...tempo, ...drums]], { running: i % 2 === 0 });
    return { id: i + 1, path: `Pack/${i % 2 ? 'Grooves' : 'Fills'}/${String(i + 1).padStart(4, '0')} groove.mid`, bytes };
  });
}

function timed<T>(label: string, run: () => T): T {
  const t0 = performance.now();
  const out = run();
  const ms = performance.now() - t0;
  console.log(`${label.padEnd(46)} ${ms.toFixed(0).padStart(6)} ms  (${((ms / FILES) * 1000).toFixed(0)} µs per file)`);
  return out;
}

const entries = pack();
const inputBytes = entries.reduce((n, e) => n + e.bytes!.length, 0);
console.log(`${FILES} files, ${(inputBytes / 1024).toFixed(0)} KiB of MIDI`);
const settings: RemapSettings = { source: 'auto', target: 'ad2', unmapped: 'keep' };
timed('convert 1,000 files, detected → AD2 (first run)', () => entries.map((e) => convertEntry(e, settings)));
const results = timed('convert 1,000 files, detected → AD2', () => entries.map((e) => convertEntry(e, settings)));
timed('convert 1,000 files, GM → BFD 3, dropping', () => entries.map((e) => convertEntry(e, { source: 'gm', target: 'bfd', unmapped: 'drop' })));
const s = summarise(results);
console.log(`  ${s.readable} readable, ${s.notesMapped} of ${s.notesSeen} notes mapped`);
const payload = timed('ZIP of 1,000 converted files', () => downloadPayload(entries, results, settings)!);
const text = timed('base64 of the ZIP', () => bytesToBase64(payload.bytes));
console.log(`  ${payload.filename}: ${(payload.bytes.length / 1024).toFixed(0)} KiB, base64 ${(text.length / 1024).toFixed(0)} KiB`);
console.log(`  peak resident memory: ${(process.resourceUsage().maxRSS / 1024).toFixed(0)} MB`);
