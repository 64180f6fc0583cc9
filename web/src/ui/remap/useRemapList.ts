// The Remap screen's state: its files, its three settings and everything derived from them.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { convertEntry, summarise, type RemapEntry } from '../../remap/remapBatch';
import type { RemapSettings } from '../../remap/remapMidi';
import { additionClaim, readAddition, type AddedFile } from './readAddition';

export const INITIAL_SETTINGS: RemapSettings = { source: 'auto', target: 'ad2', unmapped: 'keep' };

const sizeOf = (entries: readonly RemapEntry[]) => entries.reduce((sum, e) => sum + (e.bytes?.length ?? 0), 0);

export function useRemapList() {
  const [entries, setEntries] = useState<RemapEntry[]>([]);
  const [settings, setSettings] = useState<RemapSettings>(INITIAL_SETTINGS);
  const [notice, setNotice] = useState<string | null>(null);
  const nextId = useRef(1);
  const alive = useRef(true);
  // Additions still being read count against the caps, so two quick drops share them.
  const pending = useRef({ files: 0, bytes: 0 });
  const listRef = useRef<RemapEntry[]>([]);
  listRef.current = entries;

  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const addFiles = useCallback(async (picked: readonly AddedFile[], walkCut = false) => {
    const list = listRef.current;
    const claim = additionClaim(picked);
    const now = { files: list.length + pending.current.files, bytes: sizeOf(list) + pending.current.bytes };
    pending.current.files += claim.files;
    pending.current.bytes += claim.bytes;
    let added;
    try {
      added = await readAddition(picked, now, walkCut);
    } finally {
      pending.current.files -= claim.files;
      pending.current.bytes -= claim.bytes;
    }
    if (!added || !alive.current) return;
    const withIds = added.entries.map((e) => ({ ...e, id: nextId.current++ }));
    setEntries((l) => [...l, ...withIds]);
    setNotice(added.notice);
  }, []);

  const clear = useCallback(() => {
    setEntries([]);
    setNotice(null);
  }, []);

  const results = useMemo(() => entries.map((e) => convertEntry(e, settings)), [entries, settings]);
  const summary = useMemo(() => summarise(results), [results]);

  return { entries, results, summary, settings, setSettings, notice, addFiles, clear };
}
