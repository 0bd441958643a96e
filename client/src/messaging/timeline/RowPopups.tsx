// What a row's actions open over the list: the context menu (a bottom sheet on narrow screens),
// the emoji bars and palette, and who reacted. They stand outside the rows, which clip.
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { menuMove, usePressOutside } from '@/foundation/ui/ContextMenu';
import { useFocusTrap } from '@/foundation/ui/useFocusTrap';
import { useNarrow } from '@/foundation/ui/useNarrow';
import { actionLabel, type ActionId, type ActionState } from './actions.pure';
import type { Reactor } from './api';
import type { Point } from './MessageRow';
import { menuPlacement, popupPlacement, reactorsCountText } from './rowActions.pure';
import styles from './timeline.module.css';

const ITEMS = '[role="menuitem"]';

export interface MessageMenuProps {
  at: Point;
  quick: readonly string[];
  groups: ActionId[][];
  state: ActionState;
  onReact(emoji: string): void;
  onMore(): void;
  onRun(id: ActionId): void;
  onClose(): void;
}

export function MessageMenu(props: MessageMenuProps) {
  const narrow = useNarrow();
  const ref = useRef<HTMLDivElement>(null);
  usePressOutside(ref, props.onClose);
  useFocusTrap(ref, { onEscape: props.onClose, tab: 'close', initialFocus: () => ref.current?.querySelector<HTMLElement>(ITEMS) });
  const choose = (f: () => void) => () => {
    props.onClose();
    f();
  };
  const place = menuPlacement(props.at.x, props.at.y, { width: window.innerWidth, height: window.innerHeight });
  const menu = (
    <div
      ref={ref}
      role="menu"
      aria-label="Actions du message"
      tabIndex={-1}
      className={narrow ? styles.sheet : styles.menu}
      style={narrow ? undefined : { left: place.left, top: place.top, maxHeight: place.maxHeight }}
      onContextMenu={(e) => e.preventDefault()}
      onKeyDown={(e) => {
        const items = Array.from(ref.current?.querySelectorAll<HTMLElement>(ITEMS) ?? []);
        const next = menuMove(e.key, items.indexOf(document.activeElement as HTMLElement), items.length);
        if (next === null) return;
        e.preventDefault();
        items[next]!.focus();
      }}
    >
      <div className={styles.menuReactions} role="group" aria-label="Réactions rapides">
        {props.quick.map((emoji) => (
          <button key={emoji} type="button" role="menuitem" tabIndex={-1} aria-label={emoji} onClick={choose(() => props.onReact(emoji))}>
            {emoji}
          </button>
        ))}
      </div>
      <MenuEntry onSelect={choose(props.onMore)}>Choisir une autre réaction</MenuEntry>
      {props.groups.map((group) => (
        <div key={group.join()} role="group">
          <div role="separator" className={styles.menuRule} />
          {group.map((id) => (
            <MenuEntry key={id} danger={id === 'delete' || id === 'report'} onSelect={choose(() => props.onRun(id))}>
              {actionLabel(id, 'menu', props.state)}
            </MenuEntry>
          ))}
        </div>
      ))}
    </div>
  );
  if (!narrow) return menu;
  return (
    <>
      <div className={styles.sheetBackdrop} aria-hidden="true" />
      {menu}
    </>
  );
}

function MenuEntry({ onSelect, danger = false, children }: { onSelect(): void; danger?: boolean; children: ReactNode }) {
  return (
    <button type="button" role="menuitem" tabIndex={-1} className={danger ? styles.menuDanger : styles.menuItem} onClick={onSelect}>
      {children}
    </button>
  );
}

/** A row of emoji at a fixed place (the quick bar, the double-click bar, the palette). */
export function EmojiBar(props: { label: string; emojis: readonly string[]; left: number; top: number; grid?: boolean; onPick(emoji: string): void; onClose(): void }) {
  const ref = useRef<HTMLDivElement>(null);
  usePressOutside(ref, props.onClose);
  useFocusTrap(ref, { onEscape: props.onClose });
  return (
    <div
      ref={ref}
      role="group"
      aria-label={props.label}
      className={props.grid ? styles.palette : styles.quickBar}
      style={{ left: props.left, top: props.top }}
      data-picker
    >
      {props.emojis.map((emoji) => (
        <button key={emoji} type="button" aria-label={emoji} title={emoji} onClick={() => props.onPick(emoji)}>
          {emoji}
        </button>
      ))}
    </div>
  );
}

export interface ReactorsState {
  emoji: string;
  at: Point;
  users: Reactor[];
}

export function ReactorsPopup({ emoji, at, users, onClose }: ReactorsState & { onClose(): void }) {
  const ref = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ left: number; top: number } | null>(null);
  usePressOutside(ref, onClose);
  useLayoutEffect(() => {
    const box = ref.current?.getBoundingClientRect();
    if (!box) return;
    setPlace(popupPlacement(at.x, at.y, { width: box.width, height: box.height }, { width: window.innerWidth, height: window.innerHeight }));
  }, [at.x, at.y, users.length]);
  return (
    <div
      ref={ref}
      role="dialog"
      aria-label={`Réactions ${emoji}`}
      className={styles.reactors}
      style={{ left: place?.left ?? at.x, top: place?.top ?? at.y, visibility: place ? 'visible' : 'hidden' }}
    >
      <div className={styles.reactorsHead}>
        <span aria-hidden="true">{emoji}</span>
        <span>{reactorsCountText(users.length)}</span>
      </div>
      <ul>
        {users.map((u) => (
          <li key={u.user_id}>
            {u.avatar ? (
              <img className={styles.reactorAvatar} src={u.avatar} alt="" />
            ) : (
              <span className={styles.reactorAvatar} aria-hidden="true">
                {u.username.charAt(0).toUpperCase()}
              </span>
            )}
            {u.username}
          </li>
        ))}
      </ul>
    </div>
  );
}
