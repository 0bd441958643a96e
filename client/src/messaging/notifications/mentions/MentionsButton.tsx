// The user panel's bell: how many recent mentions wait, and the popover that lists them.
import { useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useQuery } from '@tanstack/react-query';
import { Bell } from 'lucide-react';
import { countLabel } from '../unreadStore';
import { mentionsQuery } from '../queries';
import { mentionsLabel } from './mentions.pure';
import { MentionsPopover, type PopoverAnchor } from './MentionsPopover';
import styles from './mentions.module.css';

export function MentionsButton() {
  const mentions = useQuery(mentionsQuery());
  const entries = mentions.data ?? [];
  const bell = useRef<HTMLButtonElement>(null);
  const [at, setAt] = useState<PopoverAnchor | null>(null);
  const label = mentionsLabel(entries.length);
  const badge = countLabel(entries.length);

  const toggle = () => {
    if (at) return setAt(null);
    const box = bell.current?.getBoundingClientRect();
    setAt({ left: box?.left ?? 8, bottom: window.innerHeight - (box?.top ?? window.innerHeight - 60) + 8 });
  };

  return (
    <>
      <button ref={bell} type="button" className={styles.bell} title={label} aria-label={label} aria-haspopup="dialog" aria-expanded={!!at} onClick={toggle}>
        <Bell size={16} aria-hidden="true" />
        {badge ? (
          <span className={styles.badge} aria-hidden="true" data-testid="mentions-badge">
            {badge}
          </span>
        ) : null}
      </button>
      {/* Out of the panel's button row, whose button rules are not the popover's. */}
      {at ? createPortal(<MentionsPopover entries={entries} at={at} anchor={bell} onClose={() => setAt(null)} />, document.body) : null}
    </>
  );
}
