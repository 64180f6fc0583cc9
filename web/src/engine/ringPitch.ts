// Pitch of a ringing drum body by normalised autocorrelation.
//
// The sums over each lag are taken through one FFT cross-correlation instead of
// a direct loop: the lag range spans 50..400 Hz over a 60 ms window, which is
// millions of multiply-adds per hit done directly and too slow for a song.

export interface RingPitch {
  hz: number;
  clarity: number;
}

const NO_PITCH: RingPitch = { hz: 0, clarity: 0 };

interface Twiddles {
  re: Float64Array;
  im: Float64Array;
}

// Per transform length and direction; the stage of size s reads from index s/2 − 1 on.
const twiddleTables = new Map<number, Twiddles>();

function twiddlesFor(n: number, inverse: boolean): Twiddles {
  const key = inverse ? -n : n;
  const known = twiddleTables.get(key);
  if (known) return known;
  const re = new Float64Array(n);
  const im = new Float64Array(n);
  const sign = inverse ? 1 : -1;
  for (let size = 2; size <= n; size <<= 1) {
    const half = size >> 1;
    const angle = (sign * 2 * Math.PI) / size;
    for (let k = 0; k < half; k++) {
      // Twiddles computed directly per index keep the error flat across stages.
      re[half - 1 + k] = Math.cos(angle * k);
      im[half - 1 + k] = Math.sin(angle * k);
    }
  }
  const tables = { re, im };
  twiddleTables.set(key, tables);
  return tables;
}

// Per transform length: the partner of each index in the bit-reversed order, or 0 for an index
// that swaps with none or was swapped already.
const bitReversals = new Map<number, Int32Array>();

function bitReversalFor(n: number): Int32Array {
  const known = bitReversals.get(n);
  if (known) return known;
  const swaps = new Int32Array(n);
  for (let i = 1, j = 0; i < n; i++) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) swaps[i] = j;
  }
  bitReversals.set(n, swaps);
  return swaps;
}

function fftInPlace(re: Float64Array, im: Float64Array, inverse: boolean): void {
  const n = re.length;
  const swaps = bitReversalFor(n);
  for (let i = 1; i < n; i++) {
    const j = swaps[i];
    if (j !== 0) {
      let t = re[i]; re[i] = re[j]; re[j] = t;
      t = im[i]; im[i] = im[j]; im[j] = t;
    }
  }
  const { re: twRe, im: twIm } = twiddlesFor(n, inverse);
  // The butterflies of a stage are independent of one another, so walking each group's in
  // turn (memory in order) gives the same values as any other order.
  for (let size = 2; size <= n; size <<= 1) {
    const half = size >> 1;
    for (let start = 0; start < n; start += size) {
      for (let k = 0; k < half; k++) {
        const wr = twRe[half - 1 + k];
        const wi = twIm[half - 1 + k];
        const a = start + k;
        const b = a + half;
        const rb = re[b], ib = im[b], ra = re[a], ia = im[a];
        const tr = rb * wr - ib * wi;
        const ti = rb * wi + ib * wr;
        re[b] = ra - tr; im[b] = ia - ti;
        re[a] = ra + tr; im[a] = ia + ti;
      }
    }
  }
}

// Working arrays per transform length, cleared before each use: a song has hundreds of measures.
const scratches = new Map<number, Float64Array[]>();

function scratchFor(size: number): Float64Array[] {
  let arrays = scratches.get(size);
  if (!arrays) {
    arrays = [0, 1, 2, 3].map(() => new Float64Array(size));
    scratches.set(size, arrays);
  } else {
    for (const a of arrays) a.fill(0);
  }
  return arrays;
}

// The normalised correlation per lag, grown as needed.
let correlations = new Float64Array(0);

/**
 * The lag with the highest normalised autocorrelation of `x` over a 60 ms
 * window from `start`, searched from fs/400 to fs/50 samples; the shortest
 * lag wins a tie. No positive correlation, or a window that does not fit
 * twice into the signal, gives hz 0 and clarity 0.
 */
export function ringPitch(x: Float32Array, sampleRate: number, start: number): RingPitch {
  return ringPitchOf((from, to) => x.subarray(from, to), x.length, sampleRate, start);
}

/**
 * `ringPitch` of a signal of `length` samples that is read a stretch at a time: `read(from, to)`
 * gives samples from .. to − 1. Only the stretch the measure looks at is asked for.
 */
export function ringPitchOf(
  read: (from: number, to: number) => Float32Array,
  length: number,
  sampleRate: number,
  start: number,
): RingPitch {
  const n = Math.floor(0.06 * sampleRate + 0.5);
  if (!(n > 0) || start < 0 || start + 2 * n > length) return NO_PITCH;
  const minLag = Math.floor(sampleRate / 400 + 0.5);
  const maxLag = Math.floor(sampleRate / 50 + 0.5);
  const span = n + maxLag;
  let size = 1;
  while (size < span) size <<= 1;

  const [aRe, aIm, bRe, bIm] = scratchFor(size);
  // Every sample read below lies in here: the longest lag is shorter than the window.
  const bLen = Math.min(span, length - start);
  const x = read(start, start + bLen);
  for (let k = 0; k < n; k++) aRe[k] = x[k];
  for (let k = 0; k < bLen; k++) bRe[k] = x[k];
  fftInPlace(aRe, aIm, false);
  fftInPlace(bRe, bIm, false);
  for (let k = 0; k < size; k++) {
    // conj(A) * B gives sum a[k] b[k + lag] at index lag
    const r = aRe[k] * bRe[k] + aIm[k] * bIm[k];
    const i = aRe[k] * bIm[k] - aIm[k] * bRe[k];
    aRe[k] = r; aIm[k] = i;
  }
  fftInPlace(aRe, aIm, true);

  // Running energies of the fixed window and of the window shifted by each lag.
  let head = 0;
  for (let k = 0; k < n; k++) head += x[k] * x[k];
  let shifted = 0;
  for (let k = minLag; k < minLag + n; k++) shifted += x[k] * x[k];

  // Every lag that is read below is written first.
  if (correlations.length < maxLag + 2) correlations = new Float64Array(maxLag + 2);
  const r = correlations;
  let best = 0;
  for (let lag = minLag; lag <= maxLag; lag++) {
    if (lag > minLag) {
      const out = x[lag - 1];
      const inn = x[lag + n - 1];
      shifted += inn * inn - out * out;
    }
    const denom = head * shifted;
    r[lag] = denom > 0 ? aRe[lag] / size / Math.sqrt(denom) : 0;
    if (r[lag] > best) best = r[lag];
  }
  if (!(best > 0)) return NO_PITCH;
  // A steady ring correlates almost as well at two or three periods as at one;
  // when the sampled period is fractional, a multiple can edge ahead by a hair
  // and read an octave low. The first correlation peak within this margin of
  // the best stands for the period.
  const margin = 1e-3;
  let bestLag = 0;
  for (let lag = minLag; lag <= maxLag; lag++) {
    if (!(r[lag] > 0) || r[lag] < best - margin) continue;
    const left = lag > minLag ? r[lag - 1] : -Infinity;
    const right = lag < maxLag ? r[lag + 1] : -Infinity;
    if (r[lag] >= left && r[lag] >= right) {
      bestLag = lag;
      break;
    }
  }
  if (bestLag === 0) return NO_PITCH;
  return { hz: sampleRate / bestLag, clarity: Math.min(1, r[bestLag]) };
}
