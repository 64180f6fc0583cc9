// What the song overview and the section bar say and where they put things, worked out
// from the song map alone so the components only draw. A map read from a file or made
// from odd audio may hold zero bars, no sections or non-finite times: every figure here
// stays finite and every lookup stays inside its list.
import { barStartSec, type SongMap } from '../engine/songMap';
import { ACTIVE_CELL, STEPS_PER_BAR, VOICE_CLASSES, type BarPattern, type VoiceClass } from '../engine/barPattern';
import { LOOP_LENGTHS, type SongGroove, type SongSegment } from '../engine/songStructure';
import { grooveTake, takeIndex, type SongPart } from './parts';

/** m:ss of a time, rounded half up; anything not a positive number reads 0:00. */
export function formatMinSec(seconds: number): string {
  const r = Number.isFinite(seconds) ? Math.max(0, Math.floor(seconds + 0.5)) : 0;
  return `${Math.floor(r / 60)}:${String(r % 60).padStart(2, '0')}`;
}

export function countOf(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** Bar numbers as the user counts them, from 1: "9" for one bar, "9–16" for several. */
export function barSpan(startBar: number, bars: number): string {
  return bars > 1 ? `${startBar + 1}\u2013${startBar + bars}` : String(startBar + 1);
}

function startTime(map: SongMap, bar: number): string {
  return formatMinSec(barStartSec(map, bar));
}

export function songSummary(map: SongMap): string {
  const fills = map.fills.length > 0 ? ' and ' + countOf(map.fills.length, 'fill', 'fills') : '';
  return `${formatMinSec(map.duration)} \u00b7 ${map.bars} bars. Found ${countOf(map.grooves.length, 'groove', 'grooves')}${fills}. Pick one to open it in the editor.`;
}

// ---- selection inside the overview: a groove letter, an other's id or "fill:" and a bar

export function fillKey(bar: number): string {
  return 'fill:' + bar;
}

export function initialSelection(map: SongMap): string {
  return map.grooves[0]?.id ?? '';
}

export interface SelectionState {
  map: SongMap;
  selected: string;
}

/** The selection to show for this map: what was picked on it, or the first groove once a new map arrives. */
export function selectionFor(state: SelectionState | null, map: SongMap): SelectionState {
  return state && state.map === map ? state : { map, selected: initialSelection(map) };
}

// ---- the song map strip

export function segmentName(seg: SongSegment, map: SongMap): string {
  if (seg.kind === 'fill') return 'Fill';
  if (seg.kind === 'groove') return 'Groove ' + seg.id;
  return map.others.find((o) => o.id === seg.id)?.label ?? 'Other';
}

export function segmentTitle(seg: SongSegment, map: SongMap): string {
  return `${segmentName(seg, map)} \u00b7 bar ${barSpan(seg.startBar, seg.bars)} \u00b7 ${startTime(map, seg.startBar)}`;
}

/** What clicking the segment selects. */
export function segmentKey(seg: SongSegment): string {
  return seg.kind === 'fill' ? fillKey(seg.startBar) : seg.id;
}

export function segmentSelected(seg: SongSegment, selected: string): boolean {
  return selected !== '' && segmentKey(seg) === selected;
}

export function segmentOpacity(seg: SongSegment, selected: boolean): number {
  if (selected) return 1;
  return seg.kind === 'fill' ? 0.55 : 0.3;
}

/** Share of the strip's free width: the bar count, or nothing for a count that is not a positive number. */
export function stripWeight(bars: number): number {
  return Number.isFinite(bars) && bars > 0 ? bars : 0;
}

export function showsLetter(seg: SongSegment): boolean {
  return seg.kind === 'groove' && seg.bars >= 3;
}

// Far beyond any song; keeps the ruler to a drawable number of labels for absurd lengths.
const MAX_RULER_TICKS = 600;
const RULER_END_PCT = 97;

export interface RulerTick {
  label: string;
  pct: number;
}

/** One label per whole minute of the audio, placed along the bars; labels past 97 % of the strip are left out. */
export function minuteTicks(map: SongMap): RulerTick[] {
  const span = map.bars * map.barSec;
  if (!(Number.isFinite(span) && span > 0) || !Number.isFinite(map.duration) || !Number.isFinite(map.downbeatSec)) return [];
  const last = Math.min(Math.floor(map.duration / 60), MAX_RULER_TICKS);
  const ticks: RulerTick[] = [];
  for (let m = 0; m <= last; m++) {
    const pct = ((m * 60 - map.downbeatSec) / span) * 100;
    if (pct >= 0 && pct <= RULER_END_PCT) ticks.push({ label: `${m}:00`, pct });
  }
  return ticks;
}

// ---- groove cards

export function grooveStats(g: SongGroove, map: SongMap): string {
  const plays = g.plays === 1 ? 'once' : `${g.plays}\u00d7`;
  const share = map.bars > 0 ? Math.floor((g.totalBars / map.bars) * 100 + 0.5) : 0;
  return `${countOf(g.loopBars, 'bar', 'bars')} \u00b7 plays ${plays} \u00b7 ${Number.isFinite(share) ? share : 0}% of the song`;
}

const HEARD_AT_MOST = 4;

export function heardAt(g: SongGroove, map: SongMap): string {
  const times = g.sections.slice(0, HEARD_AT_MOST).map((s) => startTime(map, s.startBar));
  return 'Heard at ' + times.join(', ') + (g.sections.length > HEARD_AT_MOST ? '\u2026' : '');
}

export function grooveOpening(g: SongGroove): SongPart {
  return { kind: 'groove', id: g.id, ...grooveTake(g, 0), take: 0 };
}

export interface Listening {
  key: string;
  startBar: number;
  bars: number;
}

export function grooveListening(g: SongGroove): Listening {
  return { key: 'g:' + g.id, ...grooveTake(g, 0) };
}

// ---- fills and others

export function fillsLine(count: number): string {
  return `${count} one-bar ${count === 1 ? 'fill' : 'fills'} \u00b7 click one to open it`;
}

export function fillCaption(bar: number, map: SongMap): string {
  return `bar ${bar + 1} \u00b7 ${startTime(map, bar)}`;
}

/** A fill is heard with the bar before it, so it lands the way it does in the song. */
export function fillListening(bar: number): Listening {
  return { key: 'f:' + bar, startBar: Math.max(0, bar - 1), bars: 2 };
}

export function otherText(o: { label: string; startBar: number; bars: number }, map: SongMap): string {
  return `${o.label} \u00b7 ${countOf(o.bars, 'bar', 'bars')} \u00b7 ${startTime(map, o.startBar)}`;
}

// ---- pattern grid rows

export interface PatternRow {
  cls: VoiceClass;
  cells: number[];
}

/** hat, tom, snare, kick rows of 16 cells; the tom row only when a tom plays. */
export function patternRows(pattern: Partial<BarPattern> | null | undefined): PatternRow[] {
  return VOICE_CLASSES.map((cls) => {
    const row = pattern?.[cls];
    const cells = Array.from({ length: STEPS_PER_BAR }, (_, s) => {
      const v = Array.isArray(row) ? row[s] : 0;
      return Number.isFinite(v) ? v : 0;
    });
    return { cls, cells };
  }).filter((r) => r.cls !== 'tom' || r.cells.some((v) => v > ACTIVE_CELL));
}

export function cellActive(v: number): boolean {
  return v > ACTIVE_CELL;
}

// ---- the section bar

export function partName(part: SongPart, fills: number): string {
  switch (part.kind) {
    case 'groove':
      return 'Groove ' + (part.id ?? '');
    case 'fill':
      return 'Fill';
    case 'fills':
      return `All ${fills} fills`;
    case 'other':
      return part.label ?? 'Other';
    case 'full':
      return 'Whole song';
    default:
      return 'Custom trim';
  }
}

function partBars(part: SongPart): { start: number; bars: number } {
  return { start: part.startBar ?? 0, bars: part.bars ?? 1 };
}

export function partDetail(part: SongPart, map: SongMap): string {
  switch (part.kind) {
    case 'groove':
    case 'fill':
    case 'other': {
      const { start, bars } = partBars(part);
      return `${bars > 1 ? 'bars' : 'bar'} ${barSpan(start, bars)} of ${map.bars} \u00b7 ${startTime(map, start)}`;
    }
    case 'fills':
      return 'back to back, one bar each';
    case 'full':
      return `${map.bars} bars`;
    default:
      return 'your own selection';
  }
}

/** Whether the mini map lights this segment for the open part. */
export function segmentInPart(seg: SongSegment, part: SongPart, map: SongMap): boolean {
  const inSeg = (bar: number) => bar >= seg.startBar && bar < seg.startBar + seg.bars;
  switch (part.kind) {
    case 'groove':
    case 'fill':
    case 'other': {
      const { start, bars } = partBars(part);
      return start < seg.startBar + seg.bars && seg.startBar < start + bars;
    }
    case 'fills':
      return map.fills.some((f) => inSeg(f.bar));
    case 'full':
      return true;
    default:
      return false;
  }
}

export function partGroove(part: SongPart, map: SongMap): SongGroove | undefined {
  return part.kind === 'groove' ? map.grooves.find((g) => g.id === part.id) : undefined;
}

/** The loop lengths the open take's section allows, or none when there is no choice to make. */
export function lengthChoices(part: SongPart, map: SongMap): number[] {
  const g = partGroove(part, map);
  if (!g || g.sections.length === 0) return [];
  const section = g.sections[takeIndex(part.take, g.sections.length)];
  const allowed = LOOP_LENGTHS.filter((n) => n <= section.bars);
  return allowed.length > 1 ? allowed : [];
}

export interface NextTake {
  label: string;
  part: SongPart;
}

/** The same groove from its next section, wrapping to the first, kept to the current length. */
export function nextTake(part: SongPart, map: SongMap): NextTake | null {
  const g = partGroove(part, map);
  const n = g?.sections.length ?? 0;
  if (!g || n < 2) return null;
  const now = takeIndex(part.take, n);
  const take = (now + 1) % n;
  const most = part.bars !== undefined && part.bars >= 1 ? part.bars : g.loopBars;
  return {
    label: `Next take (${now + 1}/${n}) \u203a`,
    part: { kind: 'groove', id: g.id, ...grooveTake(g, take, most), take },
  };
}
