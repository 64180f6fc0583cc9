import { describe, expect, test } from 'vitest';
import { classify, group, type SampleFile } from '../../src/samples/classify';

const file = (rel: string): SampleFile => {
  const base = rel.split('/').pop()!;
  return { path: '/samples/' + rel, name: base.replace(/\.[^.]+$/, ''), rel };
};
const names = (files: SampleFile[] | undefined) => (files ?? []).map((f) => f.name);

describe('classify by file name', () => {
  test.each([
    ['Ride_Bell_02', 'bell'],
    ['Bell 01', 'bell'],
    ['Cowbell', 'cowbell'],
    ['Cow Bell', 'cowbell'],
    ['CB hit', 'cowbell'],
    ['Rimshot', 'mid'],
    ['Rim Click', 'sidestick'],
    ['Side_Stick.01', 'sidestick'],
    ['Crossstick soft', 'sidestick'],
    ['CLP 3', 'clap'],
    ['Shaker loop', 'tamb'],
    ['Trash Splash', 'china'],
    ['OH Crash', 'crash'],
    ['RD 20', 'ride'],
    ['OHH 1', 'open'],
    ['Pedal Hat', 'pedal'],
    ['Chick', 'pedal'],
    ['Closed HH', 'high'],
    ['Hats', 'high'],
    ['Tom 16 inch', 'ftom'],
    ['Floor 1', 'ftom'],
    ['Hi Tom', 'htom'],
    ['Rack 12in', 'htom'],
    ['Tom 13in', 'mtom'],
    ['Tom_2', 'mtom'],
    ['Tom A', 'mtom'],
    ['SD.Tight', 'mid'],
    ['BD 01', 'low'],
    ['Bass-Drum', 'low'],
    // Drum sizes come after the snare and kick names.
    ['Snare 14in', 'mid'],
    ['Snare 13"', 'mid'],
    ['Kick 18in', 'low'],
    ['Kick 16 inch', 'low'],
    ['Ambience', null],
  ])('%s is %s', (name, voice) => {
    expect(classify(name, '')).toBe(voice);
  });
});

describe('classify by folder', () => {
  test.each([
    ['Hit 01', 'Kits/Snares/Hit 01.wav', 'mid'],
    ['Hit 01', 'Kits\\Snares\\Hit 01.wav', 'mid'],
    // The innermost folder that says something decides.
    ['Hit 01', 'Kicks/Dry/Hit 01.wav', 'low'],
    ['Hit 01', 'Snares/Kicks/Hit 01.wav', 'low'],
    ['Kick', 'Snares/Kick.wav', 'low'],
    // The file's own name is not read a second time as a folder.
    ['Hit', 'Hit.wav', null],
    ['Hit 01', '', null],
  ])('%s in %s is %s', (name, rel, voice) => {
    expect(classify(name, rel)).toBe(voice);
  });

  test.each([[42], [null], [undefined], [{ name: 'Kick' }]])('a name that is not text (%s) is no voice', (name) => {
    expect(classify(name, 'Kicks/x.wav')).toBeNull();
  });
});

describe('group', () => {
  test('toms that do not say which tom fill the empty tom pads in turn', () => {
    const g = group(['Tom A.wav', 'Tom B.wav', 'Tom C.wav', 'Tom D.wav', 'Kick.wav'].map(file));
    expect(names(g.htom)).toEqual(['Tom A', 'Tom D']);
    expect(names(g.mtom)).toEqual(['Tom B']);
    expect(names(g.ftom)).toEqual(['Tom C']);
    expect(names(g.low)).toEqual(['Kick']);
  });

  test('toms that name the middle stay there even when the other tom pads are empty', () => {
    const g = group(['Tom 2.wav', 'Mid Tom.wav', 'Tom_2.wav', 'Tom 13in.wav'].map(file));
    expect(names(g.mtom)).toEqual(['Tom 2', 'Mid Tom', 'Tom_2', 'Tom 13in']);
    expect(g.htom).toBeUndefined();
    expect(g.ftom).toBeUndefined();
  });

  test('a tom placed by its folder name stays, and the unplaced fill the pads still empty', () => {
    const g = group(['Mid Tom/Hit 1.wav', 'Tom A.wav', 'Tom B.wav'].map(file));
    expect(names(g.mtom)).toEqual(['Hit 1']);
    expect(names(g.htom)).toEqual(['Tom A']);
    expect(names(g.ftom)).toEqual(['Tom B']);
  });

  test('with every tom pad taken, unplaced toms join the mid tom', () => {
    const g = group(['Hi Tom.wav', 'Floor Tom.wav', 'Tom X.wav', 'Mid Tom.wav'].map(file));
    expect(names(g.mtom)).toEqual(['Mid Tom', 'Tom X']);
  });

  test('entries that are not sample files are dropped, not grouped', () => {
    const good = file('Kick.wav');
    const g = group([null, 'Kick.wav', { path: '/k.wav', name: 7, rel: 'k.wav' }, { name: 'Kick' }, good]);
    expect(g).toEqual({ low: [good] });
  });
});
