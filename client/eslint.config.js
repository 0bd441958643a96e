import js from '@eslint/js';
import tseslint from 'typescript-eslint';
import reactHooks from 'eslint-plugin-react-hooks';
import globals from 'globals';
import { fileURLToPath } from 'node:url';
import { importBoundaries } from './eslint/importBoundaries.js';

// Modules of protocol, parsing and reducers stay pure: no page globals.
const pageGlobals = ['window', 'document', 'localStorage', 'sessionStorage', 'WebSocket', 'navigator'].map((name) => ({
  name,
  message: 'Pure modules cannot touch the page; take it as a parameter.',
}));

export default tseslint.config(
  { ignores: ['dist', 'node_modules', 'coverage'] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ['**/*.{ts,tsx}'],
    languageOptions: { globals: { ...globals.browser } },
    plugins: { 'react-hooks': reactHooks, lumenwick: { rules: { 'import-boundaries': importBoundaries } } },
    rules: {
      ...reactHooks.configs.recommended.rules,
      'lumenwick/import-boundaries': ['error', { src: fileURLToPath(new URL('./src', import.meta.url)) }],
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
      'no-restricted-syntax': ['error', { selector: "JSXAttribute[name.name='dangerouslySetInnerHTML']", message: 'User text never reaches the page as HTML.' }],
    },
  },
  {
    files: ['eslint/**/*.js', 'eslint.config.js'],
    languageOptions: { globals: { ...globals.node } },
  },
  {
    files: ['src/**/*.pure.ts', 'src/**/pure/**/*.ts'],
    ignores: ['**/*.test.ts'],
    rules: { 'no-restricted-globals': ['error', ...pageGlobals] },
  },
);
