// Which pad a user's sample file belongs on, judged from its name and, failing that, from
// the names of the folders it sits in. Pure: no DOM, no storage.
import type { VoiceId } from '../engine/types';
import type { SampleFile } from '../shell/sampleFolderRecords';

export type { SampleFile } from '../shell/sampleFolderRecords';

interface Rule {
  voice: VoiceId;
  test(text: string): boolean;
}

const rule = (voice: VoiceId, pattern: RegExp): Rule => ({ voice, test: (t) => pattern.test(t) });

// Order matters: the first rule that matches wins. A drum size ("14in") says little on its
// own, so the sizes come after the snare and kick names: "Snare 14in" is a snare.
const RULES: readonly Rule[] = [
  { voice: 'bell', test: (t) => /ride[ _-]?bell/.test(t) || (/\bbell\b/.test(t) && !t.includes('cow')) },
  rule('cowbell', /cow[ _-]?bell|\bcb\b/),
  rule('sidestick', /side[ _-]?stick|cross[ _-]?stick|rim[ _-]?(click|knock)|\bxstick\b|\bss\b/),
  rule('clap', /clap|\bclp\b/),
  rule('tamb', /tamb|tambourine|shaker/),
  rule('china', /china|trash/),
  rule('crash', /crash|splash|\bcr\b/),
  rule('ride', /\bride\b|\brd\b|ride/),
  rule('open', /open[ _-]?(hat|hh|hi)|\bohh?\b|\bopen\b/),
  rule('pedal', /pedal|foot|\bphh\b|chick/),
  rule('high', /hi[ _-]?hat|hihat|\bhh\b|\bchh?\b|closed|\bhat\b|hats?\b/),
  rule('ftom', /floor|\bftom\b|\bft\b|low[ _-]?tom|tom[ _-]?(3|4|lo|low)\b/),
  rule('htom', /hi(gh)?[ _-]?tom|rack[ _-]?tom[ _-]?1|tom[ _-]?(1|hi|high)\b/),
  rule('mtom', /mid[ _-]?tom|rack[ _-]?tom[ _-]?2|tom[ _-]?(2|mid)\b/),
  rule('mid', /snare|\bsnr\b|\bsd\b|rimshot/),
  rule('low', /kick|\bkik\b|\bbd\b|bass[ _-]?drum|\bkd\b/),
  rule('ftom', /\b1[468] ?(in|inch|")/),
  rule('htom', /\b(10|12) ?(in|inch|")/),
  rule('mtom', /\b13 ?(in|inch|")/),
];

const TOM_CATCH_ALL = /\btoms?\b|tom\d|rack/;

/** A tom that names its place; any other mid tom is dealt out to an empty tom pad. */
const PLACED_MID_TOM = /mid|13|tom ?2|rack ?tom ?2/;

const TOMS: readonly VoiceId[] = ['htom', 'mtom', 'ftom'];

/** Lower case, every run of "_" and "." as one blank: "Ride_Bell.02" reads "ride bell 02". */
function normalise(text: string): string {
  return text.toLowerCase().replace(/[_.]+/g, ' ');
}

function voiceOfText(text: string): VoiceId | null {
  for (const r of RULES) if (r.test(text)) return r.voice;
  return TOM_CATCH_ALL.test(text) ? 'mtom' : null;
}

/** The voice and the (normalised) text that decided it: the file's name or one of its folders. */
export function classifyWithText(name: unknown, rel: unknown): { voice: VoiceId; text: string } | null {
  if (typeof name !== 'string') return null;
  const own = normalise(name);
  const voice = voiceOfText(own);
  if (voice) return { voice, text: own };
  if (typeof rel !== 'string' || rel === '') return null;
  const folders = rel.toLowerCase().split(/[/\\]/).slice(0, -1);
  for (let i = folders.length - 1; i >= 0; i--) {
    const text = normalise(folders[i]);
    const v = voiceOfText(text);
    if (v) return { voice: v, text };
  }
  return null;
}

/** The voice a sample file sounds like, or null when neither its name nor its folders tell. */
export function classify(name: unknown, rel?: unknown): VoiceId | null {
  return classifyWithText(name, rel)?.voice ?? null;
}

const isSampleFile = (f: unknown): f is SampleFile =>
  typeof f === 'object' && f !== null && typeof (f as SampleFile).path === 'string' && typeof (f as SampleFile).name === 'string' && typeof (f as SampleFile).rel === 'string';

/**
 * Puts every file that classifies on its voice's list, in order. Toms that do not say which
 * tom they are fill the tom pads that are still empty (high, mid, floor in turn); entries
 * that are not sample files are left out.
 */
export function group(files: readonly unknown[]): Partial<Record<VoiceId, SampleFile[]>> {
  const out: Partial<Record<VoiceId, SampleFile[]>> = {};
  const add = (voice: VoiceId, file: SampleFile) => (out[voice] ??= []).push(file);
  const unplaced: SampleFile[] = [];
  for (const file of files) {
    if (!isSampleFile(file)) continue;
    const found = classifyWithText(file.name, file.rel);
    if (!found) continue;
    // The text that matched decides: a file "Hit 1" in a folder "Mid Tom" is placed.
    if (found.voice === 'mtom' && !PLACED_MID_TOM.test(found.text)) unplaced.push(file);
    else add(found.voice, file);
  }
  const empty = TOMS.filter((v) => !out[v]?.length);
  unplaced.forEach((file, i) => add(empty.length ? empty[i % empty.length] : 'mtom', file));
  return out;
}
