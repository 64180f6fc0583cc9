// What a browser scenario may ask of an engine. Chromium (playwright-core) and WebKitGTK
// (WebKitWebDriver through selenium-webdriver) each implement it, so every scenario is
// written once and run in both.

export type EngineName = 'chromium' | 'webkit';

/** One step of real pointer input, in the viewport's pointer pixels. */
export type PointerStep = { type: 'move'; x: number; y: number } | { type: 'down' } | { type: 'up' } | { type: 'pause'; ms: number };

export interface Viewport {
  width: number;
  height: number;
}

/** The window size the page scenarios use unless they choose one: smaller than the design, so the page is zoomed. */
export const DEFAULT_VIEWPORT: Viewport = { width: 1200, height: 852 };

/** A file the page handed to the browser to save. */
export interface Download {
  name: string;
  bytes: Buffer;
}

export interface BrowserDriver {
  readonly engine: EngineName;
  /** Loads an address in a page of the given viewport size (default `DEFAULT_VIEWPORT`). */
  open(url: string, viewport?: Viewport): Promise<void>;
  /** Resizes the viewport of the open page. */
  resize(viewport: Viewport): Promise<void>;
  /**
   * Runs a function in the page and returns its (awaited) result. The function's source
   * text is sent, so it may use only its argument and the page's globals.
   */
  evaluate<R, A = undefined>(fn: (arg: A) => R | Promise<R>, arg?: A): Promise<R>;
  /**
   * Waits until the function returns something truthy in the page: for `timeoutMs` (30 s
   * unless given), or inside a scenario for as long as the scenario may still run.
   */
  waitFor<A = undefined>(fn: (arg: A) => unknown, arg?: A, timeoutMs?: number): Promise<void>;
  /** Real pointer input, performed as one sequence. */
  pointer(steps: PointerStep[]): Promise<void>;
  /** Two clicks in quick succession, as the engine counts a double click. */
  doubleClick(x: number, y: number): Promise<void>;
  /** Presses a key ("Tab", "ArrowLeft", "Shift+ArrowDown", "Backspace", "Delete", "Space", "Enter", a character). */
  press(key: string): Promise<void>;
  /** Types text into whatever holds the focus. */
  type(text: string): Promise<void>;
  /**
   * The file name of the download that `trigger` starts: the browser's own download where the
   * engine reports one, else the download link the page clicked.
   */
  download(trigger: () => Promise<void>): Promise<string>;
  /** The name and the bytes of the download that `trigger` starts. */
  downloadFile(trigger: () => Promise<void>): Promise<Download>;
  /**
   * Gives a file input the files at these paths, as a pick in the file dialog would: a folder
   * brings every file under it, each named by its path from the folder's parent.
   */
  setInputFiles(selector: string, paths: string[]): Promise<void>;
  /** The viewport as PNG bytes. */
  screenshot(): Promise<Buffer>;
  close(): Promise<void>;
}
