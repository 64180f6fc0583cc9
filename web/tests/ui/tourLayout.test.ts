import { describe, expect, test } from 'vitest';
import { backdropColor, CARD_WIDTH, grow, placeCard, toDesign } from '../../src/ui/tour/tourLayout';
import { TOUR_STEPS } from '../../src/ui/tour/tourSteps';

describe('tour steps', () => {
  test('nine steps, the first without a target and the last ending on the library', () => {
    expect(TOUR_STEPS).toHaveLength(9);
    expect(TOUR_STEPS[0].target).toBeUndefined();
    expect(TOUR_STEPS.slice(1).map((s) => s.target)).toEqual(
      ['capture', 'transients', 'trim', 'pocket', 'midiout', 'audition', 'keys', 'export'].map((a) => `[data-tour="${a}"]`),
    );
    expect(TOUR_STEPS[8].body).toBe(
      "Pick your sampler\u2019s drum map, then drag the gold strip at the bottom straight onto your DAW timeline. The LARDER LIBRARY tab holds the full catalog.",
    );
  });
});

describe('tour layout', () => {
  test.each([
    ['rgb(13, 10, 7)', 'rgba(13, 10, 7, 0.72)'],
    ['rgba(236, 238, 241, 0.5)', 'rgba(236, 238, 241, 0.72)'],
    ['rgb(14 8 9)', 'rgba(14, 8, 9, 0.72)'],
    ['transparent', 'rgba(0, 0, 0, 0.65)'],
    ['color(srgb 1 0 0)', 'rgba(0, 0, 0, 0.65)'],
  ])('the backdrop over %s is %s', (bg, wanted) => {
    expect(backdropColor(bg)).toBe(wanted);
  });

  test.each([
    ['rectangles that carry the page scale', 1, 0.5, { left: 50, top: 20, width: 100, height: 40 }],
    ['rectangles reported without it', 0.5, 0.5, { left: 25, top: 10, width: 50, height: 20 }],
    ['an unscaled page', 1, 1, { left: 25, top: 10, width: 50, height: 20 }],
  ])('%s come back to design pixels', (_, factor, scale, wanted) => {
    expect(toDesign({ left: 25, top: 10, width: 50, height: 20 }, factor, scale)).toEqual(wanted);
  });

  test('the spotlight is the target grown by 6 px on every side', () => {
    expect(grow({ left: 100, top: 50, width: 80, height: 30 })).toEqual({ left: 94, top: 44, width: 92, height: 42 });
  });

  const VIEW_W = 1440;
  const VIEW_H = 988;
  const CARD_H = 200;

  test('with room below, the card sits 12 px under the spotlight at its left edge', () => {
    expect(placeCard({ left: 300, top: 10, width: 200, height: 50 }, VIEW_W, VIEW_H, CARD_H)).toEqual({ left: 300, top: 72, width: CARD_WIDTH });
  });

  test('near the bottom the card stands 12 px above the spotlight', () => {
    expect(placeCard({ left: 300, top: 800, width: 200, height: 100 }, VIEW_W, VIEW_H, CARD_H).top).toBe(800 - 12 - CARD_H);
  });

  test('near the right edge the card is pulled left to stay 8 px inside, and never past the left edge', () => {
    expect(placeCard({ left: 1400, top: 10, width: 30, height: 30 }, VIEW_W, VIEW_H, CARD_H).left).toBe(VIEW_W - CARD_WIDTH - 8);
    expect(placeCard({ left: -40, top: 10, width: 30, height: 30 }, VIEW_W, VIEW_H, CARD_H).left).toBe(8);
  });

  test('a tall target near the top of a short window keeps the card inside the window at the top', () => {
    const place = placeCard({ left: 40, top: 30, width: 200, height: 300 }, 800, 400, CARD_H);
    expect(place.top).toBeGreaterThanOrEqual(8);
    expect(place.top + CARD_H).toBeLessThanOrEqual(400 - 8);
  });

  test('without a spotlight the card is centred, its bottom 64 px above the window bottom', () => {
    expect(placeCard(null, VIEW_W, VIEW_H, CARD_H)).toEqual({ left: (VIEW_W - CARD_WIDTH) / 2, top: VIEW_H - 64 - CARD_H, width: CARD_WIDTH });
  });

  test('on a window narrower than the card the card takes the window less 16 px', () => {
    const place = placeCard(null, 300, 600, CARD_H);
    expect(place.width).toBe(284);
    expect(place.left).toBe(8);
  });
});
