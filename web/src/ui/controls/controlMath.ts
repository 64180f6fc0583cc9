// The arithmetic of the faceplate's controls, apart from their drawing.

export const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

// ---- Knob ----

const CX = 22;
const R = 17;

function pointAt(angleDeg: number, r: number): [number, number] {
  const a = (angleDeg * Math.PI) / 180;
  return [CX + r * Math.cos(a), CX + r * Math.sin(a)];
}

const f2 = (v: number) => (Math.round(v * 100) / 100).toString();

export const knobAngle = (value: number) => 135 + 270 * clamp01(value);

/** One clockwise elliptical-arc path on the knob's ring. */
export function arcPath(fromDeg: number, toDeg: number, r = R): string {
  const [x0, y0] = pointAt(fromDeg, r);
  const [x1, y1] = pointAt(toDeg, r);
  const large = toDeg - fromDeg > 180 ? 1 : 0;
  return `M ${f2(x0)} ${f2(y0)} A ${r} ${r} 0 ${large} 1 ${f2(x1)} ${f2(y1)}`;
}

export function knobPointer(value: number): { x1: string; y1: string; x2: string; y2: string } {
  const a = knobAngle(value);
  const [x1, y1] = pointAt(a, 7.1);
  const [x2, y2] = pointAt(a, 11.2);
  return { x1: f2(x1), y1: f2(y1), x2: f2(x2), y2: f2(y2) };
}

export const KNOB_ARC_MIN = 0.002;

/** 200 design pixels of travel sweep the whole range, 800 with Shift. */
export function knobDragValue(start: number, upwardPx: number, fine: boolean): number {
  return clamp01(start + (upwardPx / 200) * (fine ? 0.25 : 1));
}

export function arrowStep(key: string, shift: boolean): number {
  const step = shift ? 0.1 : 0.01;
  if (key === 'ArrowUp' || key === 'ArrowRight') return step;
  if (key === 'ArrowDown' || key === 'ArrowLeft') return -step;
  return 0;
}

/**
 * The value a key sets on a 0..1 slider or knob, as sliders answer keys on the web: the
 * arrows step by 0.01 (0.1 with Shift), Page Up and Page Down by 0.1, Home and End go to
 * the ends; null for any other key, which passes through.
 */
export function keyValue(value: number, key: string, shift: boolean): number | null {
  if (key === 'Home') return 0;
  if (key === 'End') return 1;
  if (key === 'PageUp') return clamp01(value + 0.1);
  if (key === 'PageDown') return clamp01(value - 0.1);
  const step = arrowStep(key, shift);
  return step === 0 ? null : clamp01(value + step);
}

// ---- Pad level scale ----

export const FLOOR_DB = -48;
export const TOP_DB = 6;
export const SILENT_POS = 0.004;
export const SEGMENTS = 27;
export const UNITY_POS = 48 / 54;

export function positionFromLevel(db: number): number {
  if (!(db > -Infinity) || Number.isNaN(db)) return 0;
  return clamp01((db - FLOOR_DB) / (TOP_DB - FLOOR_DB));
}

export function levelFromPosition(pos: number): number {
  return pos <= SILENT_POS ? -Infinity : FLOOR_DB + pos * (TOP_DB - FLOOR_DB);
}

export const segmentThreshold = (i: number) => FLOOR_DB + (i + 1) * 2;

export function segmentZone(i: number): 'g' | 'y' | 'r' {
  const t = segmentThreshold(i);
  return t > 0 ? 'r' : t > -6 ? 'y' : 'g';
}

export function ampToDb(amp: number): number {
  return amp > 0.000001 ? 20 * Math.log10(amp) : -Infinity;
}

/** Near 0 dB snaps to unity, elsewhere to half decibels. */
export function snapLevel(db: number): number {
  if (Math.abs(db) <= 0.6) return 0;
  return Math.round(db * 2) / 2;
}

/** The level a fader position reports while dragging; fine (Shift) keeps tenths. */
export function dragLevel(pos: number, fine: boolean): number {
  const db = levelFromPosition(pos);
  if (db === -Infinity) return db;
  return fine ? Math.round(db * 10) / 10 : snapLevel(db);
}

export function faderKeyLevel(current: number, key: string, shift: boolean): number | null {
  const dir = key === 'ArrowUp' || key === 'ArrowRight' ? 1 : key === 'ArrowDown' || key === 'ArrowLeft' ? -1 : 0;
  if (dir === 0) return null;
  const from = current > -Infinity ? current : FLOOR_DB;
  const next = Math.min(TOP_DB, from + dir * (shift ? 3 : 0.5));
  return next <= FLOOR_DB ? -Infinity : next;
}

export function levelReadout(db: number): string {
  if (!(db > -Infinity)) return '\u2212\u221e';
  return (db > 0 ? '+' : '') + db.toFixed(1);
}

/** Which LED segments are lit for a level and a held level. */
export function ledSegments(level: number, held: number): { zone: 'g' | 'y' | 'r'; on: boolean }[] {
  const holdSeg = held > FLOOR_DB ? Math.min(SEGMENTS - 1, Math.floor(positionFromLevel(held) * SEGMENTS - 0.000001)) : -1;
  return Array.from({ length: SEGMENTS }, (_, i) => ({
    zone: segmentZone(i),
    on: level >= segmentThreshold(i) - 2 || i === holdSeg,
  }));
}
