import { defineConfig } from 'vite';

// The command-line tools in bench/ as one Node module each, built with the page so that they
// start as plain JavaScript instead of compiling TypeScript at every start.
export default defineConfig({
  build: {
    ssr: true,
    target: 'node20',
    outDir: 'dist-node',
    emptyOutDir: true,
    minify: false,
    rollupOptions: {
      input: { analyze: '../bench/analyze.ts' },
      output: { format: 'es', entryFileNames: '[name].mjs' },
    },
  },
});
