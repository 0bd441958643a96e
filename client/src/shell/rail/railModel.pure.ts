// The rail's ordering and folder rules, on plain data. The component stores the results.

export interface ServerSummaryLike {
  id: string;
  name: string;
}

export interface Folder {
  name: string;
  color: string;
  serverIds: string[];
}

export type Folders = Record<string, Folder>;

export const FOLDER_COLORS = ['#5865F2', '#57F287', '#FEE75C', '#EB459E', '#ED4245', '#FF7A00', '#00B8D9'] as const;
export const NEW_FOLDER_NAME = 'Nouveau dossier';

export function newFolderId(now: number, random: () => number): string {
  let suffix = '';
  for (let i = 0; i < 5; i++) suffix += Math.floor(random() * 36).toString(36);
  return `folder_${now}_${suffix}`;
}

export function randomFolderColor(random: () => number): string {
  return FOLDER_COLORS[Math.min(FOLDER_COLORS.length - 1, Math.floor(random() * FOLDER_COLORS.length))]!;
}

/** Servers in no folder: the saved order first, then the others in the server list's order. */
export function unfolderedServers<T extends ServerSummaryLike>(servers: readonly T[], order: readonly string[], folders: Folders): T[] {
  const inFolder = new Set(Object.values(folders).flatMap((f) => f.serverIds));
  const free = servers.filter((s) => !inFolder.has(s.id));
  const byId = new Map(free.map((s) => [s.id, s]));
  const out: T[] = [];
  const placed = new Set<string>();
  for (const id of order) {
    const s = byId.get(id);
    if (s && !placed.has(id)) {
      out.push(s);
      placed.add(id);
    }
  }
  for (const s of free) if (!placed.has(s.id)) out.push(s);
  return out;
}

/** Folders to draw, in insertion order, each with its servers still in the list. */
export function visibleFolders<T extends ServerSummaryLike>(servers: readonly T[], folders: Folders): { id: string; folder: Folder; servers: T[] }[] {
  const byId = new Map(servers.map((s) => [s.id, s]));
  const out: { id: string; folder: Folder; servers: T[] }[] = [];
  for (const [id, folder] of Object.entries(folders)) {
    const members = folder.serverIds.map((sid) => byId.get(sid)).filter((s): s is T => s !== undefined);
    if (members.length) out.push({ id, folder, servers: members });
  }
  return out;
}

/**
 * Drop zone k of the displayed unfoldered list: the dragged server is taken out and put at k,
 * one less when it stood before k, never past the end. Returns the new order of ids.
 */
export function reorderAfterDrop(displayed: readonly string[], dragged: string, k: number): string[] {
  const from = displayed.indexOf(dragged);
  if (from < 0) return [...displayed];
  const rest = displayed.filter((id) => id !== dragged);
  let at = from < k ? k - 1 : k;
  at = Math.max(0, Math.min(at, rest.length));
  rest.splice(at, 0, dragged);
  return rest;
}

function withoutServers(folders: Folders, ids: readonly string[]): Folders {
  const out: Folders = {};
  for (const [id, f] of Object.entries(folders)) {
    const serverIds = f.serverIds.filter((s) => !ids.includes(s));
    if (serverIds.length) out[id] = { ...f, serverIds };
  }
  return out;
}

/** Server A dropped on server B: both leave every folder and form a new one. Null when A is B. */
export function folderFromDrop(folders: Folders, a: string, b: string, folderId: string, color: string): Folders | null {
  if (a === b) return null;
  return { ...withoutServers(folders, [a, b]), [folderId]: { name: NEW_FOLDER_NAME, color, serverIds: [a, b] } };
}

/** The menu's "Nouveau dossier": a folder of one, without leaving any other folder. */
export function folderOfOne(folders: Folders, serverId: string, folderId: string, color: string): Folders {
  return { ...folders, [folderId]: { name: NEW_FOLDER_NAME, color, serverIds: [serverId] } };
}

export function addToFolder(folders: Folders, folderId: string, serverId: string): Folders {
  const f = folders[folderId];
  if (!f || f.serverIds.includes(serverId)) return folders;
  return { ...folders, [folderId]: { ...f, serverIds: [...f.serverIds, serverId] } };
}

/** Removes the server from one folder (the first holding it when none is named); an emptied folder goes. */
export function removeFromFolder(folders: Folders, serverId: string, folderId?: string): Folders {
  const target = folderId ?? Object.keys(folders).find((id) => folders[id]!.serverIds.includes(serverId));
  if (!target || !folders[target]) return folders;
  const out: Folders = {};
  for (const [id, f] of Object.entries(folders)) {
    if (id !== target) {
      out[id] = f;
      continue;
    }
    const serverIds = f.serverIds.filter((s) => s !== serverId);
    if (serverIds.length) out[id] = { ...f, serverIds };
  }
  return out;
}

export function folderOf(folders: Folders, serverId: string): string | null {
  return Object.keys(folders).find((id) => folders[id]!.serverIds.includes(serverId)) ?? null;
}

/** Direct-conversation badge: all unread minus the servers' share, never below 0. */
export function directUnreadTotal(counts: Record<string, number>, serverCounts: Record<string, number>): number {
  const sum = (o: Record<string, number>) => Object.values(o).reduce((a, n) => a + (Number.isFinite(n) ? n : 0), 0);
  return Math.max(0, sum(counts) - sum(serverCounts));
}

export function badgeText(n: number): string {
  return n > 99 ? '99+' : String(n);
}

/** The context menu stays inside the window. */
export function menuPosition(x: number, y: number, width: number, height: number): { left: number; top: number } {
  return { left: Math.max(8, Math.min(x, width - 210)), top: Math.min(y, height - 280) };
}

export function serverInitial(name: string): string {
  return Array.from(name.trim())[0]?.toUpperCase() ?? '?';
}

/** A new folder's id and colour, from the clock and chance. */
export function freshFolder(): { id: string; color: string } {
  return { id: newFolderId(Date.now(), Math.random), color: randomFolderColor(Math.random) };
}
