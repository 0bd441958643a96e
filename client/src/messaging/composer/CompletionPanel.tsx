import type { Channel } from '@/foundation/records';
import type { FoundUser } from './api';
import type { CommandEntry, CompletionKind, EmojiEntry } from './completion.pure';
import styles from './composer.module.css';

export interface CompletionLists {
  emoji: { query: string; entries: EmojiEntry[] } | null;
  command: { query: string; entries: CommandEntry[] } | null;
  mention: { query: string; entries: FoundUser[] } | null;
  channel: { query: string; entries: Channel[] } | null;
}

interface Props {
  lists: CompletionLists;
  active: CompletionKind | null;
  highlight: number;
  listId: string;
  onChoose(kind: CompletionKind, index: number): void;
}

export const optionId = (listId: string, kind: CompletionKind, index: number) => `${listId}-${kind}-${index}`;

function Section({ kind, header, labels, props }: { kind: CompletionKind; header: string; labels: React.ReactNode[]; props: Props }) {
  return (
    <div className={styles.completion}>
      <div className={styles.completionHeader} id={`${props.listId}-${kind}-h`}>
        {header}
      </div>
      <ul role="listbox" aria-labelledby={`${props.listId}-${kind}-h`}>
        {labels.map((label, index) => {
          const selected = props.active === kind && props.highlight === index;
          return (
            <li
              key={index}
              id={optionId(props.listId, kind, index)}
              role="option"
              aria-selected={selected}
              className={selected ? styles.optionActive : styles.option}
              // Keeps the focus in the text area while choosing with the pointer.
              onMouseDown={(e) => e.preventDefault()}
              onClick={() => props.onChoose(kind, index)}
            >
              {label}
            </li>
          );
        })}
      </ul>
    </div>
  );
}

/** The open completion lists, each with its own header, in the order they take the keys. */
export function CompletionPanel(props: Props) {
  const { emoji, command, mention, channel } = props.lists;
  return (
    <div className={styles.completions}>
      {emoji && emoji.entries.length > 0 && (
        <Section
          kind="emoji"
          header={`Emoji — :${emoji.query}`}
          props={props}
          labels={emoji.entries.map((e) =>
            e.kind === 'builtin' ? (
              <>
                <span className={styles.emojiChar}>{e.char}</span> :{e.name}:
              </>
            ) : (
              <>
                <img src={e.emoji.url} alt="" width={20} height={20} /> :{e.emoji.name}:
              </>
            ),
          )}
        />
      )}
      {command && command.entries.length > 0 && (
        <Section
          kind="command"
          header={command.query === '' ? 'Commandes' : `Commandes — /${command.query}`}
          props={props}
          labels={command.entries.map((c) =>
            c.kind === 'builtin' ? (
              <>
                <span className={styles.usage}>{c.usage}</span> <span className={styles.muted}>{c.description}</span>
              </>
            ) : (
              <>
                <span className={styles.usage}>/{c.command.name}</span> <span className={styles.badge}>{c.command.bot_name ? `BOT · ${c.command.bot_name}` : 'BOT'}</span>{' '}
                <span className={styles.muted}>{c.command.description}</span>
              </>
            ),
          )}
        />
      )}
      {mention && mention.entries.length > 0 && (
        <Section
          kind="mention"
          header={`Membres — @${mention.query}`}
          props={props}
          labels={mention.entries.map((u) => (
            <>
              {u.avatar ? <img src={u.avatar} alt="" width={20} height={20} className={styles.avatar} /> : <span className={styles.avatarBlank} aria-hidden />}
              {u.username}
              <span className={styles.muted}>#{u.discriminator}</span>
            </>
          ))}
        />
      )}
      {channel && channel.entries.length > 0 && (
        <Section kind="channel" header={`Canaux — #${channel.query}`} props={props} labels={channel.entries.map((c) => `#${c.name}`)} />
      )}
    </div>
  );
}
