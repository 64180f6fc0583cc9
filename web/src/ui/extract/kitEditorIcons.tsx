// The KIT EDITOR's small drawings, in the current colour and hidden from assistive technology.
export const Chevron = ({ dir }: { dir: 'l' | 'r' }) => (
  <svg width="9" height="11" viewBox="0 0 10 12" aria-hidden="true">
    <path d={dir === 'l' ? 'M7 1.5 2.5 6 7 10.5' : 'M3 1.5 7.5 6 3 10.5'} fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" strokeLinejoin="round" />
  </svg>
);
export const StopSquare = () => (
  <svg width="8" height="8" viewBox="0 0 8 8" aria-hidden="true">
    <rect x="1" y="1" width="6" height="6" rx="1" fill="currentColor" />
  </svg>
);
export const PlayTriangle = () => (
  <svg width="8" height="9" viewBox="0 0 8 9" aria-hidden="true">
    <path d="M1 .8v7.4L7.4 4.5z" fill="currentColor" />
  </svg>
);
export const Padlock = ({ closed }: { closed: boolean }) => (
  <svg width="10" height="11" viewBox="0 0 10 11" aria-hidden="true">
    <rect x="1.5" y="5" width="7" height="5" rx="1" fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" />
    <path d={closed ? 'M3 5V3.5a2 2 0 0 1 4 0V5' : 'M3 5V3.5a2 2 0 0 1 3.8-.9'} fill="none" stroke="currentColor" strokeWidth="1.4" strokeLinecap="round" />
  </svg>
);
export const Die = () => (
  <svg width="13" height="13" viewBox="0 0 24 24" aria-hidden="true">
    <rect x="3.5" y="3.5" width="17" height="17" rx="2.4" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinejoin="round" />
    <circle cx="8.5" cy="8.5" r="1.1" fill="currentColor" />
    <circle cx="15.5" cy="15.5" r="1.1" fill="currentColor" />
    <circle cx="12" cy="12" r="1.1" fill="currentColor" />
  </svg>
);
