// The meter face: drawn once per channel as vector text; only the needle group moves after.
import { needleAngle, scalePosition } from './vuMath';

export type MixChannel = 'loop' | 'midi' | 'master';

export const needleId = (channel: MixChannel): string => `tgvu-ndl-${channel}`;

const PIVOT_X = 150;
const PIVOT_Y = 196;
const INK = '#2a2015';
const RED = '#c03a22';
const r1 = (n: number) => Math.round(n * 10) / 10;

function point(vu: number, radius: number): [number, number] {
  const a = (needleAngle(scalePosition(vu)) * Math.PI) / 180;
  return [r1(PIVOT_X + radius * Math.sin(a)), r1(PIVOT_Y - radius * Math.cos(a))];
}

function arc(fromVu: number, toVu: number, radius: number, colour: string, width: number): string {
  const [x0, y0] = point(fromVu, radius);
  const [x1, y1] = point(toVu, radius);
  return `<path d="M${x0} ${y0}A${radius} ${radius} 0 0 1 ${x1} ${y1}" fill="none" stroke="${colour}" stroke-width="${width}"/>`;
}

function tick(vu: number, inner: number, outer: number, colour: string, width: number, extra = ''): string {
  const [x0, y0] = point(vu, inner);
  const [x1, y1] = point(vu, outer);
  return `<line x1="${x0}" y1="${y0}" x2="${x1}" y2="${y1}" stroke="${colour}" stroke-width="${width}"${extra}/>`;
}

function label(vu: number, radius: number, text: string, size: number, colour: string, weight = ''): string {
  const [x, y] = point(vu, radius);
  return `<text x="${x}" y="${y}" font-size="${size}"${weight} fill="${colour}" text-anchor="middle" dominant-baseline="middle">${text}</text>`;
}

const MAJOR = [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3];
const MINOR = [-18, -16, -14, -12, -9, -8, -6, -4];
const PERCENT = [20, 40, 60, 80, 100];

export function buildVuFace(channel: MixChannel): string {
  const parts: string[] = [arc(-20, 0, 132, INK, 2.2), arc(0, 3, 133, RED, 5)];
  for (const vu of MAJOR) {
    const colour = vu > 0 ? RED : INK;
    parts.push(tick(vu, 122, 134, colour, vu === 0 ? 2.4 : 1.6));
    parts.push(label(vu, 148, vu > 0 ? `+${vu}` : String(Math.abs(vu)), 11, colour, ' font-weight="700"'));
  }
  for (const vu of MINOR) parts.push(tick(vu, 127, 134, INK, 1, ' opacity="0.75"'));
  parts.push(label(-20, 110, '0', 8.5, '#6b5b3a'));
  for (const pct of PERCENT) parts.push(label(20 * Math.log10(pct / 100), 110, String(pct), 8.5, '#6b5b3a'));
  parts.push(
    `<text x="150" y="118" font-size="21" font-weight="800" letter-spacing="2" fill="${INK}" text-anchor="middle" class="tgvu-display">VU</text>`,
    '<text x="150" y="136" font-size="8" letter-spacing="3" fill="#7a683f" text-anchor="middle">FENNEL WORKS</text>',
    `<text x="24" y="150" font-size="15" font-weight="800" fill="${INK}" text-anchor="middle">\u2212</text>`,
    `<text x="268" y="150" font-size="15" font-weight="800" fill="${RED}" text-anchor="middle">+</text>`,
    `<g id="${needleId(channel)}" transform="rotate(-52 ${PIVOT_X} ${PIVOT_Y})">` +
      '<line x1="150" y1="178" x2="150" y2="60" stroke="#1a1207" stroke-width="2.1" stroke-linecap="round"/>' +
      '<line x1="150" y1="90" x2="150" y2="60" stroke="#000" stroke-opacity="0.35" stroke-width="2.6"/></g>',
    '<circle cx="150" cy="190" r="17" fill="#0d0b09"/>',
    '<path d="M120 196Q150 168 180 196Z" fill="#0d0b09"/>',
  );
  return `<svg class="tgvu-svg" viewBox="0 0 300 196" preserveAspectRatio="xMidYMid meet" aria-hidden="true" font-family="Archivo, sans-serif">${parts.join('')}</svg>`;
}
