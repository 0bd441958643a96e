/// <reference types="vitest/config" />
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fileURLToPath } from 'node:url';
import { protocolPlugin } from './build-tools/protocol';

// The desktop host's engine is Chromium 102: the build must not emit newer syntax.
export default defineConfig({
  plugins: [protocolPlugin(), react()],
  // "@/foundation/…": the same alias as tsconfig's paths and the lint rule's.
  resolve: { alias: { '@': fileURLToPath(new URL('./src', import.meta.url)) } },
  build: {
    target: ['chrome102', 'es2021'],
    cssTarget: ['chrome102'],
    outDir: 'dist',
    emptyOutDir: true,
    sourcemap: false,
    chunkSizeWarningLimit: 700,
    rollupOptions: {
      // The offline cache worker must keep its fixed address, "/sw.js", at the root.
      input: { index: 'index.html', sw: 'src/foundation/assetCache/sw.ts' },
      output: {
        entryFileNames: (chunk) => (chunk.name === 'sw' ? 'sw.js' : 'assets/[name]-[hash].js'),
      },
    },
  },
  server: {
    port: 5173,
    strictPort: true,
    proxy: {
      '/api': 'http://127.0.0.1:8080',
      '/uploads': 'http://127.0.0.1:8080',
      '/ws': { target: 'ws://127.0.0.1:8080', ws: true, changeOrigin: true },
    },
  },
  test: {
    globals: true,
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}', 'eslint/**/*.test.js'],
    restoreMocks: true,
    globalSetup: ['build-tools/vitestSetup.ts'],
  },
});
