// The export choice: stored on every change, read back at start, and only ever a known id.
import { useCallback, useState } from 'react';
import { exportChoiceOf, EXPORT_CHOICE_IDS } from '../../extract/exportChoice';
import { readExportChoice, writeExportChoice } from '../../shell/settings';

export function useExportChoice(): [string, (id: unknown) => void] {
  const [choice, setChoiceState] = useState(() => readExportChoice(EXPORT_CHOICE_IDS));
  // A restored edit state or a stale select value may name a map that no longer exists.
  const setChoice = useCallback((id: unknown) => {
    const next = exportChoiceOf(id);
    setChoiceState(next);
    writeExportChoice(next);
  }, []);
  return [choice, setChoice];
}
