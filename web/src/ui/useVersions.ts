// The latest published versions, asked for once per page load when the notice first appears.
import { useEffect, useState } from 'react';
import { fetchVersions, type Versions } from '../shell/versions';

// The status line may be rebuilt while the page runs; the document is still asked for once.
let asked: Promise<Versions> | null = null;

export function useVersions(): Versions {
  const [versions, setVersions] = useState<Versions>({});
  useEffect(() => {
    let shown = true;
    asked ??= fetchVersions();
    void asked.then((v) => {
      // An answer after the notice has gone has nobody to tell.
      if (shown) setVersions(v);
    });
    return () => {
      shown = false;
    };
  }, []);
  return versions;
}
