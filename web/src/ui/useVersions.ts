// The latest published versions, asked for once when the notice first appears.
import { useEffect, useState } from 'react';
import { fetchVersions, type Versions } from '../shell/versions';

export function useVersions(): Versions {
  const [versions, setVersions] = useState<Versions>({});
  useEffect(() => {
    let shown = true;
    void fetchVersions().then((v) => {
      // An answer after the notice has gone has nobody to tell.
      if (shown) setVersions(v);
    });
    return () => {
      shown = false;
    };
  }, []);
  return versions;
}
