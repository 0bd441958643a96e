// Choosing, finding and titling the settings sections. Pure: the screen hands in what it reads.

export interface SectionInfo {
  id: string;
  label: string;
  /** The heading of the run of sections this one belongs to. */
  group: string;
  /** Extra words the search also looks in. */
  words: string;
}

const COMBINING_MARKS = /[\u0300-\u036f]/g;

/** Lower case without accents, so "securite" finds "Sécurité". */
export function foldForSearch(text: string): string {
  return text.toLowerCase().normalize('NFD').replace(COMBINING_MARKS, '');
}

export function matchSections<T extends SectionInfo>(sections: readonly T[], query: string): T[] {
  const wanted = foldForSearch(query.trim());
  if (wanted === '') return [...sections];
  return sections.filter((s) => foldForSearch(`${s.label} ${s.words}`).includes(wanted));
}

export function isSearching(query: string): boolean {
  return query.trim() !== '';
}

export function noMatchText(query: string): string {
  return `Aucun réglage pour «\u00a0${query.trim()}\u00a0»`;
}

/** The section named in the address when it exists, else the first of the list. */
export function resolveSection(param: string | null, sections: readonly SectionInfo[]): string {
  if (param !== null && sections.some((s) => s.id === param)) return param;
  return sections[0]?.id ?? '';
}

/** Where a group heading goes: before the first shown section of each group, never while searching. */
export function headingBefore(shown: readonly SectionInfo[], index: number, searching: boolean): string | null {
  if (searching) return null;
  const section = shown[index];
  if (!section) return null;
  const previous = index > 0 ? shown[index - 1] : undefined;
  return previous?.group === section.group ? null : section.group;
}

const PRODUCT = 'Lumenwick';
const UNREAD_PREFIX = /^\(\d+\)\s*/;

function unreadPrefix(title: string): string {
  const count = UNREAD_PREFIX.exec(title);
  return count ? `${count[0].trim()} ` : '';
}

/** The window title while the screen is open; an unread count in front stays. */
export function settingsTitle(current: string): string {
  return `${unreadPrefix(current)}Paramètres | ${PRODUCT}`;
}

/** The window title once the screen has closed. */
export function titleAfterSettings(current: string): string {
  return `${unreadPrefix(current)}${PRODUCT}`;
}
