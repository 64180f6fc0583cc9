/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Origin of the content API, without a trailing slash; empty when the build has none. */
  readonly VITE_TG_CONTENT_API_BASE?: string;
  /** Origin of the content platform's web host (https); empty when the build has none. */
  readonly VITE_TG_WEB_HOST?: string;
  /** Origin of the maker's own site (https), home of the feedback page; empty when the build has none. */
  readonly VITE_TG_MAKER_HOST?: string;
}
