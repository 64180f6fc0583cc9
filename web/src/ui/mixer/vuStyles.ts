// The mixer's fixed look (the meter faces do not follow the theme; the channel labels take the
// faceplate's accent), in a style element of its own.
export const VU_STYLES = `
.tgvu-mixer { display: flex; gap: 12px; align-items: flex-start; border: 0; background: none; padding: 0; }
.tgvu-col { display: flex; flex-direction: column; gap: 4px; width: 116px; max-width: 100%; }
.tgvu-label { font-size: 7.5px; font-weight: 600; text-transform: uppercase; letter-spacing: 0.22em; color: var(--acc, #e0a43b); }
.tgvu-display { font-family: 'Archivo Black', Archivo, sans-serif; }
.tgvu-box { position: relative; width: 100%; aspect-ratio: 300 / 196; border-radius: 5px; padding: 4px; box-sizing: border-box;
  background: linear-gradient(#100e0c, #050404); box-shadow: inset 0 1px 0 rgb(255 255 255 / 0.06), 0 2px 6px rgb(0 0 0 / 0.5); }
.tgvu-face { position: relative; width: 100%; height: 100%; border-radius: 4px; overflow: hidden;
  background: radial-gradient(ellipse at 50% 100%, #ffa93c, #f3c076 48%, #d29a52 82%, #9c7238);
  box-shadow: inset 0 0 10px rgb(70 38 4 / 0.55), inset 0 -6px 14px rgb(255 138 32 / 0.5); }
.tgvu-lamp { position: absolute; left: 12%; right: 12%; height: 78%; bottom: -32%; border-radius: 50%; filter: blur(6px);
  background: radial-gradient(closest-side, rgb(255 150 40 / 0.9), transparent); mix-blend-mode: soft-light; opacity: 0.75; pointer-events: none; }
.tgvu-lamp2 { position: absolute; left: 38%; right: 38%; height: 26%; bottom: -8%; border-radius: 50%; filter: blur(5px);
  background: radial-gradient(closest-side, rgb(255 220 150 / 0.9), transparent); mix-blend-mode: screen; opacity: 0.5; pointer-events: none; }
.tgvu-drawing, .tgvu-drawing svg { position: absolute; inset: 0; width: 100%; height: 100%; }
.tgvu-peak { position: absolute; top: 9%; right: 8%; width: 7px; height: 7px; border-radius: 50%; background: #4a1208;
  transition: background 0.06s, box-shadow 0.12s; }
.tgvu-peak.on { background: radial-gradient(circle, #ffd0a0, #ff4a1e 60%, #b01a08); box-shadow: 0 0 6px 2px rgb(255 70 30 / 0.75); }
.tgvu-glass { position: absolute; inset: 0; pointer-events: none;
  background: linear-gradient(112deg, rgb(255 255 255 / 0.22), transparent 32%), linear-gradient(transparent 70%, rgb(0 0 0 / 0.25)); }
.tgvu-fader { display: flex; align-items: center; height: 20px; padding: 0 7px; border-radius: 4px; background: #0b0a09;
  box-shadow: inset 0 1px 3px rgb(0 0 0 / 0.8); }
.tgvu-slot { position: relative; flex: 1; height: 5px; border-radius: 3px; background: #000; cursor: ew-resize; }
.tgvu-fill { position: absolute; left: 0; top: 0; bottom: 0; border-radius: 3px;
  background: linear-gradient(90deg, rgb(224 164 59 / 0.15), rgb(224 164 59 / 0.55)); box-shadow: 0 0 4px rgb(224 164 59 / 0.35); }
.tgvu-unity { position: absolute; left: 66.7%; top: -4px; bottom: -4px; width: 1px; background: #e0a43b; }
.tgvu-cap { position: absolute; top: 50%; width: 13px; height: 16px; transform: translate(-50%, -50%); box-sizing: border-box;
  border: 1px solid #000; border-radius: 4px; background: linear-gradient(#2a2520, #14110e); box-shadow: 0 1px 3px rgb(0 0 0 / 0.6); }
.tgvu-cap::after { content: ''; position: absolute; left: 1px; right: 1px; top: 50%; height: 2px; margin-top: -1px; background: #e0a43b; }
.tgvu-db { width: 40px; margin-left: 10px; text-align: right; font-size: 8px; color: #e0a43b; text-shadow: 0 0 4px rgb(224 164 59 / 0.5);
  font-variant-numeric: tabular-nums; white-space: nowrap; }
`;
