// The built-in slash commands and how a sent text runs one.

export interface SlashCommand {
  name: string;
  description: string;
  usage: string;
}

const SHRUG = '¯\\_(ツ)_/¯';

export const BUILTIN_COMMANDS: readonly SlashCommand[] = [
  { name: 'me', description: 'Envoie une action en italique', usage: '/me [texte]' },
  { name: 'shrug', description: `Envoie ${SHRUG}`, usage: '/shrug' },
  { name: 'tableflip', description: 'Table flip !', usage: '/tableflip' },
  { name: 'unflip', description: 'Remet la table', usage: '/unflip' },
  { name: 'lenny', description: 'Visage Lenny', usage: '/lenny' },
  { name: 'clap', description: 'Applaudissements 👏 entre les mots', usage: '/clap [texte]' },
  { name: 'spoiler', description: 'Cache le texte en spoiler', usage: '/spoiler [texte]' },
  { name: 'giphy', description: 'Cherche un GIF avec Giphy', usage: '/giphy [query]' },
];

/** What a sent text does: a command's own message, the GIF search, or nothing (sent as typed). */
export type SlashOutcome = { kind: 'send'; text: string } | { kind: 'gif'; query: string } | null;

const NEEDS_TEXT = new Set(['me', 'clap', 'spoiler']);

export function runSlashCommand(trimmed: string): SlashOutcome {
  if (!trimmed.startsWith('/')) return null;
  const words = trimmed.split(' ');
  const name = (words[0] ?? '').slice(1).toLowerCase();
  const rest = words
    .slice(1)
    .filter((w) => w !== '')
    .join(' ');
  if (NEEDS_TEXT.has(name) && rest === '') return null;
  switch (name) {
    case 'me':
      return { kind: 'send', text: `*${rest}*` };
    case 'shrug':
      return { kind: 'send', text: SHRUG };
    case 'tableflip':
      return { kind: 'send', text: '(╯°□°）╯︵ ┻━┻' };
    case 'unflip':
      return { kind: 'send', text: '┬─┬ ノ( ゜-゜ノ)' };
    case 'lenny':
      return { kind: 'send', text: '( ͡° ͜ʖ ͡°)' };
    case 'clap':
      return { kind: 'send', text: `${rest.split(' ').join(' 👏 ')} 👏` };
    case 'spoiler':
      return { kind: 'send', text: `||${rest}||` };
    case 'giphy':
      return { kind: 'gif', query: rest };
    default:
      return null;
  }
}
