import { describe, expect, it } from 'vitest';
import {
  doubleClickBarPlacement,
  editRows,
  editToSend,
  isDoubleTap,
  menuPlacement,
  messageLink,
  popupPlacement,
  quickReactions,
  reactorsCountText,
  shareData,
  swipeOffset,
  swipeReplies,
  togglesOn,
} from './rowActions.pure';

const view = { width: 1000, height: 800 };

describe('quick reactions', () => {
  it.each([
    [[], ['👍', '❤️', '😂', '😮', '😢', '🎉', '🔥', '👀']],
    [
      ['🦊', '👍'],
      ['🦊', '👍', '❤️', '😂', '😮', '😢', '🎉', '🔥'],
    ],
    [
      ['1', '2', '3', '4', '5', '6', '7', '8', '9'],
      ['1', '2', '3', '4', '5', '6', '7', '8'],
    ],
  ])('recent %j first, then the defaults, without repeats, 8 at most', (recent, shown) => {
    expect(quickReactions(recent)).toEqual(shown);
  });

  it('toggles off only a reaction the user has', () => {
    const message = {
      reactions: [
        { emoji: '👍', count: 2, me: true },
        { emoji: '🔥', count: 1, me: false },
      ],
    };
    expect(togglesOn(message, '👍')).toBe(false);
    expect(togglesOn(message, '🔥')).toBe(true);
    expect(togglesOn(message, '🎉')).toBe(true);
  });
});

describe('placements', () => {
  it.each([
    [100, 100, { left: 100, top: 100, maxHeight: 440 }],
    [990, 790, { left: 780, top: 360, maxHeight: 440 }],
    [2, 3, { left: 8, top: 8, maxHeight: 440 }],
  ])('the menu at (%i, %i)', (x, y, place) => {
    expect(menuPlacement(x, y, view)).toEqual(place);
  });

  it('keeps a short window’s menu inside it', () => {
    expect(menuPlacement(100, 200, { width: 1000, height: 300 })).toEqual({ left: 100, top: 8, maxHeight: 284 });
  });

  it.each([
    [500, 400, { left: 420, top: 352 }],
    [20, 20, { left: 8, top: 8 }],
    [990, 400, { left: 800, top: 352 }],
  ])('the double-click bar for a pointer at (%i, %i)', (x, y, place) => {
    expect(doubleClickBarPlacement(x, y, view)).toEqual(place);
  });

  it('puts who reacted above the pointer, below it without room, inside the window', () => {
    const size = { width: 200, height: 100 };
    expect(popupPlacement(500, 400, size, view)).toEqual({ left: 400, top: 292 });
    expect(popupPlacement(500, 50, size, view)).toEqual({ left: 400, top: 58 });
    expect(popupPlacement(5, 400, size, view)).toEqual({ left: 8, top: 292 });
    expect(popupPlacement(995, 400, size, view).left).toBe(792);
  });

  it.each([
    [1, '1 réaction'],
    [2, '2 réactions'],
    [0, '0 réaction'],
  ])('%i reactor(s) read "%s"', (n, label) => {
    expect(reactorsCountText(n)).toBe(label);
  });
});

describe('touch gestures', () => {
  it.each([
    [10, 0, null],
    [20, 0, 9],
    [40, 59, 18],
    [40, 60, null],
    [200, 10, 56],
    [-50, 0, null],
  ])('a finger moved by (%i, %i) makes the row follow %s px', (dx, dy, offset) => {
    expect(swipeOffset(dx, dy)).toBe(offset);
  });

  it.each([
    [61, 0, true],
    [60, 0, false],
    [100, 79, true],
    [100, -80, false],
  ])('lifting after (%i, %i) replies: %s', (dx, dy, replies) => {
    expect(swipeReplies(dx, dy)).toBe(replies);
  });

  it('knows a double tap: same message, under 300 ms, under 10 px', () => {
    const first = { messageId: 'm', at: 1000 };
    expect(isDoubleTap(first, { messageId: 'm', at: 1299 }, 9)).toBe(true);
    expect(isDoubleTap(first, { messageId: 'm', at: 1300 }, 0)).toBe(false);
    expect(isDoubleTap(first, { messageId: 'n', at: 1100 }, 0)).toBe(false);
    expect(isDoubleTap(first, { messageId: 'm', at: 1100 }, 10)).toBe(false);
    expect(isDoubleTap(null, { messageId: 'm', at: 1100 }, 0)).toBe(false);
  });
});

describe('editing', () => {
  it.each([
    ['', 2],
    ['a\nb', 3],
    ['1\n2\n3\n4\n5\n6\n7', 6],
  ])('the box for %j has %i rows', (text, rows) => {
    expect(editRows(text)).toBe(rows);
  });

  it.each([
    ['  nouveau  ', 'ancien', 'nouveau'],
    ['ancien', 'ancien', null],
    [' ancien \n', 'ancien', null],
    ['   ', 'ancien', null],
    ['texte', null, 'texte'],
  ])('%j over %j sends %j', (draft, stored, sent) => {
    expect(editToSend(draft, stored)).toBe(sent);
  });
});

describe('links and sharing', () => {
  it('links to the message in its channel, or in its conversation', () => {
    expect(messageLink('https://chat.example', 's1', 'c1', 'm1')).toBe('https://chat.example/servers/s1/channels/c1?highlight=m1');
    expect(messageLink('https://chat.example', '', 'd1', 'm1')).toBe('https://chat.example/dms/d1?highlight=m1');
  });

  it('shares the plain text cut to 200 characters', () => {
    const data = shareData({ content: `**gras** ${'é'.repeat(300)}` }, 'L');
    expect(data.title).toBe('Message Lumenwick');
    expect(data.url).toBe('L');
    expect(data.text.startsWith('gras éé')).toBe(true);
    expect([...data.text]).toHaveLength(200);
    expect(shareData({ content: null }, 'L').text).toBe('');
  });
});
