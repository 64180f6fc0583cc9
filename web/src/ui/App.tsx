// The application root: everything that crosses the bridge at the level of the page.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { getBackend, sendToNative } from '../shell/bridge';
import { connectBridge, INITIAL_NATIVE_STATE, sameNativeState, type NativeState } from '../shell/nativeEvents';
import { DEMO_LOOPS, fetchStarterLoops, loopOptions, stepIndex, type LoopItem } from '../shell/loopList';
import { importCapture, isNewCapture, recutRequest, type CaptureTake, type CaptureTools, type Cut, type LoadRequest } from '../shell/captureImport';
import { loopTag, savedNoticeKeeper, statusText, type SavedNotice } from '../shell/rootStatus';
import { readTourDone, writeTourDone } from '../shell/settings';
import { applyTheme, storedTheme } from '../shell/theme';
import { ProductTour } from './tour/ProductTour';
import { feedbackUrl, manualUrl, pageOpener } from '../shell/externalPages';
import { CaptureButton } from './CaptureButton';
import { CaptureStrip } from './CaptureStrip';
import { NoOutputBanner } from './NoOutputBanner';
import { RecutButtons } from './RecutButtons';
import { ExtractView } from './extract/ExtractView';
import type { FaceplateChrome } from './extract/Faceplate';
import { RemapScreen } from './remap/RemapScreen';
import { SettingsMenu } from './SettingsMenu';
import { LibraryBrowser } from './library/LibraryBrowser';
import { UpdateNotice } from './UpdateNotice';
import { assetName, type Asset } from '../library/catalogue';
import { assetAudioPath } from '../shell/endpoints';
import { createSessionSync, RESTORE_REQUEST_ID, type SessionSync } from '../shell/sessionSync';
import { refusedSourceText, restoreSource } from '../shell/sessionRestore';
import { restoredTakenCapture, withTakenCapture } from '../shell/takenCapture';
import type { RestoreState } from './extract/useExtract';

type Tab = 'extract' | 'larder' | 'remap';

// The help pages, for builds that name their hosts.
const openManual = pageOpener(manualUrl());
const openFeedback = pageOpener(feedbackUrl());
const HELP_ITEMS = [
  ...(openManual ? [{ label: 'User manual', action: openManual }] : []),
  ...(openFeedback ? [{ label: 'Questions / comments', action: openFeedback }] : []),
];

const SAVED_NOTICE_MS = 8000;

async function fetchBytes(url: string): Promise<ArrayBuffer> {
  const res = await fetch(url);
  if (!res.ok) throw new Error('HTTP ' + res.status + ' for ' + url);
  return res.arrayBuffer();
}

// Listeners are registered once per page, even if the root mounts twice.
let bridgeStarted = false;

// The page's side of the host project: list loops by the names their load requests brought,
// and the gate that keeps sources and edit states in step with what the project holds.
const listRequests = new Map<number, string>();
// Load requests cut from a capture, by the capture's number.
const captureRequests = new Map<number, number>();
const sessionSync: SessionSync = createSessionSync({
  send: (m) => sendToNative(m),
  isListLoop: (id, name) => listRequests.get(id) === name,
  logError: (m, e) => console.error(m, e),
});

export function App({ captureTools }: { captureTools: CaptureTools }) {
  const [native, setNative] = useState<NativeState>(INITIAL_NATIVE_STATE);
  const [saved, setSaved] = useState<SavedNotice | null>(null);
  const [loadRequest, setLoadRequestState] = useState<LoadRequest | null>(null);
  const [restoreState, setRestoreState] = useState<RestoreState | null>(null);
  const [busy, setBusy] = useState(false);
  const [take, setTake] = useState<CaptureTake | null>(null);
  const [cut, setCut] = useState<Cut | null>(null);
  const [tab, setTab] = useState<Tab>(() => (new URLSearchParams(location.search).get('tab') === 'larder' ? 'larder' : 'extract'));
  const [theme, setTheme] = useState<string>(() => storedTheme());
  const [touring, setTouring] = useState(() => !readTourDone());
  const [loops, setLoops] = useState<readonly LoopItem[]>(DEMO_LOOPS);
  // The user's own file, opened in the Extract view, is the source since the last load request.
  const [userFile, setUserFile] = useState(false);
  // Read by the start-up load after its awaits.
  const userFileRef = useRef(false);
  userFileRef.current = userFile;
  const [sessionNotice, setSessionNotice] = useState<string | null>(null);
  // MIDI from the host means a plug-in, whose DAW the status may ask the user to play.
  const [inHost, setInHost] = useState(false);

  // Async work reads these after its awaits, so they mirror the latest state.
  const loadRef = useRef<LoadRequest | null>(null);
  const loopsRef = useRef<readonly LoopItem[]>(DEMO_LOOPS);
  const lastCapture = useRef(0);
  // The capture whose loop went to the project: the edit state carries it across page loads.
  const takenCapture = useRef(0);
  // Captures are imported only once the native side has said whether a project comes back,
  // and so which capture that project has taken in already.
  const [readyAnswered, setReadyAnswered] = useState(false);
  const nativeRef = useRef<NativeState>(INITIAL_NATIVE_STATE);
  const starterLoads = useRef(0);
  const libraryLoads = useRef(0);

  const setLoadRequest = useCallback((r: LoadRequest) => {
    loadRef.current = r;
    setLoadRequestState(r);
    setUserFile(false);
  }, []);

  const chooseTheme = useCallback((key: string) => setTheme(applyTheme(key)), []);
  const endTour = useCallback(() => {
    writeTourDone();
    setTouring(false);
  }, []);

  /** A loop of the list as a load request, with the edits it comes with. */
  const loadListItem = useCallback(
    (id: number, item: LoopItem, data: ArrayBuffer) => {
      listRequests.set(id, item.name);
      setLoadRequest({ id, name: item.name, data, bpm: item.bpm });
      if (item.edits) setRestoreState({ id, ...item.edits });
    },
    [setLoadRequest],
  );

  // Boot: listeners, then `ready`, then the first loop in the background once the native side
  // has said that no project comes back. A layout effect, so it runs before the workspace's own
  // effects, whose first export state would otherwise reach the native side ahead of `ready`.
  useLayoutEffect(() => {
    if (bridgeStarted) return;
    bridgeStarted = true;
    const listReady = fetchStarterLoops().then((starters) => {
      if (starters && starters.length > 0) {
        loopsRef.current = starters;
        setLoops(starters);
      }
      return loopsRef.current;
    });
    let answer: (restoring: boolean) => void = () => {};
    const readyAnswered = new Promise<boolean>((resolve) => (answer = resolve));
    const connected = connectBridge(getBackend(), window, {
      // Ten pushes a second whether anything changed or not: an equal state is not even
      // handed to React, which would otherwise render once more before it bails out.
      nativeState: (s) => {
        if (sameNativeState(nativeRef.current, s)) return;
        nativeRef.current = s;
        setNative(s);
      },
      saved: savedNoticeKeeper(setSaved, SAVED_NOTICE_MS),
      restore: (message) => {
        // The project holds this capture (or what the user chose after it): a page loaded
        // again must not import it over the project once more.
        const taken = restoredTakenCapture(message.uiState, nativeRef.current.captureId);
        if (taken > 0) {
          lastCapture.current = taken;
          takenCapture.current = taken;
        }
        setReadyAnswered(true);
        answer(true);
        sessionSync.readyAnswered();
        void (async () => {
          const restored = await restoreSource(message, { fetchBytes, loopList: () => listReady });
          if (!restored.ok) {
            setSessionNotice(restored.text);
            return;
          }
          if (restored.listItem) listRequests.set(RESTORE_REQUEST_ID, restored.listItem.name);
          setLoadRequest(restored.request);
          if (restored.editState) setRestoreState({ ...restored.editState, id: RESTORE_REQUEST_ID });
        })();
      },
      noRestore: () => {
        setReadyAnswered(true);
        answer(false);
        sessionSync.readyAnswered();
      },
      sourceRefused: (message) => {
        sessionSync.refused();
        setSessionNotice(refusedSourceText(message.name, message.reason));
      },
      midiDevices: (devices) => setInHost(devices.host),
    });
    if (!connected) {
      setReadyAnswered(true);
      answer(false);
      sessionSync.readyAnswered();
    }
    void (async () => {
      const list = await listReady;
      // A reopened project brings its own loop; a random one would only be uploaded over it.
      if (await readyAnswered) return;
      const item = list[Math.floor(Math.random() * list.length)];
      if (!item) return;
      try {
        const data = await fetchBytes(item.url);
        // A capture, a picked loop or the user's own file that landed first wins.
        if (loadRef.current || userFileRef.current) return;
        loadListItem(-1, item, data);
      } catch {
        // the page starts empty; the user can pick a loop
      }
    })();
  }, [setLoadRequest, loadListItem]);

  // Capture import, whenever the capture id or the host tempo changes.
  useEffect(() => {
    const id = native.captureId;
    if (!readyAnswered || !isNewCapture(id, lastCapture.current)) return;
    // Recorded before the first await, so repeated states with this id start nothing.
    lastCapture.current = id;
    setBusy(true);
    importCapture(id, native.hostBpm, captureTools)
      .then((res) => {
        if (!res) return;
        setTake(res.take);
        setCut(res.cut);
        captureRequests.set(res.request.id, id);
        setLoadRequest(res.request);
      })
      .catch(() => {})
      .finally(() => setBusy(false));
  }, [readyAnswered, native.captureId, native.hostBpm, captureTools, setLoadRequest]);

  const loadItem = useCallback(
    async (item: LoopItem) => {
      const n = ++starterLoads.current;
      setBusy(true);
      try {
        const data = await fetchBytes(item.url);
        setTake(null);
        setCut(null);
        loadListItem(-1 - 10 * n, item, data);
      } catch {
        // the current source stays
      } finally {
        setBusy(false);
      }
    },
    [loadListItem],
  );

  // "Extract groove" in the library: the loop's audio becomes the workspace's source.
  const extractAsset = useCallback(
    async (asset: Asset) => {
      setTab('extract');
      const n = ++libraryLoads.current;
      setBusy(true);
      try {
        const path = assetAudioPath(asset.id);
        if (path === null) throw new Error('asset without a usable id');
        // Whatever arrives is handed on; the workspace's decoding judges it.
        const data = await (await fetch(path)).arrayBuffer();
        setTake(null);
        setCut(null);
        setLoadRequest({ id: 1_000_000 + n, name: assetName(asset), data, bpm: asset.bpm ?? null });
      } catch (e) {
        console.error('larder extract failed:', e);
      } finally {
        setBusy(false);
      }
    },
    [setLoadRequest],
  );

  const step = useCallback(
    (dir: -1 | 1) => {
      const i = stepIndex(loops, userFile ? undefined : loadRef.current?.name, dir);
      if (i !== null) void loadItem(loops[i]);
    },
    [loops, loadItem, userFile],
  );

  const onRecut = useCallback(
    (c: Cut) => {
      if (!take) return;
      setCut(c);
      const req = recutRequest(take, c, captureTools);
      if (!req) return;
      captureRequests.set(req.id, take.id);
      setLoadRequest(req);
    },
    [take, captureTools, setLoadRequest],
  );

  const chrome: FaceplateChrome = useMemo(() => {
    // A file of the user's own counts as no load request: "File", and no starter-loop status.
    const current = userFile ? -1 : loops.findIndex((l) => l.name === loadRequest?.name);
    const sourceId = userFile ? null : (loadRequest?.id ?? null);
    return {
      loop: {
        sub: loopTag(sourceId, take !== null),
        options: loopOptions(loops),
        value: current >= 0 ? String(current) : null,
        onPick: (value: string) => {
          if (value === 'larder') setTab('larder');
          else if (loops[Number(value)]) void loadItem(loops[Number(value)]);
        },
        onPrev: () => step(-1),
        onNext: () => step(1),
      },
      capture: (
        <CaptureButton
          capturing={!!native.capturing}
          seconds={native.seconds}
          noInput={native.noAudioInput === true}
          onPress={() => sendToNative({ type: native.capturing ? 'stopCapture' : 'startCapture' })}
        />
      ),
      captureCut: take && !native.capturing && !busy ? <RecutButtons take={take} chosen={cut} onCut={onRecut} /> : null,
      banner: native.capturing ? (
        <CaptureStrip peaks={Array.isArray(native.peaks) ? native.peaks : []} />
      ) : native.noAudioOutput && native.previewPlaying ? (
        <NoOutputBanner />
      ) : null,
      statusText: statusText({
        saved,
        sessionNotice,
        busy,
        capturing: !!native.capturing,
        loadId: sourceId,
        hostBpm: Number(native.hostBpm) || 0,
        noAudioInput: native.noAudioInput === true,
        previewPlaying: native.previewPlaying === true,
        noAudioOutput: native.noAudioOutput === true,
        inHost,
      }),
      onHome: () => setTab('extract'),
      menu: (
        <SettingsMenu
          theme={theme}
          onTheme={chooseTheme}
          items={[
            { label: 'MIDI Remap', hint: 'Batch-convert drum MIDI between samplers', action: () => setTab('remap') },
            { label: 'Larder library', hint: 'Preview the whole Larder — extract any loop', action: () => setTab('larder') },
            { label: 'Product tour', action: () => setTouring(true) },
            ...HELP_ITEMS,
          ]}
        />
      ),
      statusRight: <UpdateNotice productKey="thimblegroove" version={native.version} inline />,
      overlay:
        tab === 'remap' ? (
          <div className="tgf-card tgf-scroll tgf-remap-card">
            <RemapScreen onBack={() => setTab('extract')} />
          </div>
        ) : tab === 'larder' ? (
          <div className="fp fp-module flex min-h-0 flex-1 flex-col rounded-xl">
            <LibraryBrowser onClose={() => setTab('extract')} onExtract={(a) => void extractAsset(a)} />
          </div>
        ) : undefined,
    };
  }, [loops, loadRequest, userFile, take, native, busy, cut, saved, sessionNotice, inHost, loadItem, step, onRecut, tab, extractAsset, theme, chooseTheme]);

  return (
    <>
      {touring && <ProductTour onClose={endTour} onManual={openManual} onFeedback={openFeedback} />}
      <ExtractView
        plugin
        chrome={chrome}
        active={tab === 'extract'}
        loadRequest={loadRequest}
        restoreState={restoreState}
        hostBpm={Number(native.hostBpm) || 0}
        hostPlaying={native.hostPlaying === true}
        nativeAudition={native.previewPlaying === undefined ? null : native.previewPlaying || native.previewArmed === true}
        onExportState={(x) => sendToNative({ type: 'exportState', filename: x?.filename ?? '', base64: x?.base64 ?? '' })}
        onEditState={(s) => sessionSync.editState(JSON.stringify(withTakenCapture(s, takenCapture.current)))}
        onSourceAudio={(source) => {
          setSessionNotice(null);
          // From here on the project is handed this capture's loop, and edit states follow it.
          const captured = source.requestId === null ? undefined : captureRequests.get(source.requestId);
          if (captured !== undefined) takenCapture.current = Math.max(takenCapture.current, captured);
          sessionSync.source(source);
        }}
        onUserFile={() => setUserFile(true)}
      />
    </>
  );
}
