// A box that tells its child its own width, so a drawing can be as many units wide as the
// box is pixels and keep its dots round. Layout widths are in the page's design pixels,
// whatever the page's zoom.
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';

export function WidthMeasure({ children, className }: { children(width: number): ReactNode; className?: string }) {
  const box = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const measure = () => setWidth(el.clientWidth);
    measure();
    if (typeof ResizeObserver === 'undefined') return;
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    return () => watch.disconnect();
  }, []);
  return (
    <div ref={box} className={className} style={{ width: '100%' }}>
      {width > 0 ? children(width) : null}
    </div>
  );
}
