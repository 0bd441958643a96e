// Plain text for previews, quotes and notifications. Every pattern here is anchored
// on its own delimiter and excludes it from the run, so it stays linear.
const STEPS: [RegExp, string][] = [
  [/```[\s\S]*?```/g, '[code]'],
  [/`([^`]+)`/g, '$1'],
  [/\*\*([^*]+)\*\*/g, '$1'],
  [/__([^_]+)__/g, '$1'],
  [/\*([^*\n]+)\*/g, '$1'],
  [/~~([^~]+)~~/g, '$1'],
  [/^#{1,3} */gm, ''],
  [/^> ?/gm, ''],
  [/\[([^\]]+)\]\((https?:\/\/[^)]+)\)/g, '$1'],
];

export function stripMarkdown(content: string | null | undefined): string {
  if (!content) return '';
  let s = content;
  for (const [re, by] of STEPS) s = s.replace(re, by);
  return s;
}
