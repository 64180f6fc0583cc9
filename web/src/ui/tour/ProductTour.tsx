// The product tour: a card per step over the workspace, with a ring around the part of
// the screen the step talks about and the rest dimmed.
import './tour.css';
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { isFileDrag } from '../../extract/drop';
import { currentUiScale, rectToPointerFactor } from '../../shell/uiScale';
import { backdropColor, grow, placeCard, toDesign, type Rect } from './tourLayout';
import { TOUR_STEPS, type TourStep } from './tourSteps';

export interface ProductTourProps {
  onClose(): void;
  steps?: readonly TourStep[];
  onManual?(): void;
  onFeedback?(): void;
}

function viewport(): { w: number; h: number } {
  const s = currentUiScale();
  return { w: window.innerWidth / s, h: window.innerHeight / s };
}

/** The target's spotlight in design pixels, or none when it is not on the screen. */
function measure(selector: string | undefined): Rect | null {
  if (!selector) return null;
  const el = document.querySelector(selector);
  if (!el) return null;
  const r = el.getBoundingClientRect();
  if (r.width === 0 && r.height === 0) return null;
  return grow(toDesign({ left: r.left, top: r.top, width: r.width, height: r.height }, rectToPointerFactor(), currentUiScale()));
}

const sameRect = (a: Rect | null, b: Rect | null) =>
  a === b || (!!a && !!b && a.left === b.left && a.top === b.top && a.width === b.width && a.height === b.height);

/** Dispatches `drop` again at the element under the overlay, with the same files. */
export function handDropBeneath(overlay: Element, drop: DragEvent): boolean {
  const doc = overlay.ownerDocument;
  const under = doc.elementsFromPoint(drop.clientX, drop.clientY).find((el) => !overlay.contains(el));
  if (!under || !drop.dataTransfer) return false;
  const init = { bubbles: true, cancelable: true, composed: true, clientX: drop.clientX, clientY: drop.clientY, dataTransfer: drop.dataTransfer };
  let again: Event;
  try {
    again = new DragEvent('drop', init);
  } catch {
    again = new Event('drop', init);
  }
  // A drop made by the editor's drop layer carries files that a new DragEvent may not take.
  if ((again as DragEvent).dataTransfer !== drop.dataTransfer) Object.defineProperty(again, 'dataTransfer', { value: drop.dataTransfer });
  under.dispatchEvent(again);
  return true;
}

export function ProductTour({ onClose, steps = TOUR_STEPS, onManual, onFeedback }: ProductTourProps) {
  const [index, setIndex] = useState(0);
  const [spot, setSpot] = useState<Rect | null>(null);
  const [view, setView] = useState(viewport);
  const [cardH, setCardH] = useState(0);
  const [backdrop] = useState(() => backdropColor(getComputedStyle(document.body).backgroundColor));
  const card = useRef<HTMLDivElement>(null);
  const step = steps[Math.min(index, steps.length - 1)];
  const last = index >= steps.length - 1;

  useEffect(() => {
    const target = step?.target;
    // Scrolled into view once when the step opens; after that the ring follows whatever
    // the user scrolls, instead of pulling the panel back on every scroll.
    if (target) document.querySelector(target)?.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const update = () => {
      const next = measure(target);
      setSpot((was) => (sameRect(was, next) ? was : next));
      setView((was) => {
        const v = viewport();
        return v.w === was.w && v.h === was.h ? was : v;
      });
    };
    update();
    const frame = requestAnimationFrame(update);
    window.addEventListener('resize', update);
    window.addEventListener('scroll', update, true);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('resize', update);
      window.removeEventListener('scroll', update, true);
    };
  }, [step]);

  useLayoutEffect(() => {
    const h = card.current?.offsetHeight ?? 0;
    if (h !== cardH) setCardH(h);
  });

  if (!step) return null;
  const place = placeCard(spot, view.w, view.h, cardH);

  return (
    <div
      className="tg-tour"
      data-testid="tour"
      style={spot ? undefined : { background: 'rgb(var(--c-bg) / .6)' }}
      onClick={onClose}
      onDragOver={(e) => {
        if (isFileDrag(e.dataTransfer?.types)) e.preventDefault();
      }}
      onDrop={(e) => {
        // A file dropped during the tour is meant for the screen beneath it: the tour steps
        // aside and hands the drop on.
        e.preventDefault();
        handDropBeneath(e.currentTarget, e.nativeEvent);
        onClose();
      }}
    >
      {spot && (
        <div
          className="tg-tour-ring"
          data-testid="tour-ring"
          style={{ left: spot.left, top: spot.top, width: spot.width, height: spot.height, boxShadow: `0 0 0 9999px ${backdrop}` }}
        />
      )}
      <div
        ref={card}
        className="tg-tour-card"
        role="dialog"
        aria-label={step.title}
        style={{ left: place.left, top: place.top, width: place.width }}
        onClick={(e) => e.stopPropagation()}
      >
        <div className="tg-tour-head">
          <span className="tg-tour-title">{step.title}</span>
          <span className="tg-tour-count" data-testid="tour-count">
            {index + 1} / {steps.length}
          </span>
        </div>
        <p className="tg-tour-body">{step.body}</p>
        <div className="tg-tour-row">
          <span className="tg-tour-dots">
            {steps.map((_, i) => (
              <button key={i} type="button" aria-label={'step ' + (i + 1)} data-on={i === index ? 'true' : 'false'} onClick={() => setIndex(i)} />
            ))}
          </span>
          {onManual && (
            <button type="button" className="tg-tour-link" title="Open the full manual in your browser" onClick={onManual}>
              manual ↗
            </button>
          )}
          {onFeedback && (
            <button type="button" className="tg-tour-link" title="Questions or comments? Tell us — opens in your browser" onClick={onFeedback}>
              questions / comments ↗
            </button>
          )}
          <span className="tg-tour-flex" />
          <button type="button" className="tg-tour-btn" onClick={onClose}>
            Skip
          </button>
          {index > 0 && (
            <button type="button" className="tg-tour-btn" onClick={() => setIndex(index - 1)}>
              Back
            </button>
          )}
          <button type="button" className="tg-tour-btn tg-tour-next" onClick={() => (last ? onClose() : setIndex(index + 1))}>
            {last ? 'Let\u2019s go' : 'Next'}
          </button>
        </div>
      </div>
    </div>
  );
}
