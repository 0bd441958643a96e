import { describe, expect, it } from 'vitest';
import {
  addToFolder,
  badgeText,
  directUnreadTotal,
  folderFromDrop,
  folderOfOne,
  menuPosition,
  newFolderId,
  removeFromFolder,
  reorderAfterDrop,
  unfolderedServers,
  visibleFolders,
  type Folders,
} from './railModel.pure';

const s = (...ids: string[]) => ids.map((id) => ({ id, name: `S${id}` }));

describe('server order', () => {
  it('saved order first, newly joined servers after, folder members and stale ids left out', () => {
    const folders: Folders = { f: { name: 'x', color: '#5865F2', serverIds: ['4'] } };
    expect(unfolderedServers(s('1', '2', '3', '4', '5'), ['3', 'gone', '1'], folders).map((x) => x.id)).toEqual(['3', '1', '2', '5']);
  });

  it.each([
    [['a', 'b', 'c', 'd'], 'a', 0, ['a', 'b', 'c', 'd']],
    [['a', 'b', 'c', 'd'], 'a', 1, ['a', 'b', 'c', 'd']],
    [['a', 'b', 'c', 'd'], 'a', 2, ['b', 'a', 'c', 'd']],
    [['a', 'b', 'c', 'd'], 'a', 4, ['b', 'c', 'd', 'a']],
    [['a', 'b', 'c', 'd'], 'd', 0, ['d', 'a', 'b', 'c']],
    [['a', 'b', 'c', 'd'], 'c', 1, ['a', 'c', 'b', 'd']],
    [['a', 'b', 'c', 'd'], 'b', 99, ['a', 'c', 'd', 'b']],
    [['a', 'b'], 'z', 0, ['a', 'b']],
  ])('%j: drop %s at zone %i → %j', (displayed, dragged, k, expected) => {
    expect(reorderAfterDrop(displayed, dragged, k)).toEqual(expected);
  });
});

describe('folders', () => {
  const base: Folders = {
    f1: { name: 'Un', color: '#5865F2', serverIds: ['1', '2'] },
    f2: { name: 'Deux', color: '#57F287', serverIds: ['3'] },
  };

  it('dropping a server on another makes a new folder and empties the old ones', () => {
    const out = folderFromDrop(base, '2', '3', 'fn', '#ED4245')!;
    expect(out).toEqual({
      f1: { name: 'Un', color: '#5865F2', serverIds: ['1'] },
      fn: { name: 'Nouveau dossier', color: '#ED4245', serverIds: ['2', '3'] },
    });
  });

  it('dropping a server on itself creates nothing', () => {
    expect(folderFromDrop(base, '1', '1', 'fn', '#ED4245')).toBeNull();
  });

  it('the menu folder keeps the server in its other folder; adding twice changes nothing', () => {
    const out = folderOfOne(base, '1', 'fn', '#FF7A00');
    expect(out.f1!.serverIds).toEqual(['1', '2']);
    expect(out.fn!.serverIds).toEqual(['1']);
    expect(addToFolder(out, 'f2', '3')).toBe(out);
    expect(addToFolder(out, 'f2', '1').f2!.serverIds).toEqual(['3', '1']);
  });

  it('removing the last server deletes the folder; without a folder named, the first holding it', () => {
    expect(removeFromFolder(base, '3')).toEqual({ f1: base.f1 });
    const twice = addToFolder(base, 'f2', '1');
    expect(removeFromFolder(twice, '1')).toEqual({ f1: { ...base.f1!, serverIds: ['2'] }, f2: twice.f2 });
    expect(removeFromFolder(twice, '1', 'f2')).toEqual({ f1: base.f1, f2: base.f2 });
  });

  it('a folder whose servers all left is not drawn', () => {
    expect(visibleFolders(s('1', '2'), base).map((f) => f.id)).toEqual(['f1']);
  });

  it('folder ids carry the time and five base-36 characters', () => {
    expect(newFolderId(1700000000000, () => 0.999)).toBe('folder_1700000000000_zzzzz');
    expect(newFolderId(5, () => 0)).toBe('folder_5_00000');
  });
});

describe('badges and menu', () => {
  it.each([
    [{ c1: 3, c2: 4, d1: 2 }, { s1: 7 }, 2],
    [{ c1: 3 }, { s1: 3 }, 0],
    [{ c1: 3 }, { s1: 5 }, 0],
    [{}, {}, 0],
  ])('direct unread of %o minus %o is %i', (counts, serverCounts, expected) => {
    expect(directUnreadTotal(counts, serverCounts)).toBe(expected);
  });

  it.each([
    [5, '5'],
    [99, '99'],
    [100, '99+'],
  ])('badge %i → %s', (n, text) => expect(badgeText(n)).toBe(text));

  it('keeps the menu inside the window', () => {
    expect(menuPosition(1000, 700, 1024, 768)).toEqual({ left: 814, top: 488 });
    expect(menuPosition(2, 10, 1024, 768)).toEqual({ left: 8, top: 10 });
  });
});
