// The client's import boundaries, read from the folders under src/:
// - foundation and protocol are the base: they import no feature;
// - a feature (shell, messaging, direct, voice, community, tools) is entered through its index.ts;
// - an import that leaves its folder says so with the "@/" alias, never with "../";
// - only a feature's api.ts (and the foundation's own modules) reach the HTTP client.
import path from 'node:path';

const BASE = new Set(['foundation', 'protocol']);
const FEATURES = new Set(['shell', 'messaging', 'direct', 'voice', 'community', 'tools']);
const HTTP_CLIENT = 'foundation/http/client';

/** The module a specifier names, relative to src/ and without extension; null for packages. */
export function resolveSpecifier(spec, file, src) {
  let absolute;
  if (spec.startsWith('@/')) absolute = path.join(src, spec.slice(2));
  else if (spec.startsWith('.')) absolute = path.resolve(path.dirname(file), spec);
  else return null;
  const rel = path.relative(src, absolute).split(path.sep).join('/');
  return rel.replace(/\.(tsx?|jsx?)$/, '').replace(/\/index$/, '');
}

const areaOf = (rel) => (rel.includes('/') ? rel.split('/')[0] : '');

function mayUseHttpClient(fileRel) {
  const name = fileRel.split('/').pop();
  return name === 'api.ts' || /\.test\.tsx?$/.test(name) || (fileRel.startsWith('foundation/') && name.endsWith('.ts'));
}

/** @type {import('eslint').Rule.RuleModule} */
export const importBoundaries = {
  meta: {
    type: 'problem',
    docs: { description: 'Imports cross the client’s folders only where its layout allows.' },
    schema: [{ type: 'object', properties: { src: { type: 'string' } }, required: ['src'], additionalProperties: false }],
    messages: {
      baseImportsFeature: '{{from}} is the base of the client: it cannot import the feature "{{feature}}".',
      throughIndex: 'Import "{{feature}}" through its index.ts ("@/{{feature}}"), not its inner module "{{target}}".',
      useAlias: 'This import leaves "{{from}}": write it as "@/{{target}}".',
      httpClient: 'Only an api.ts reaches the HTTP client; call a function of the feature’s api.ts instead.',
    },
  },
  create(context) {
    const src = context.options[0].src;
    const fileRel = path.relative(src, context.filename).split(path.sep).join('/');
    if (fileRel.startsWith('..')) return {};
    const from = areaOf(fileRel);

    function check(node, spec) {
      if (typeof spec !== 'string') return;
      const target = resolveSpecifier(spec, context.filename, src);
      if (target === null) return;
      const to = areaOf(target) || target;
      if (target === HTTP_CLIENT && !mayUseHttpClient(fileRel)) context.report({ node, messageId: 'httpClient' });
      if (to === from) return;
      if (spec.startsWith('.') && from !== '') context.report({ node, messageId: 'useAlias', data: { from: from, target } });
      if (!FEATURES.has(to)) return;
      if (BASE.has(from)) context.report({ node, messageId: 'baseImportsFeature', data: { from, feature: to } });
      else if (target !== to) context.report({ node, messageId: 'throughIndex', data: { feature: to, target } });
    }

    const fromSource = (node) => check(node.source, node.source?.value);
    return {
      ImportDeclaration: fromSource,
      ExportNamedDeclaration: (node) => node.source && fromSource(node),
      ExportAllDeclaration: fromSource,
      ImportExpression: (node) => node.source.type === 'Literal' && check(node.source, node.source.value),
    };
  },
};
