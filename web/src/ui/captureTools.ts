// The engine functions that the capture import uses. The loop finder and the page's
// decoder are not part of the page yet, so capture import stays off until they are.
import type { CaptureTools } from '../shell/captureImport';

export const captureTools: CaptureTools | null = null;
