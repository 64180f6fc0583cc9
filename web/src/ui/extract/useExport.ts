// The export of the workspace: its file name and bytes, the WAV renders behind them, the
// export state the native drag bar offers, and the Export button's save.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { AnalysisResult, AudioBufferLike } from '../../engine/types';
import { bytesToBase64 } from '../../formats/base64';
import { exportExtension, exportFileName, isWavChoice } from '../../extract/exportChoice';
import { grooveExportFile, wavExportFile, type ExportFile, type WavRenderResult } from '../../extract/exportFile';
import { exportButton, exportStatus, latestRender, objectIds, renderKey, type ExportButton, type ExportStatus, type KeyedRender } from '../../extract/exportRender';
import type { KitBuffers } from '../../kit/resolveKit';
import type { PadLevels } from '../../kit/padLevels';
import { getBackend, sendToNative } from '../../shell/bridge';
import { useSettledWhilePressed } from '../controls/useSettledWhilePressed';
import { downloadFile } from '../../shell/browserDownload';
import { getDesktop } from '../../shell/desktopShim';
import type { MixLevels } from '../../shell/settings';

/** Renders wait this long after their inputs last changed, so a fader drag renders once. */
export const RENDER_DELAY_MS = 150;

export interface ExportState {
  filename: string;
  base64: string;
}

export interface ExportInputs {
  sourceName: string | null;
  current: AudioBufferLike | null;
  final: AnalysisResult | null;
  choice: string;
  kit: { key: string; padLevels: PadLevels; resolve(): Promise<KitBuffers> };
  mix: MixLevels;
  /** Hears the export after every change of it; none while there is nothing to export. */
  onExportState?(x: ExportState | null): void;
}

export interface ExportModel {
  fileName: string;
  status: ExportStatus;
  /** `noGroove` says why there is nothing to export when there is no groove. */
  button(hasGroove: boolean, noGroove?: string): ExportButton;
  exportNow(): void;
}

export function useExport(inp: ExportInputs): ExportModel {
  const { sourceName, current, final, choice, kit, mix } = inp;
  const fileName = exportFileName(sourceName, choice);
  // A drag edits the groove on every move; the file is written once it settles, and a save
  // before then writes the newest groove itself.
  const settledFinal = useSettledWhilePressed(final);
  const grooveFile = useMemo(() => grooveExportFile(settledFinal, choice, sourceName), [settledFinal, choice, sourceName]);

  const idOf = useMemo(objectIds, []);
  const wantedKey = isWavChoice(choice)
    ? renderKey({ choice, fileName, current, final, kitKey: kit.key, padLevels: kit.padLevels, mix }, idOf)
    : null;

  const [render, setRender] = useState<KeyedRender | null>(null);
  const renderer = useMemo(
    () => latestRender<WavRenderResult>(RENDER_DELAY_MS, (key, result) => setRender({ key, result })),
    [],
  );
  useEffect(() => () => renderer.cancel(), [renderer]);

  // The job takes the inputs of its own key; a newer key drops it before it reports.
  const job = useRef<() => Promise<WavRenderResult>>(async () => null);
  if (isWavChoice(choice)) {
    const id = choice;
    const resolveKit = kit.resolve;
    const padLevels = kit.padLevels;
    job.current = async () => {
      const kitBuffers = id === 'wav-loop' ? {} : await resolveKit();
      return wavExportFile(id, { current, analysis: final, kit: kitBuffers, padLevels, mix });
    };
  }
  useEffect(() => {
    const run = job.current;
    renderer.request(wantedKey, run);
  }, [renderer, wantedKey]);

  const status = exportStatus({ choice, grooveFile, wantedKey, render });
  const file: ExportFile | null = status.kind === 'ready' ? status.file : null;
  const base64 = useMemo(() => (file ? bytesToBase64(file.bytes) : ''), [file]);

  const heard = useRef(inp.onExportState);
  heard.current = inp.onExportState;
  useEffect(() => {
    heard.current?.(file ? { filename: fileName, base64 } : null);
  }, [fileName, file, base64]);

  const live = useRef({ file, fileName, base64, stale: null as null | (() => ExportFile | null) });
  live.current = {
    file,
    fileName,
    base64,
    stale: !isWavChoice(choice) && settledFinal !== final ? () => grooveExportFile(final, choice, sourceName) : null,
  };
  const exportNow = useCallback(() => {
    const { stale, fileName: name } = live.current;
    const newest = stale?.();
    const f = stale ? newest : live.current.file;
    if (!f) return;
    const text = stale ? bytesToBase64(f.bytes) : live.current.base64;
    if (getBackend()) {
      const desktop = getDesktop();
      if (desktop?.saveMidi) desktop.saveMidi({ filename: name, base64: text });
      else sendToNative({ type: 'saveExport', filename: name, base64: text });
      return;
    }
    downloadFile(name, f.bytes, f.type);
  }, []);

  const extension = exportExtension(choice);
  const button = useCallback((hasGroove: boolean, noGroove?: string) => exportButton(status, extension, hasGroove, noGroove), [status, extension]);

  return { fileName, status, button, exportNow };
}
