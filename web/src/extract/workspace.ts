// The Extract workspace's state as one record and the named actions that change it. The
// hook around it runs the loads and the analysis chain; every rule about what a change
// does to the rest (a new buffer clears the edits, restored edits wait for their load)
// lives here, where a test can drive it without a page.
import type { AudioBufferLike } from '../engine/types';
import type { EditMaps } from './editMaps';
import { changeSettings, createEditSession, editNotes, newSource, redo, resetEdits, undo, type EditSession } from './editSession';
import type { RestoredEditState, SavedEdits } from './editState';
import { EMPTY_SOURCE, type SourcePatch, type SourceState } from './load';
import type { SongPart } from './parts';
import type { DetectSettings } from './settings';

export interface Feel {
  /** Percent, 0..150. */
  timing: number;
  dynamics: number;
}

/** Edits read back from a project or handed over with a starter loop, waiting for their audio. */
export interface PendingRestore {
  /** The load request the edits belong to. */
  id: number;
  edits: SavedEdits;
  bpmOverride: number | null;
  /**
   * That load's buffer once it is the current one. The edits name hits of its detection, which
   * the hook runs with the restored settings and hands back resolved.
   */
  buffer: AudioBufferLike | null;
}

export interface WorkspaceState {
  source: SourceState;
  session: EditSession;
  feel: Feel;
  /** The export map or WAV render chosen. */
  mapId: string;
  zoom: number;
  /** The load request whose audio is the source; none for the user's own files. */
  loadedRequestId: number | null;
  /** A restore state is applied once, however often it is handed over. */
  lastRestoreId: number | null;
  pending: PendingRestore | null;
}

export type WorkspaceAction =
  /** A decoded source replaces the current one; `requestId` is none for a dropped or picked file. */
  | { type: 'loadTakesOver'; requestId: number | null }
  | { type: 'loadProgress'; patch: SourcePatch }
  /** A load whose audio could not be decoded: the current source stays. */
  | { type: 'loadRefused'; requestId: number | null }
  | { type: 'restore'; id: number; state: RestoredEditState; nowMs: number }
  | { type: 'restoredEditsResolved'; buffer: AudioBufferLike; edits: EditMaps }
  | { type: 'openSongPart'; part: SongPart; buffer: AudioBufferLike }
  | { type: 'backToSongMap' }
  | { type: 'setTrimMode'; on: boolean }
  | { type: 'setTrimSelection'; selection: { a: number; b: number } | null }
  | { type: 'applyTrim'; buffer: AudioBufferLike }
  | { type: 'setSourceTempo'; bpm: number | null }
  | { type: 'changeSettings'; update: (s: DetectSettings) => DetectSettings; nowMs: number }
  | { type: 'editNotes'; op: (edits: EditMaps, nextAddedId: number) => EditMaps; nowMs: number }
  | { type: 'resetEdits'; nowMs: number }
  | { type: 'undo' }
  | { type: 'redo' }
  | { type: 'setFeel'; update: (f: Feel) => Feel }
  | { type: 'setMapId'; mapId: string }
  | { type: 'setZoom'; zoom: number };

export function initialWorkspace(settings: DetectSettings, mapId: string): WorkspaceState {
  return {
    source: EMPTY_SOURCE,
    session: createEditSession(settings),
    feel: { timing: 100, dynamics: 100 },
    mapId,
    zoom: 1,
    loadedRequestId: null,
    lastRestoreId: null,
    pending: null,
  };
}

/**
 * A new current buffer starts its own edits and history at the default zoom. When it is the
 * audio that waiting edits belong to, they are taken up with their tempo; the detection they
 * name is run for this buffer first.
 */
function withSource(s: WorkspaceState, source: SourceState): WorkspaceState {
  const buffer = source.currentBuffer;
  if (buffer === s.source.currentBuffer) return { ...s, source };
  let next: WorkspaceState = { ...s, source, zoom: 1, session: newSource(s.session, null) };
  const p = s.pending;
  if (buffer && p && p.buffer === null && p.id === s.loadedRequestId) {
    next = { ...next, pending: { ...p, buffer } };
    if (p.bpmOverride !== null) next = { ...next, source: { ...next.source, bpmOverride: p.bpmOverride, tempoEstimated: false } };
  }
  return next;
}

export function workspaceReducer(s: WorkspaceState, a: WorkspaceAction): WorkspaceState {
  switch (a.type) {
    case 'loadTakesOver':
      // Edits waiting for another load never land on this one.
      return { ...s, loadedRequestId: a.requestId, pending: s.pending && s.pending.id === a.requestId ? s.pending : null };

    case 'loadProgress':
      return withSource(s, { ...s.source, ...a.patch });

    case 'loadRefused':
      // The edits of audio that never came have nothing to land on.
      return s.pending && s.pending.id === a.requestId && s.pending.buffer === null ? { ...s, pending: null } : s;

    case 'restore': {
      if (a.id === s.lastRestoreId) return s;
      const r = a.state;
      // Set before the audio lands, so its detection runs with the settings the edits were made with.
      const settings = { ...s.session.settings, sensitivity: r.sensitivity, gridDiv: r.gridDiv, gains: r.gains, layered: r.layered };
      let next: WorkspaceState = {
        ...s,
        lastRestoreId: a.id,
        session: changeSettings(s.session, settings, a.nowMs),
        mapId: r.mapId ?? s.mapId,
        feel: { timing: r.feelTiming, dynamics: r.feelDynamics },
        pending: { id: a.id, edits: r.edits, bpmOverride: r.bpmOverride, buffer: null },
      };
      // Handed over after its own audio has already landed: it belongs to that audio.
      const landed = s.source.currentBuffer;
      if (landed && s.loadedRequestId === a.id) {
        next = { ...next, pending: { ...next.pending!, buffer: landed } };
        if (r.bpmOverride !== null) next = { ...next, source: { ...next.source, bpmOverride: r.bpmOverride, tempoEstimated: false } };
      }
      return next;
    }

    case 'restoredEditsResolved': {
      const p = s.pending;
      if (!p || p.buffer !== a.buffer || s.source.currentBuffer !== a.buffer) return s;
      return { ...s, session: newSource(s.session, a.edits), pending: null };
    }

    case 'openSongPart':
      if (!s.source.rawSource || !s.source.songMap) return s;
      return withSource(s, { ...s.source, currentBuffer: a.buffer, trimSelection: null, trimMode: false, openSongPart: a.part, songMapShown: false });

    case 'backToSongMap':
      return withSource(s, { ...s.source, trimMode: false, currentBuffer: null, songMapShown: true });

    case 'setTrimMode': {
      const src = s.source;
      if (!a.on) return { ...s, source: { ...src, trimMode: false } };
      if (!src.rawSource) return s;
      return { ...s, source: { ...src, trimMode: true, trimSelection: src.trimSelection ?? { a: 0, b: src.rawSource.duration } } };
    }

    case 'setTrimSelection':
      return { ...s, source: { ...s.source, trimSelection: a.selection } };

    case 'applyTrim':
      if (!s.source.rawSource) return s;
      return withSource(s, { ...s.source, currentBuffer: a.buffer, trimMode: false, openSongPart: s.source.songMap ? { kind: 'custom' } : s.source.openSongPart });

    case 'setSourceTempo':
      return { ...s, source: { ...s.source, bpmOverride: a.bpm, tempoEstimated: false } };

    case 'changeSettings': {
      const session = changeSettings(s.session, a.update(s.session.settings), a.nowMs);
      return session === s.session ? s : { ...s, session };
    }

    case 'editNotes': {
      const session = editNotes(s.session, a.op, a.nowMs);
      return session === s.session ? s : { ...s, session };
    }

    case 'resetEdits':
      return { ...s, session: resetEdits(s.session, a.nowMs) };

    case 'undo':
    case 'redo': {
      const session = a.type === 'undo' ? undo(s.session) : redo(s.session);
      return session === s.session ? s : { ...s, session };
    }

    case 'setFeel':
      return { ...s, feel: a.update(s.feel) };

    case 'setMapId':
      return a.mapId === s.mapId ? s : { ...s, mapId: a.mapId };

    case 'setZoom':
      return a.zoom === s.zoom ? s : { ...s, zoom: a.zoom };
  }
}

/** Whether the edit state may be handed on: not while restored edits still wait for their audio. */
export const editStateSettled = (s: WorkspaceState) => s.pending === null;
