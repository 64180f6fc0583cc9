// The engine functions and the network access that the capture import runs on.
import type { CaptureTools } from '../shell/captureImport';
import { decodeAudio } from '../formats/decodeAudio';
import { DEFAULT_LOOP_BARS, findLoop } from '../engine/loopFinder';
import { cutLoop } from '../engine/loopCut';
import { estimateTempo } from '../engine/tempo';

export const captureTools: CaptureTools = {
  fetchBytes: async (url) => {
    const res = await fetch(url);
    if (!res.ok) throw new Error('HTTP ' + res.status + ' for ' + url);
    return res.arrayBuffer();
  },
  decode: (bytes) => decodeAudio(bytes),
  estimateTempo: (buffer) => estimateTempo(buffer),
  findLoop: (buffer, bpm, barCounts) => findLoop(buffer, bpm, undefined, barCounts ?? DEFAULT_LOOP_BARS),
  cut: (buffer, startSec, endSec) => cutLoop(buffer, startSec, endSec),
};
