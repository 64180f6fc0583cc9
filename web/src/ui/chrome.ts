import type { ReactNode } from 'react';

/** Header and status elements that the root builds and the Extract screen shows. */
export interface Chrome {
  loop: {
    sub: string;
    options: { value: string; label: string }[];
    /** The option of the current source, when it is a loop-list item. */
    value: string | null;
    onPick(value: string): void;
    onPrev(): void;
    onNext(): void;
  };
  capture: ReactNode;
  captureCut: ReactNode;
  banner: ReactNode;
  statusText: string;
  onHome(): void;
}
