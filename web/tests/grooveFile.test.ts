import { describe, expect, test } from 'vitest';
import { execFileSync } from 'node:child_process';
import { writeGrooveFile } from '../src/formats/grooveFile';
import type { ExportGroove, ExportHit } from '../src/formats/exportTiming';

function groove(onsets: ExportHit[], over: Partial<ExportGroove> = {}): ExportGroove {
  return { bpm: 120, gridPhase: 0, duration: 8, steps: 64, gridDiv: 4, onsets, ...over };
}

const hit = (time: number, velocity: number): ExportHit => ({ time, velocity, band: 'low', voices: ['low', 'high'], vels: { low: 1, high: 2 } });

// The Groove Pool layout written out by hand, with the three places that vary.
function template(name: string, length: string, notesLine: string, nextId: number): string {
  const t = (n: number) => '\t'.repeat(n);
  const rows = [
    "<?xml version='1.0' encoding='UTF-8'?>",
    '<Ableton MajorVersion="5" MinorVersion="11.0_432" SchemaChangeCount="2" Creator="Ableton Live 11.0b20" Revision="0b8a4e4c57d92beb7d950cd94e03f4c4f284ad10">',
    `${t(1)}<Groove>`,
    `${t(2)}<LomId Value="0" />`,
    `${t(2)}<Name Value="${name}" />`,
    `${t(2)}<Clip>`,
    `${t(3)}<Value>`,
    `${t(4)}<MidiClip Id="0" Time="0">`,
    `${t(5)}<LomId Value="0" />`,
    `${t(5)}<LomIdView Value="0" />`,
    `${t(5)}<CurrentStart Value="0" />`,
    `${t(5)}<CurrentEnd Value="${length}" />`,
    `${t(5)}<Loop>`,
    `${t(6)}<LoopStart Value="0" />`,
    `${t(6)}<LoopEnd Value="${length}" />`,
    `${t(6)}<StartRelative Value="0" />`,
    `${t(6)}<LoopOn Value="true" />`,
    `${t(6)}<OutMarker Value="${length}" />`,
    `${t(6)}<HiddenLoopStart Value="0" />`,
    `${t(6)}<HiddenLoopEnd Value="${length}" />`,
    `${t(5)}</Loop>`,
    `${t(5)}<Name Value="${name}" />`,
    `${t(5)}<Annotation Value="" />`,
    `${t(5)}<Color Value="11" />`,
    `${t(5)}<LaunchMode Value="0" />`,
    `${t(5)}<LaunchQuantisation Value="0" />`,
    `${t(5)}<TimeSignature>`,
    `${t(6)}<TimeSignatures>`,
    `${t(7)}<RemoteableTimeSignature Id="0">`,
    `${t(8)}<Numerator Value="4" />`,
    `${t(8)}<Denominator Value="4" />`,
    `${t(8)}<Time Value="0" />`,
    `${t(7)}</RemoteableTimeSignature>`,
    `${t(6)}</TimeSignatures>`,
    `${t(5)}</TimeSignature>`,
    `${t(5)}<Envelopes>`,
    `${t(6)}<Envelopes />`,
    `${t(5)}</Envelopes>`,
    `${t(5)}<ScrollerTimePreserver>`,
    `${t(6)}<LeftTime Value="0" />`,
    `${t(6)}<RightTime Value="0" />`,
    `${t(5)}</ScrollerTimePreserver>`,
    `${t(5)}<TimeSelection>`,
    `${t(6)}<AnchorTime Value="0" />`,
    `${t(6)}<OtherTime Value="0" />`,
    `${t(5)}</TimeSelection>`,
    `${t(5)}<Legato Value="false" />`,
    `${t(5)}<Ram Value="false" />`,
    `${t(5)}<GrooveSettings>`,
    `${t(6)}<GrooveId Value="-1" />`,
    `${t(5)}</GrooveSettings>`,
    `${t(5)}<Disabled Value="false" />`,
    `${t(5)}<VelocityAmount Value="0" />`,
    `${t(5)}<FollowAction>`,
    `${t(6)}<FollowTime Value="4" />`,
    `${t(6)}<IsLinked Value="true" />`,
    `${t(6)}<LoopIterations Value="1" />`,
    `${t(6)}<FollowActionA Value="4" />`,
    `${t(6)}<FollowActionB Value="0" />`,
    `${t(6)}<FollowChanceA Value="100" />`,
    `${t(6)}<FollowChanceB Value="0" />`,
    `${t(6)}<JumpIndexA Value="0" />`,
    `${t(6)}<JumpIndexB Value="0" />`,
    `${t(6)}<FollowActionEnabled Value="false" />`,
    `${t(5)}</FollowAction>`,
    `${t(5)}<Grid>`,
    `${t(6)}<FixedNumerator Value="1" />`,
    `${t(6)}<FixedDenominator Value="16" />`,
    `${t(6)}<GridIntervalPixel Value="20" />`,
    `${t(6)}<Ntoles Value="2" />`,
    `${t(6)}<SnapToGrid Value="true" />`,
    `${t(6)}<Fixed Value="true" />`,
    `${t(5)}</Grid>`,
    `${t(5)}<FreezeStart Value="0" />`,
    `${t(5)}<FreezeEnd Value="0" />`,
    `${t(5)}<IsWarped Value="true" />`,
    `${t(5)}<TakeId Value="-1" />`,
    `${t(5)}<Notes>`,
    `${t(6)}<KeyTracks>`,
    `${t(7)}<KeyTrack Id="2">`,
    `${t(8)}<Notes>`,
    notesLine,
    `${t(8)}</Notes>`,
    `${t(8)}<MidiKey Value="36" />`,
    `${t(7)}</KeyTrack>`,
    `${t(6)}</KeyTracks>`,
    `${t(6)}<PerNoteEventStore>`,
    `${t(7)}<EventLists />`,
    `${t(6)}</PerNoteEventStore>`,
    `${t(6)}<NoteIdGenerator>`,
    `${t(7)}<NextId Value="${nextId}" />`,
    `${t(6)}</NoteIdGenerator>`,
    `${t(5)}</Notes>`,
    `${t(5)}<BankSelectCoarse Value="-1" />`,
    `${t(5)}<BankSelectFine Value="-1" />`,
    `${t(5)}<ProgramChange Value="-1" />`,
    `${t(5)}<NoteEditorFoldInZoom Value="-1" />`,
    `${t(5)}<NoteEditorFoldInScroll Value="-1" />`,
    `${t(5)}<NoteEditorFoldOutZoom Value="599" />`,
    `${t(5)}<NoteEditorFoldOutScroll Value="0" />`,
    `${t(5)}<NoteEditorFoldScaleZoom Value="-1" />`,
    `${t(5)}<NoteEditorFoldScaleScroll Value="-1" />`,
    `${t(5)}<ScaleInformation>`,
    `${t(6)}<RootNote Value="0" />`,
    `${t(6)}<Name Value="Major" />`,
    `${t(5)}</ScaleInformation>`,
    `${t(5)}<IsInKey Value="false" />`,
    `${t(5)}<NoteSpellingPreference Value="0" />`,
    `${t(5)}<PreferFlatRootNote Value="false" />`,
    `${t(5)}<ExpressionGrid>`,
    `${t(6)}<FixedNumerator Value="1" />`,
    `${t(6)}<FixedDenominator Value="16" />`,
    `${t(6)}<GridIntervalPixel Value="20" />`,
    `${t(6)}<Ntoles Value="2" />`,
    `${t(6)}<SnapToGrid Value="false" />`,
    `${t(6)}<Fixed Value="false" />`,
    `${t(5)}</ExpressionGrid>`,
    `${t(4)}</MidiClip>`,
    `${t(3)}</Value>`,
    `${t(2)}</Clip>`,
    `${t(2)}<Grid Value="3" />`,
    `${t(2)}<QuantizationAmount Value="0" />`,
    `${t(2)}<TimingAmount Value="100" />`,
    `${t(2)}<RandomAmount Value="0" />`,
    `${t(2)}<VelocityAmount Value="0" />`,
    `${t(2)}<Annotation Value="" />`,
    `${t(2)}<Selection Value="true" />`,
    `${t(2)}<SourceContext />`,
    `${t(1)}</Groove>`,
    '</Ableton>',
  ];
  return rows.join('\n') + '\n';
}

const event = (time: string, velocity: number, id: number) =>
  `<MidiNoteEvent Time="${time}" Duration="0.0625" Velocity="${velocity}" VelocityDeviation="0" OffVelocity="64" Probability="1" IsEnabled="true" NoteId="${id}" />`;

function xmllint(args: string[], text: string): string {
  return execFileSync('xmllint', [...args, '-'], { input: Buffer.from(text, 'utf8') }).toString('utf8').replace(/\n$/, '');
}

describe('the groove file', () => {
  test('three hits: the template with their times, velocities and ids; the first event at nine tabs, the rest at ten', () => {
    const g = groove([hit(0.5, 100), hit(0.75, 64), hit(0.25, 127)], { gridPhase: 0.25 });
    const notes = '\t'.repeat(9) + [event('0.5', 100, 1), event('1', 64, 2), event('0', 127, 3)].join('\n' + '\t'.repeat(10));
    expect(writeGrooveFile(g, 'Loop')).toBe(template('Loop Groove', '16', notes, 4));
  });

  test('with no hits the notes line holds the nine tabs alone and the next id is 1', () => {
    expect(writeGrooveFile(groove([], { steps: 16 }), 'Groove')).toBe(template('Groove Groove', '4', '\t'.repeat(9), 1));
  });

  test.each([
    ['a hit 20 ms before the grid lands at time 0', 0.48, 0.5, 120, '0'],
    ['half a beat at 120 BPM', 0.75, 0.5, 120, '0.5'],
    ['a tenth of a second at 60 BPM', 0.1, 0, 60, '0.1'],
    ['numbers below a millionth take the exponent form', 5e-7, 0, 60, '5e-7'],
    ['the shortest form that reads back', 1 / 3, 0, 60, String(1 / 3)],
  ])('%s', (_name, time, gridPhase, bpm, want) => {
    const text = writeGrooveFile(groove([hit(time, 90)], { gridPhase, bpm }), 'x');
    expect(text).toContain(`<MidiNoteEvent Time="${want}" `);
    expect(Number(want)).toBe(Math.max(0, ((time - gridPhase) * bpm) / 60));
  });

  test.each([
    ['one bar at 16ths', 16, 4, 2, '4'],
    ['four bars at 16ths', 64, 4, 8, '16'],
    ['two bars in triplets', 24, 3, 4, '8'],
    ['never below one bar', 2, 4, 0.5, '4'],
    // A hit in the last half step of the loop puts the grid on step 64, one bar more;
    // the clip still ends where the loop ends.
    ['a grid run one bar past a loop of four bars and a few ticks', 80, 4, 8 + 5 / 1920, '16'],
    ['a grid of five bars over a loop clearly longer than four', 80, 4, 8 + 200 / 1920, '20'],
  ])('clip length: %s', (_name, steps, gridDiv, duration, want) => {
    const text = writeGrooveFile(groove([], { steps, gridDiv, duration }), 'x');
    for (const tag of ['CurrentEnd', 'LoopEnd', 'OutMarker', 'HiddenLoopEnd']) expect(text).toContain(`<${tag} Value="${want}" />`);
  });
});

describe('clip names', () => {
  test.each([
    ['markup characters are escaped', 'Tom & "Jerry" <b>', 'Tom &amp; &quot;Jerry&quot; &lt;b&gt; Groove'],
    ['an ampersand entity in the name is escaped once more', 'A &amp; B', 'A &amp;amp; B Groove'],
    ['the name is cut at 64 code units', 'y'.repeat(70), 'y'.repeat(64)],
    ['the suffix is cut with it', 'z'.repeat(60), 'z'.repeat(60) + ' Gro'],
    ['a surrogate pair cut in half becomes U+FFFD', 'q'.repeat(63) + '😀', 'q'.repeat(63) + '\ufffd'],
    ['a whole surrogate pair stays', 'Beat 😀', 'Beat 😀 Groove'],
    ['control characters XML cannot hold become U+FFFD', 'a\u0001b', 'a\ufffdb Groove'],
  ])('%s', (_name, name, want) => {
    const text = writeGrooveFile(groove([]), name);
    expect(text).toContain(`\t\t<Name Value="${want}" />\n`);
    expect(text).toContain(`\t\t\t\t\t<Name Value="${want}" />\n`);
  });
});

describe('read by xmllint', () => {
  const nasty = 'Tom & "Jerry" <b> ü 😀\u0002';
  const g = groove([hit(0.5, 100), hit(0.6251, 87), hit(1.1, 33)], { gridPhase: 0.5, bpm: 93.5 });
  const text = writeGrooveFile(g, nasty);

  test('the file is well-formed XML', () => {
    expect(() => xmllint(['--noout'], text)).not.toThrow();
  });

  test('the note events read back with their times, velocities and ids', () => {
    const attr = (name: string) =>
      xmllint(['--xpath', `//MidiNoteEvent/@${name}`], text)
        .trim()
        .split(/\s+/)
        .map((s) => Number(s.replace(/^.*="(.*)"$/, '$1')));
    expect(attr('Time')).toEqual(g.onsets.map((h) => ((h.time - 0.5) * 93.5) / 60));
    expect(attr('Velocity')).toEqual([100, 87, 33]);
    expect(attr('NoteId')).toEqual([1, 2, 3]);
    expect(xmllint(['--xpath', 'string(//NextId/@Value)'], text)).toBe('4');
    expect(xmllint(['--xpath', 'count(/Ableton/Groove/Clip/Value/MidiClip/Notes/KeyTracks/KeyTrack/Notes/MidiNoteEvent)'], text)).toBe('3');
  });

  test('the clip name reads back as the name with its suffix', () => {
    const name = xmllint(['--xpath', 'string(/Ableton/Groove/Name/@Value)'], text);
    expect(name).toBe('Tom & "Jerry" <b> ü 😀\ufffd Groove');
  });

  test('hostile numbers still give well-formed XML with finite values', () => {
    const bad = groove([hit(Number.NaN, 90), hit(0.5, Number.NaN)], { bpm: Number.NaN, steps: Number.NaN, gridDiv: 0, gridPhase: Number.NaN });
    const out = writeGrooveFile(bad, '');
    expect(() => xmllint(['--noout'], out)).not.toThrow();
    expect(out).not.toMatch(/NaN|Infinity/);
  });
});
