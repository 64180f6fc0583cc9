// The song map of a WAV file for bench/analyze --song: bars, sections, grooves and fills as JSON.
import { makeAudioBuffer } from '../web/src/engine/audioBuffer';
import { analyzeSong, type SongMap } from '../web/src/engine/songMap';
import { detectionInputOf } from '../web/src/engine/detectOnsets';
import { estimateTempoIn } from '../web/src/engine/tempo';
import { readWavFile } from './wavReader';

/** Tempo used when the file gives none and none is asked for, as the page does. */
const FALLBACK_BPM = 120;

const r3 = (x: number) => Math.round(x * 1000) / 1000;

const activeSteps = (row: number[]) => row.map((v, s) => (v > 0.12 ? s : -1)).filter((s) => s >= 0);

export function songSummary(map: SongMap) {
  return {
    bpm: r3(map.bpm),
    bars: map.bars,
    barSec: r3(map.barSec),
    downbeatSec: r3(map.downbeatSec),
    duration: r3(map.duration),
    barLines: map.barLines.map(r3),
    sections: map.segments.map((s) => ({ kind: s.kind, id: s.id, startBar: s.startBar, bars: s.bars })),
    grooves: map.grooves.map((g) => ({
      id: g.id,
      loopBars: g.loopBars,
      totalBars: g.totalBars,
      plays: g.plays,
      sections: g.sections,
      // the steps each class plays in the groove's most typical bar
      pattern: { kick: activeSteps(g.pattern.kick), snare: activeSteps(g.pattern.snare), tom: activeSteps(g.pattern.tom), hat: activeSteps(g.pattern.hat) },
    })),
    fills: map.fills.map((f) => f.bar),
    others: map.others,
  };
}

export function songMapOfFile(file: string, bpm?: number): SongMap {
  const wav = readWavFile(file);
  // The map reads the buffer's length and rate; the mix stands for its channels.
  const buffer = makeAudioBuffer([wav.mono], wav.sampleRate);
  const input = detectionInputOf(wav.mono, wav.sampleRate);
  return analyzeSong(buffer, bpm ?? estimateTempoIn(input) ?? FALLBACK_BPM, input);
}
