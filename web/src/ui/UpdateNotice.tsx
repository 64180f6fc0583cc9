// The running version in the status line and, when a newer one is published, a button that
// opens the plug-ins page.
import './updateNotice.css';
import { compareVersions, openPluginsPage, pluginsPageUrl } from '../shell/versions';
import { useVersions } from './useVersions';

export function UpdateNotice({ productKey, version, inline }: { productKey: string; version: unknown; inline?: boolean }) {
  const versions = useVersions();
  if (typeof version !== 'string' || version === '') return null;
  const latest = Object.prototype.hasOwnProperty.call(versions, productKey) ? versions[productKey] : undefined;
  // Without a page to open, a button would promise something it cannot do.
  const newer = pluginsPageUrl() !== null && compareVersions(latest, version) ? (latest as string) : null;
  return (
    <span className={inline ? 'tg-update tg-update--inline' : 'tg-update'}>
      {newer && (
        <button
          type="button"
          className="tg-update-btn"
          title={'Version ' + newer + ' is available — open Your Plug-Ins on The Larder'}
          onClick={() => openPluginsPage()}
        >
          {'Update available · v' + newer + ' ↗'}
        </button>
      )}
      <span className="tg-update-v">{'v' + version}</span>
    </span>
  );
}
