// The bridge's whole vocabulary: every message the page sends to the native side and every
// event the native side sends back. Events are checked where they arrive; nothing the page
// does with one relies on a shape it has not checked.

/** The one event id under which every message goes to the native side. */
export const TO_NATIVE = 'tgToNative';

/** Message types in the order the native dispatcher tests them (editor/BridgeProtocol.h). */
export const MESSAGE_TYPES = [
  'ready',
  'uiState',
  'sourceAudio',
  'sourceAudioBegin',
  'sourceAudioChunk',
  'sourceAudioEnd',
  'downloadFree',
  'openExternal',
  'previewBuffer',
  'previewShot',
  'kitSample',
  'kitClear',
  'kitMidi',
  'previewPlay',
  'previewArm',
  'previewStop',
  'stretchAudio',
  'pickSamples',
  'readSample',
  'startCapture',
  'stopCapture',
  'exportState',
  'saveExport',
] as const;

export type MessageType = (typeof MESSAGE_TYPES)[number];

type NoFields = Record<never, never>;

/** A one-shot as a WAV file's text. */
export interface WavShot {
  base64: string;
  fromSec: number;
}

/**
 * A one-shot of the pad the native side holds on `note` (from `kitSample`), its sample as it
 * went up multiplied by `gain` (0..2), with no sample crossing the bridge; it has no `base64`.
 */
export interface HeldPadShot {
  note: number;
  gain: number;
  fromSec: number;
}

/** Each message's fields. Missing fields take the native side's defaults. */
export interface MessageFields {
  ready: NoFields;
  /** The edit state as JSON text; stored without being read. */
  uiState: { json: string };
  /** `wavBase64` is read only when `demo` is false. */
  sourceAudio: { demo?: boolean; name: string; bpm: number; wavBase64?: string };
  sourceAudioBegin: { id: string; name: string; bpm: number };
  /** A whole number of four-character base64 groups. */
  sourceAudioChunk: { id: string; data: string };
  sourceAudioEnd: { id: string };
  downloadFree: { filename: string; base64: string };
  /** Opened only when it begins with "https://". */
  openExternal: { url: string };
  previewBuffer: { base64: string; loopEndSec: number };
  /** A one-shot: a WAV file's text, or a pad the native side holds. */
  previewShot: WavShot | HeldPadShot;
  kitSample: { note: number; base64: string; group: number };
  kitClear: NoFields;
  kitMidi: { on: boolean; velCurve: number };
  previewPlay: { offsetSec: number };
  previewArm: { offsetSec: number };
  previewStop: NoFields;
  /** Answered by `tgStretchResult` with the same `reqId` (the native side reads it as text). */
  stretchAudio: { reqId: string | number; base64: string; ratio: number };
  /** Answered by `tgSamplesPicked` when the chooser closes. */
  pickSamples: { mode: 'audio' | 'files' | 'folder' };
  /** Answered by `tgSampleData` with the same `id`. */
  readSample: { id: string; path: string };
  startCapture: NoFields;
  stopCapture: NoFields;
  exportState: { filename: string; base64: string };
  /** Missing fields keep the export the native side already holds. */
  saveExport: { filename?: string; base64?: string };
}

/** Every message to the native side, told apart by `type`. */
export type ToNativeMessage = { [T in MessageType]: { type: T } & MessageFields[T] }[MessageType];

//==============================================================================
// Events from the native side.

export interface NativeState {
  capturing: boolean;
  seconds: number;
  hostBpm: number;
  captureId: number;
  previewPlaying?: boolean;
  previewArmed?: boolean;
  /** Present only while the loop audition plays: where it stands now, in seconds of the loop it plays. */
  previewPosSec?: number;
  /**
   * With `previewPosSec`: the moment it stood there, in milliseconds since 1970 on the native
   * side's wall clock (the clock `performance.timeOrigin` counts from).
   */
  previewPosAt?: number;
  hostPlaying?: boolean;
  version?: string;
  /** Present (true) only while no audio input can reach a capture. */
  noAudioInput?: boolean;
  /** Present (true) only while nothing the processor plays can be heard (a standalone without an output device). */
  noAudioOutput?: boolean;
  /** Present only while capturing: the capture's level strip, values 0..1. */
  peaks?: number[];
}

export interface MidiDevices {
  names: string[];
  /** MIDI comes from the host (plug-ins). */
  host: boolean;
}

export interface MidiNote {
  note: number;
  velocity: number;
  /** The native side has already voiced the note with the kit. */
  played: boolean;
  /** Present while the loop audition played: where it stood at the note, in seconds of the loop it plays. */
  loopPosSec?: number;
}

export interface SavedEvent {
  ok: boolean;
  filename: string;
  path: string;
  /** Why a save was refused, when the native side knows ("read-only", "append-only"). */
  reason?: string;
}

export type StretchResult = { reqId: string | number; base64: string } | { reqId: string | number; error: string };

export interface RestoreMessage {
  uiState: string;
  name: string;
  bpm: number;
  demo: boolean;
}

/** A source the project could not keep; the native side keeps none of its edits either. */
/** Files from another program hover over the editor (`over`), or no longer do. */
export interface FileDrag {
  over: boolean;
}

export interface SourceRefused {
  name: string;
  /** "too large", "unreadable" or "incomplete". */
  reason: string;
}

export interface SampleFile {
  /** An address to hand back to `readSample`, never to read: a file whose name is not UTF-8
      text comes as "bytes:" and its path with those bytes escaped, its `name` and `rel` readable. */
  path: string;
  name: string;
  rel: string;
}

export interface SampleFolder {
  path: string;
  name: string;
  files: SampleFile[];
}

export interface SamplesPicked {
  folders: SampleFolder[];
}

export type SampleData = { id: string; base64: string } | { id: string; error: string };

export interface EventPayloads {
  tgFromNative: NativeState;
  tgMidiIn: MidiNote;
  tgMidiDevices: MidiDevices;
  tgSaved: SavedEvent;
  tgSampleData: SampleData;
  tgSamplesPicked: SamplesPicked;
  tgStretchResult: StretchResult;
  tgRestore: RestoreMessage;
  /** The answer to `ready` when the project holds nothing to restore. */
  tgNoRestore: NoFields;
  tgSourceRefused: SourceRefused;
  tgFileDrag: FileDrag;
}

export type EventId = keyof EventPayloads;

/** Every event from the native side, told apart by its id. */
export type FromNativeEvent = { [E in EventId]: { id: E; payload: EventPayloads[E] } }[EventId];

/** Requests that expect an answer, the event that answers each and the field that pairs them. */
export interface Replies {
  stretchAudio: { event: 'tgStretchResult'; key: 'reqId' };
  readSample: { event: 'tgSampleData'; key: 'id' };
  pickSamples: { event: 'tgSamplesPicked'; key: null };
}

//==============================================================================
// Checkers: each takes a payload as it arrived and gives the event's record, or null when the
// payload is not what the event carries. Optional fields of the wrong kind are left out.

type Fields = Record<string, unknown>;

const objectOf = (v: unknown): Fields | null => (typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Fields) : null);
const isText = (v: unknown): v is string => typeof v === 'string';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isBool = (v: unknown): v is boolean => typeof v === 'boolean';
const isIntegerIn = (v: unknown, lo: number, hi: number): v is number => Number.isInteger(v) && (v as number) >= lo && (v as number) <= hi;

/** The entries of a list that pass `check`; an empty list for anything that is no list. */
function listOf<T>(v: unknown, check: (item: unknown) => T | null): T[] {
  if (!Array.isArray(v)) return [];
  const out: T[] = [];
  for (const item of v) {
    const checked = check(item);
    if (checked !== null) out.push(checked);
  }
  return out;
}

// A host can report a tempo that is no number; the state pushed every 100 ms must not be lost
// for that, so a non-finite number reads as 0 (unknown).
const finiteOr0 = (v: number) => (Number.isFinite(v) ? v : 0);

function nativeState(v: unknown): NativeState | null {
  const p = objectOf(v);
  const numeric = (x: unknown): x is number => typeof x === 'number';
  if (!p || !isBool(p.capturing) || !numeric(p.seconds) || !numeric(p.hostBpm) || !numeric(p.captureId)) return null;
  const state: NativeState = {
    capturing: p.capturing,
    seconds: finiteOr0(p.seconds),
    hostBpm: finiteOr0(p.hostBpm),
    captureId: finiteOr0(p.captureId),
  };
  if (isBool(p.previewPlaying)) state.previewPlaying = p.previewPlaying;
  if (isBool(p.previewArmed)) state.previewArmed = p.previewArmed;
  if (numeric(p.previewPosSec) && Number.isFinite(p.previewPosSec)) state.previewPosSec = p.previewPosSec;
  if (numeric(p.previewPosAt) && Number.isFinite(p.previewPosAt)) state.previewPosAt = p.previewPosAt;
  if (isBool(p.hostPlaying)) state.hostPlaying = p.hostPlaying;
  if (isText(p.version)) state.version = p.version;
  if (p.noAudioInput === true) state.noAudioInput = true;
  if (p.noAudioOutput === true) state.noAudioOutput = true;
  if (Array.isArray(p.peaks)) state.peaks = listOf(p.peaks, (x) => (isNumber(x) ? x : null));
  return state;
}

// Lenient as the page has always been: a missing list is empty, any true value means the host.
function midiDevices(v: unknown): MidiDevices | null {
  const p = objectOf(v);
  if (!p) return null;
  return { names: listOf(p.names, (x) => (isText(x) ? x : null)), host: !!p.host };
}

function midiNote(v: unknown): MidiNote | null {
  const p = objectOf(v);
  if (!p || !isIntegerIn(p.note, 0, 127) || !isIntegerIn(p.velocity, 1, 127) || !isBool(p.played)) return null;
  const note: MidiNote = { note: p.note, velocity: p.velocity, played: p.played };
  if (typeof p.loopPosSec === 'number' && Number.isFinite(p.loopPosSec) && p.loopPosSec >= 0) note.loopPosSec = p.loopPosSec;
  return note;
}

function saved(v: unknown): SavedEvent | null {
  const p = objectOf(v);
  if (!p || !isBool(p.ok) || !isText(p.filename)) return null;
  const saved: SavedEvent = { ok: p.ok, filename: p.filename, path: isText(p.path) ? p.path : '' };
  if (isText(p.reason) && p.reason !== '') saved.reason = p.reason;
  return saved;
}

const isRequestId = (v: unknown): v is string | number => isText(v) || isNumber(v);

function stretchResult(v: unknown): StretchResult | null {
  const p = objectOf(v);
  if (!p || !isRequestId(p.reqId)) return null;
  if (isText(p.base64)) return { reqId: p.reqId, base64: p.base64 };
  if (isText(p.error)) return { reqId: p.reqId, error: p.error };
  return null;
}

function restore(v: unknown): RestoreMessage | null {
  const p = objectOf(v);
  if (!p || !isText(p.uiState) || !isText(p.name) || !isNumber(p.bpm) || !isBool(p.demo)) return null;
  return { uiState: p.uiState, name: p.name, bpm: p.bpm, demo: p.demo };
}

function noRestore(v: unknown): NoFields | null {
  return objectOf(v) ? {} : null;
}

function sourceRefused(v: unknown): SourceRefused | null {
  const p = objectOf(v);
  if (!p || !isText(p.name) || !isText(p.reason)) return null;
  return { name: p.name, reason: p.reason };
}

function fileDrag(v: unknown): FileDrag | null {
  const p = objectOf(v);
  if (!p || !isBool(p.over)) return null;
  return { over: p.over };
}

function sampleFile(v: unknown): SampleFile | null {
  const p = objectOf(v);
  if (!p || !isText(p.path) || !isText(p.name) || !isText(p.rel)) return null;
  return { path: p.path, name: p.name, rel: p.rel };
}

function sampleFolder(v: unknown): SampleFolder | null {
  const p = objectOf(v);
  if (!p || !isText(p.path) || !isText(p.name) || !Array.isArray(p.files)) return null;
  return { path: p.path, name: p.name, files: listOf(p.files, sampleFile) };
}

function samplesPicked(v: unknown): SamplesPicked | null {
  const p = objectOf(v);
  if (!p || !Array.isArray(p.folders)) return null;
  return { folders: listOf(p.folders, sampleFolder) };
}

function sampleData(v: unknown): SampleData | null {
  const p = objectOf(v);
  if (!p || !isText(p.id)) return null;
  if (isText(p.base64)) return { id: p.id, base64: p.base64 };
  if (isText(p.error)) return { id: p.id, error: p.error };
  return null;
}

export const EVENT_CHECKERS: { readonly [E in EventId]: (payload: unknown) => EventPayloads[E] | null } = {
  tgFromNative: nativeState,
  tgMidiIn: midiNote,
  tgMidiDevices: midiDevices,
  tgSaved: saved,
  tgSampleData: sampleData,
  tgSamplesPicked: samplesPicked,
  tgStretchResult: stretchResult,
  tgRestore: restore,
  tgNoRestore: noRestore,
  tgSourceRefused: sourceRefused,
  tgFileDrag: fileDrag,
};

export const EVENT_IDS = Object.keys(EVENT_CHECKERS) as EventId[];

/** The event as the page may use it, or null when its payload is not what `id` carries. */
export function checkEvent<E extends EventId>(id: E, payload: unknown): EventPayloads[E] | null {
  return EVENT_CHECKERS[id](payload);
}
