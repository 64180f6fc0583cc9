/// <reference types="vitest/config" />
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import { configDefaults } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { installDesktopShim } from './src/shell/desktopShim.ts';
import { RetriedChecksReporter } from './tests/browser/retryReporter.ts';

// The desktop shim must exist before any module runs, so its source goes into the
// document as a classic inline script instead of the bundle.
function inlineDesktopShim(): Plugin {
  const marker = '<script data-desktop-shim></script>';
  return {
    name: 'tg-inline-desktop-shim',
    transformIndexHtml: {
      order: 'pre',
      handler(html) {
        if (!html.includes(marker)) throw new Error('plugin.html has lost its desktop shim marker');
        return html.replace(marker, '<script>(' + installDesktopShim.toString() + ')(window);</script>');
      },
    },
  };
}

// Embedded resources are found by file name alone, and the page asks for these names;
// the font files come from the pinned font packages.
const FIXED_ASSET_NAMES: Record<string, string> = {
  'archivo-latin-wght-normal.woff2': 'Archivo-latin-BEIDiHaE.woff2',
  'archivo-latin-ext-wght-normal.woff2': 'Archivo-latin-ext-CEt9KWsu.woff2',
  'archivo-black-latin-400-normal.woff2': 'ArchivoBlack-400-latin-BxoSh3FT.woff2',
  'archivo-black-latin-ext-400-normal.woff2': 'ArchivoBlack-400-latin-ext-DT-vtzpT.woff2',
};

// The page is embedded into the native binary and served from a custom scheme,
// so every asset is addressed relative to the page and kept as a separate file.
export default defineConfig({
  plugins: [react(), inlineDesktopShim()],
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsInlineLimit: 0,
    rollupOptions: {
      input: 'plugin.html',
      output: {
        entryFileNames: 'assets/plugin--0u9jVXO.js',
        assetFileNames: (asset) => {
          const name = (asset.names && asset.names[0]) || '';
          if (FIXED_ASSET_NAMES[name]) return 'assets/' + FIXED_ASSET_NAMES[name];
          if (name.endsWith('.css')) return 'assets/plugin-ClEnyoal.css';
          return 'assets/[name][extname]';
        },
        chunkFileNames: 'assets/[name].js',
      },
    },
  },
  // The analysis worker is a module of its own, served by name like every other asset.
  worker: {
    format: 'es',
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name].js',
        chunkFileNames: 'assets/[name].js',
      },
    },
  },
  test: {
    // No check is run a second time after a failure; one run so (`--retry`) is listed at the
    // end of the run, and kept for tools/run-tests.sh to show after every suite.
    reporters: ['default', new RetriedChecksReporter(fileURLToPath(new URL('test-artifacts/retried-checks.txt', import.meta.url)))],
    // The browser suites start real browsers; they run after the others so that their
    // load cannot push the engine's tests past their time limits.
    projects: [
      {
        extends: true,
        test: {
          name: 'page',
          include: ['tests/**/*.test.ts', 'src/**/*.test.ts'],
          exclude: [...configDefaults.exclude, 'tests/browser/**'],
          sequence: { groupOrder: 0 },
          // A limit for a stuck test, not a speed check: a busy machine runs the longer
          // analysis cases past Vitest's default of 5 s.
          testTimeout: 30_000,
        },
      },
      {
        extends: true,
        test: {
          name: 'browser',
          include: ['tests/browser/**/*.test.ts'],
          sequence: { groupOrder: 1 },
          // Each file starts its own browsers, display servers and drivers: more at once than
          // half the cores starves them, and WebKitWebDriver then loses sessions.
          maxWorkers: '50%',
          testTimeout: 120_000,
          hookTimeout: 120_000,
        },
      },
    ],
  },
});
