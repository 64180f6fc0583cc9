// What the Chromium benchmark page calls: the groove engine's entry points, bundled as the page bundles them.
export { makeAudioBuffer } from '../../web/src/engine/audioBuffer';
export { detectionInput } from '../../web/src/engine/detectOnsets';
export { fitGrid, fitGridIn } from '../../web/src/engine/grid';
export { analyzeSong } from '../../web/src/engine/songMap';
export { estimateTempo, estimateTempoIn } from '../../web/src/engine/tempo';
