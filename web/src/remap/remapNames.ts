// The names the Remap screen gives its downloads: the source's name, tagged with the
// sampler it now plays.
import type { RemapMapId } from './remapMaps';

const TAGS: Record<RemapMapId, string> = {
  gm: 'GM',
  ad2: 'AD2',
  toontrack: 'SD3',
  grooveagent: 'GA5',
  bfd: 'BFD3',
  ssd: 'SSD5',
};

const MIDI_EXTENSION = /\.midi?$/i;

export function remapTag(target: RemapMapId): string {
  return TAGS[target];
}

export function isMidiPath(path: string): boolean {
  return MIDI_EXTENSION.test(path);
}

function tagged(path: string, target: RemapMapId): string {
  return path.replace(MIDI_EXTENSION, '') + ' [' + remapTag(target) + '].mid';
}

/** One converted file saved on its own: "Groove.MIDI" gives "Groove [AD2].mid". */
export function singleFileName(path: string, target: RemapMapId): string {
  const slashed = path.replace(/\\/g, '/');
  return tagged(slashed.slice(slashed.lastIndexOf('/') + 1), target);
}

/** A file's entry in the archive keeps its folders: "Pack/a.mid" gives "Pack/a [AD2].mid". */
export function zipEntryName(path: string, target: RemapMapId): string {
  return tagged(path.replace(/\\/g, '/'), target);
}

/** The archive is named after the first file's top folder, or "MIDI" when it has none. */
export function zipFileName(firstPath: string, target: RemapMapId): string {
  const slashed = firstPath.replace(/\\/g, '/');
  const slash = slashed.indexOf('/');
  const top = slash >= 0 ? slashed.slice(0, slash) : '';
  return (top === '' || top === '.' || top === '..' ? 'MIDI' : top) + ' [' + remapTag(target) + '].zip';
}
