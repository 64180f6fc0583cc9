// The workspace's derived values: analysis -> edited -> muted -> final. Each stage keeps
// its last inputs and result, so a change re-runs only the stages downstream of it.
import type { AnalysisResult, AudioBufferLike, DetectorOptions } from '../engine/types';
import { fitGrid } from '../engine/grid';
import { applyFeel } from '../engine/feel';
import { applyEdits } from './applyEdits';
import { HIT_EDIT_PARTS, type EditMaps } from './editMaps';

export interface ChainInputs {
  buffer: AudioBufferLike | null;
  tempo: number;
  gridDiv: number;
  options: DetectorOptions;
  /** The user's edits; a part that did not change keeps its object, so its stage does not re-run. */
  edits: EditMaps;
  feelTiming: number;
  feelDynamics: number;
  /**
   * The analysis made elsewhere (by the analysis worker) for `buffer`; left out, the chain
   * analyses the buffer itself.
   */
  analysis?: AnalysisResult | null;
}

export interface ChainOutputs {
  analysis: AnalysisResult | null;
  edited: AnalysisResult | null;
  muted: AnalysisResult | null;
  final: AnalysisResult | null;
}

export interface ChainEngine {
  fitGrid: typeof fitGrid;
  applyFeel: typeof applyFeel;
  applyEdits: typeof applyEdits;
}

/** The edited analysis without the hits on muted steps; the same object when nothing is muted. */
export function muteAnalysis(edited: AnalysisResult, muteSteps: readonly number[], gridDiv: number): AnalysisResult {
  if (muteSteps.length === 0) return edited;
  const perBar = gridDiv * 4;
  const muted = new Set(muteSteps);
  return { ...edited, onsets: edited.onsets.filter((o) => !muted.has(((o.gridIndex % perBar) + perBar) % perBar)) };
}

const sameOptions = (a: DetectorOptions, b: DetectorOptions) => JSON.stringify(a) === JSON.stringify(b);
const sameList = (a: readonly number[], b: readonly number[]) => a.length === b.length && a.every((x, i) => x === b[i]);

const sameHitEdits = (a: EditMaps, b: EditMaps) => HIT_EDIT_PARTS.every((k) => a[k] === b[k]);

export function createAnalysisChain(engine: ChainEngine = { fitGrid, applyFeel, applyEdits }) {
  let last: ChainInputs | null = null;
  let out: ChainOutputs = { analysis: null, edited: null, muted: null, final: null };

  return function run(inp: ChainInputs): ChainOutputs {
    const p = last;
    const given = inp.analysis;
    const analysisStale =
      given !== undefined
        ? !p || p.analysis !== given
        : !p ||
          p.analysis !== undefined ||
          p.buffer !== inp.buffer ||
          p.tempo !== inp.tempo ||
          p.gridDiv !== inp.gridDiv ||
          !sameOptions(p.options, inp.options);
    const analysis =
      given !== undefined
        ? given
        : analysisStale
          ? inp.buffer
            ? engine.fitGrid(inp.buffer, inp.tempo, inp.gridDiv, inp.options)
            : null
          : out.analysis;
    const editedStale = analysisStale || !sameHitEdits(p!.edits, inp.edits);
    const edited = editedStale ? (analysis ? engine.applyEdits(analysis, inp.edits) : null) : out.edited;
    const mutedStale = editedStale || !sameList(p!.edits.muteSteps, inp.edits.muteSteps);
    const muted = mutedStale ? (edited ? muteAnalysis(edited, inp.edits.muteSteps, inp.gridDiv) : null) : out.muted;
    const finalStale = mutedStale || p!.feelTiming !== inp.feelTiming || p!.feelDynamics !== inp.feelDynamics;
    const final = finalStale ? (muted ? engine.applyFeel(muted, inp.feelTiming, inp.feelDynamics) : null) : out.final;
    last = inp;
    if (analysisStale || editedStale || mutedStale || finalStale) out = { analysis, edited, muted, final };
    return out;
  };
}
