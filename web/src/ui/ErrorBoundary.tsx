import { Component, type ReactNode } from 'react';

export const SUPPORT_EMAIL = 'support@fennel.works';

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message + '\n' + (error.stack ?? '');
  return String(error);
}

interface State {
  error: string | null;
}

/** Replaces a crashed interface with a screen that offers a reload; stays until then. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null };

  static getDerivedStateFromError(error: unknown): State {
    return { error: errorText(error) };
  }

  componentDidCatch(error: unknown): void {
    console.error('Thimble Groove UI crashed:', error);
  }

  render() {
    if (this.state.error === null) return this.props.children;
    return (
      <div className="tg-crash" role="alert">
        <h1>Something broke in the UI</h1>
        <p>
          The interface hit an error — your DAW session, captured audio, and edits saved with the project are untouched. Reload the
          interface to pick up where you left off.
        </p>
        <button type="button" onClick={() => window.location.reload()}>
          Reload interface
        </button>
        <pre>{this.state.error}</pre>
        <small>keeps happening? screenshot this and send it to {SUPPORT_EMAIL}</small>
      </div>
    );
  }
}
