// The kit selection and the operations that change the custom kit's pads. Plain functions
// from one kit state to the next; the caller stores the result and previews a new sound.
import type { VoiceId } from '../engine/types';
import { LANE_ORDER } from '../engine/voices';
import type { CustomPad, CustomPads, SavedKits, Shot } from '../shell/settings';
import {
  BUILT_IN_KITS,
  builtInUrl,
  CATALOGUE_PADS,
  CATALOGUE_VOICES,
  CUSTOM_KIT_ID,
  type FileStem,
  isArtistKit,
} from './builtInKits';
import { type CatalogueEntry, entryShot, entryUrl, freeEntryOf } from './catalogue';

export interface KitState {
  /** "custom" or an artist kit's slug. */
  kitId: string;
  /** The kit the A/B switch goes back to. */
  previousKitId: string;
  pads: CustomPads;
  saved: SavedKits;
}

/** A sample file of the user's, as the file-name grouping puts it on a voice. */
export interface UserSampleFile {
  path: string;
  name: string;
}

export interface UserSampleFolder {
  path: string;
  name: string;
}

/** The user's sample folders and, per folder, the files grouped onto each voice. */
export interface UserSamples {
  folders: readonly UserSampleFolder[];
  filesFor(folder: UserSampleFolder, voice: VoiceId): readonly UserSampleFile[];
}

export const NO_USER_SAMPLES: UserSamples = { folders: [], filesFor: () => [] };

export type Random = () => number;

const USER_PREFIX = 'user:';
export const isUserShot = (shot: Shot | undefined): boolean => !!shot && shot.url.startsWith(USER_PREFIX);

const clonePads = (pads: CustomPads): CustomPads => {
  const out: CustomPads = {};
  for (const [voice, pad] of Object.entries(pads)) out[voice] = { ...pad, ...(pad.shot ? { shot: { ...pad.shot } } : {}) };
  return out;
};

const padOf = (pads: CustomPads, voice: VoiceId): CustomPad => pads[voice] ?? {};

function withShot(pads: CustomPads, voice: VoiceId, shot: Shot | undefined): void {
  const pad: CustomPad = { ...padOf(pads, voice) };
  if (shot) pad.shot = shot;
  else delete pad.shot;
  pads[voice] = pad;
}

function pick<T>(list: readonly T[], random: Random): T | undefined {
  if (list.length === 0) return undefined;
  const i = Math.floor(random() * list.length);
  return list[Math.min(list.length - 1, Math.max(0, Number.isFinite(i) ? i : 0))];
}

export function userShot(folder: UserSampleFolder, file: UserSampleFile): Shot {
  return { url: USER_PREFIX + file.path, label: file.name, pack: folder.name };
}

function userPool(user: UserSamples, voice: VoiceId, folders: readonly UserSampleFolder[] = user.folders): Shot[] {
  return folders.flatMap((f) => user.filesFor(f, voice).map((file) => userShot(f, file)));
}

function catalogueShots(catalogue: readonly CatalogueEntry[], voice: VoiceId): Shot[] | null {
  const cv = CATALOGUE_VOICES[voice];
  return cv === undefined ? null : catalogue.filter((e) => e.voice === cv).map(entryShot);
}

// ---- selection

export function selectKit(state: KitState, id: string): KitState {
  return id === state.kitId ? state : { ...state, previousKitId: state.kitId, kitId: id };
}

export function abSwitch(state: KitState): KitState {
  return selectKit(state, state.previousKitId);
}

export function selectSavedKit(state: KitState, name: string): KitState {
  const saved = state.saved.get(name);
  const next = saved ? { ...state, pads: clonePads(saved) } : state;
  return selectKit(next, CUSTOM_KIT_ID);
}

export function saveKit(state: KitState, name: string): KitState {
  const saved = new Map(state.saved);
  saved.set(name, clonePads(state.pads));
  return { ...state, saved };
}

// ---- edits

/**
 * Every change of the custom pads goes through here. Editing an artist kit turns it into the
 * custom kit, with the artist's kick, snare and hat copied in when the catalogue has them.
 */
export function editPads(
  state: KitState,
  catalogue: readonly CatalogueEntry[] | null,
  change: (pads: CustomPads) => void,
): KitState {
  const pads = clonePads(state.pads);
  if (isArtistKit(state.kitId)) {
    for (const voice of CATALOGUE_PADS) {
      const entry = freeEntryOf(catalogue ?? [], state.kitId, CATALOGUE_VOICES[voice]!);
      if (entry) withShot(pads, voice, { url: entryUrl(entry), label: entry.label, free: true, pack: entry.pack });
    }
    change(pads);
    return selectKit({ ...state, pads }, CUSTOM_KIT_ID);
  }
  change(pads);
  return { ...state, pads };
}

export function assignShot(state: KitState, catalogue: readonly CatalogueEntry[] | null, voice: VoiceId, shot: Shot): KitState {
  return editPads(state, catalogue, (pads) => withShot(pads, voice, shot));
}

export function toggleLock(state: KitState, catalogue: readonly CatalogueEntry[] | null, voice: VoiceId): KitState {
  return editPads(state, catalogue, (pads) => {
    pads[voice] = { ...padOf(pads, voice), locked: !padOf(pads, voice).locked };
  });
}

/** The sounds a step moves through for a voice, from its current custom pad's shot. */
export function stepCandidates(
  state: KitState,
  catalogue: readonly CatalogueEntry[],
  user: UserSamples,
  voice: VoiceId,
): Shot[] {
  const current = padOf(state.pads, voice).shot;
  if (current && isUserShot(current)) {
    const named = user.folders.filter((f) => f.name === current.pack);
    return userPool(user, voice, named.length > 0 ? named : user.folders);
  }
  return catalogueShots(catalogue, voice) ?? userPool(user, voice);
}

export type StepResult = { state: KitState; preview: Shot } | { openEditor: VoiceId };

/** The previous (-1) or next (+1) candidate sound; without any, the KIT EDITOR opens on the pad. */
export function stepPad(
  state: KitState,
  catalogue: readonly CatalogueEntry[],
  user: UserSamples,
  voice: VoiceId,
  direction: -1 | 1,
): StepResult {
  const candidates = stepCandidates(state, catalogue, user, voice);
  const count = candidates.length;
  if (count === 0) return { openEditor: voice };
  const url = padOf(state.pads, voice).shot?.url;
  const index = candidates.findIndex((c) => c.url === url);
  const shot = candidates[(((index + direction + count) % count) + count) % count];
  return { state: assignShot(state, catalogue, voice, shot), preview: shot };
}

export function shuffleUnlocked(
  state: KitState,
  catalogue: readonly CatalogueEntry[],
  user: UserSamples,
  random: Random = Math.random,
): KitState {
  return editPads(state, catalogue, (pads) => {
    for (const voice of LANE_ORDER) {
      const pad = padOf(pads, voice);
      if (pad.locked) continue;
      const mine = userPool(user, voice);
      const pool = isUserShot(pad.shot) && mine.length > 0 ? mine : (catalogueShots(catalogue, voice) ?? mine);
      const shot = pick(pool, random);
      if (shot) withShot(pads, voice, shot);
    }
  });
}

export function fillFromFolder(
  state: KitState,
  catalogue: readonly CatalogueEntry[] | null,
  user: UserSamples,
  path: string,
): KitState {
  const folder = user.folders.find((f) => f.path === path);
  if (!folder) return state;
  return editPads(state, catalogue, (pads) => {
    for (const voice of LANE_ORDER) {
      if (padOf(pads, voice).locked) continue;
      const first = user.filesFor(folder, voice)[0];
      if (first) withShot(pads, voice, userShot(folder, first));
    }
  });
}

export function fillFromPack(state: KitState, catalogue: readonly CatalogueEntry[], slug: string): KitState {
  return editPads(state, catalogue, (pads) => {
    for (const voice of CATALOGUE_PADS) {
      if (padOf(pads, voice).locked) continue;
      const entry = catalogue.find((e) => e.slug === slug && e.voice === CATALOGUE_VOICES[voice]);
      if (entry) withShot(pads, voice, entryShot(entry));
    }
  });
}

/**
 * New kick, snare and hat for the custom kit, locks ignored: from the catalogue when it has
 * entries, else each from a built-in kit chosen at random. Selects the custom kit.
 */
export function randomKit(state: KitState, catalogue: readonly CatalogueEntry[], random: Random = Math.random): KitState {
  const pads = clonePads(state.pads);
  for (const voice of CATALOGUE_PADS) {
    const cv = CATALOGUE_VOICES[voice]!;
    let shot: Shot | undefined;
    if (catalogue.length > 0) {
      const entry = pick(catalogue.filter((e) => e.voice === cv), random);
      if (entry) shot = { url: entryUrl(entry), label: entry.label + ' — ' + entry.pack, free: entry.free };
    } else {
      const kit = pick(BUILT_IN_KITS, random)!;
      const url = builtInUrl(kit.id, cv as FileStem);
      if (url) shot = { url, label: kit.label + ' ' + cv };
    }
    withShot(pads, voice, shot);
  }
  return selectKit({ ...state, pads }, CUSTOM_KIT_ID);
}
