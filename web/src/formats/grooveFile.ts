import { round, TICKS_PER_QUARTER } from '../engine/voices';
import { exportBpm, loopEndTick, offsetSec, type ExportGroove } from './exportTiming';

const MAX_NAME_UNITS = 64;

// Characters XML 1.0 cannot carry at all (controls other than tab and line breaks,
// the two non-characters, unpaired surrogates) become U+FFFD so the file stays readable.
function xmlSafe(text: string): string {
  let out = '';
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        out += text[i] + text[i + 1];
        i++;
      } else out += '\ufffd';
    } else if (c >= 0xdc00 && c <= 0xdfff) out += '\ufffd';
    else if ((c < 0x20 && c !== 0x09 && c !== 0x0a && c !== 0x0d) || c === 0xfffe || c === 0xffff) out += '\ufffd';
    else out += text[i];
  }
  return out;
}

function escapeAttr(text: string): string {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

// Shortest text that reads back as the same double: exactly what String() gives for
// the finite, non-negative values written here.
function num(n: number): string {
  return String(Number.isFinite(n) ? n : 0);
}

function clipLengthBeats(groove: ExportGroove): number {
  const steps = groove.steps / groove.gridDiv;
  const fromGrid = Number.isFinite(steps) ? round(steps * 4) / 4 : 4;
  // A hit in the last half step lands on the next pass's first step and adds a bar to
  // the grid; the clip never runs past the loop's own length in whole bars.
  const fromLength = loopEndTick(groove) / TICKS_PER_QUARTER;
  return Math.max(4, Math.min(fromGrid, fromLength));
}

type Attrs = [string, string][];

// The Groove Pool's own layout: tab indentation, one element a line, a space before
// every closing slash.
export function writeGrooveFile(groove: ExportGroove, name: string): string {
  const clipName = escapeAttr(xmlSafe(`${String(name ?? '')} Groove`.slice(0, MAX_NAME_UNITS)));
  const length = num(clipLengthBeats(groove));
  const beatsPerSec = exportBpm(groove.bpm) / 60;
  const events: string[] = [];
  for (const hit of groove.onsets) {
    const offset = offsetSec(groove, hit);
    if (offset === null) continue;
    const velocity = Number.isFinite(hit.velocity) ? hit.velocity : 1;
    events.push(
      `<MidiNoteEvent Time="${num(offset * beatsPerSec)}" Duration="0.0625" Velocity="${num(velocity)}" ` +
        `VelocityDeviation="0" OffVelocity="64" Probability="1" IsEnabled="true" NoteId="${events.length + 1}" />`,
    );
  }

  const lines: string[] = ["<?xml version='1.0' encoding='UTF-8'?>"];
  let depth = 0;
  const attrs = (list: Attrs) => list.map(([k, v]) => ` ${k}="${v}"`).join('');
  const line = (text: string) => lines.push('\t'.repeat(depth) + text);
  const open = (tag: string, list: Attrs = []) => {
    line(`<${tag}${attrs(list)}>`);
    depth++;
  };
  const close = (tag: string) => {
    depth--;
    line(`</${tag}>`);
  };
  const empty = (tag: string, list: Attrs = []) => line(`<${tag}${attrs(list)} />`);
  const values = (list: Attrs) => list.forEach(([tag, v]) => empty(tag, [['Value', v]]));
  const group = (tag: string, list: Attrs) => {
    open(tag);
    values(list);
    close(tag);
  };
  const grid = (tag: string, snap: string) =>
    group(tag, [
      ['FixedNumerator', '1'],
      ['FixedDenominator', '16'],
      ['GridIntervalPixel', '20'],
      ['Ntoles', '2'],
      ['SnapToGrid', snap],
      ['Fixed', snap],
    ]);

  open('Ableton', [
    ['MajorVersion', '5'],
    ['MinorVersion', '11.0_432'],
    ['SchemaChangeCount', '2'],
    ['Creator', 'Ableton Live 11.0b20'],
    ['Revision', '0b8a4e4c57d92beb7d950cd94e03f4c4f284ad10'],
  ]);
  open('Groove');
  values([
    ['LomId', '0'],
    ['Name', clipName],
  ]);
  open('Clip');
  open('Value');
  open('MidiClip', [
    ['Id', '0'],
    ['Time', '0'],
  ]);
  values([
    ['LomId', '0'],
    ['LomIdView', '0'],
    ['CurrentStart', '0'],
    ['CurrentEnd', length],
  ]);
  group('Loop', [
    ['LoopStart', '0'],
    ['LoopEnd', length],
    ['StartRelative', '0'],
    ['LoopOn', 'true'],
    ['OutMarker', length],
    ['HiddenLoopStart', '0'],
    ['HiddenLoopEnd', length],
  ]);
  values([
    ['Name', clipName],
    ['Annotation', ''],
    ['Color', '11'],
    ['LaunchMode', '0'],
    ['LaunchQuantisation', '0'],
  ]);
  open('TimeSignature');
  open('TimeSignatures');
  open('RemoteableTimeSignature', [['Id', '0']]);
  values([
    ['Numerator', '4'],
    ['Denominator', '4'],
    ['Time', '0'],
  ]);
  close('RemoteableTimeSignature');
  close('TimeSignatures');
  close('TimeSignature');
  open('Envelopes');
  empty('Envelopes');
  close('Envelopes');
  group('ScrollerTimePreserver', [
    ['LeftTime', '0'],
    ['RightTime', '0'],
  ]);
  group('TimeSelection', [
    ['AnchorTime', '0'],
    ['OtherTime', '0'],
  ]);
  values([
    ['Legato', 'false'],
    ['Ram', 'false'],
  ]);
  group('GrooveSettings', [['GrooveId', '-1']]);
  values([
    ['Disabled', 'false'],
    ['VelocityAmount', '0'],
  ]);
  group('FollowAction', [
    ['FollowTime', '4'],
    ['IsLinked', 'true'],
    ['LoopIterations', '1'],
    ['FollowActionA', '4'],
    ['FollowActionB', '0'],
    ['FollowChanceA', '100'],
    ['FollowChanceB', '0'],
    ['JumpIndexA', '0'],
    ['JumpIndexB', '0'],
    ['FollowActionEnabled', 'false'],
  ]);
  grid('Grid', 'true');
  values([
    ['FreezeStart', '0'],
    ['FreezeEnd', '0'],
    ['IsWarped', 'true'],
    ['TakeId', '-1'],
  ]);
  open('Notes');
  open('KeyTracks');
  open('KeyTrack', [['Id', '2']]);
  open('Notes');
  // The events share one line group: the first at this depth, the rest one tab deeper.
  line(events.join('\n' + '\t'.repeat(depth + 1)));
  close('Notes');
  values([['MidiKey', '36']]);
  close('KeyTrack');
  close('KeyTracks');
  open('PerNoteEventStore');
  empty('EventLists');
  close('PerNoteEventStore');
  group('NoteIdGenerator', [['NextId', String(events.length + 1)]]);
  close('Notes');
  values([
    ['BankSelectCoarse', '-1'],
    ['BankSelectFine', '-1'],
    ['ProgramChange', '-1'],
    ['NoteEditorFoldInZoom', '-1'],
    ['NoteEditorFoldInScroll', '-1'],
    ['NoteEditorFoldOutZoom', '599'],
    ['NoteEditorFoldOutScroll', '0'],
    ['NoteEditorFoldScaleZoom', '-1'],
    ['NoteEditorFoldScaleScroll', '-1'],
  ]);
  group('ScaleInformation', [
    ['RootNote', '0'],
    ['Name', 'Major'],
  ]);
  values([
    ['IsInKey', 'false'],
    ['NoteSpellingPreference', '0'],
    ['PreferFlatRootNote', 'false'],
  ]);
  grid('ExpressionGrid', 'false');
  close('MidiClip');
  close('Value');
  close('Clip');
  values([
    ['Grid', '3'],
    ['QuantizationAmount', '0'],
    ['TimingAmount', '100'],
    ['RandomAmount', '0'],
    ['VelocityAmount', '0'],
    ['Annotation', ''],
    ['Selection', 'true'],
  ]);
  empty('SourceContext');
  close('Groove');
  close('Ableton');
  return lines.join('\n') + '\n';
}
