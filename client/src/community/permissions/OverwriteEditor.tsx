import { useId, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { Check, Plus, Shield, Slash, X } from 'lucide-react';
import type { PermissionName } from '@/protocol/generated';
import type { Overwrite, RoleRecord } from './api';
import { dotColour } from './colour.pure';
import { useAddOverwrite, useDeleteOverwrite, useSaveOverwrite } from './mutations';
import { overwriteState, withOverwriteState, type OverwriteState } from './permissionSet.pure';
import { overwritesQuery, rolesQuery } from './queries';
import styles from './permissions.module.css';

/** The flags a channel may override, in the order shown, with their short labels. */
export const CHANNEL_FLAGS: readonly (readonly [PermissionName, string])[] = [
  ['VIEW_CHANNEL', 'Voir le salon'],
  ['SEND_MESSAGES', 'Envoyer des messages'],
  ['READ_MESSAGE_HISTORY', "Lire l'historique"],
  ['MANAGE_MESSAGES', 'Gérer les messages'],
  ['ATTACH_FILES', 'Joindre des fichiers'],
  ['ADD_REACTIONS', 'Ajouter des réactions'],
  ['EMBED_LINKS', 'Intégrer des liens'],
  ['MENTION_EVERYONE', 'Mentionner @everyone'],
  ['USE_SLASH_COMMANDS', 'Slash commands'],
  ['SEND_TTS_MESSAGES', 'Messages TTS'],
  ['MANAGE_THREADS', 'Gérer les fils'],
  ['CREATE_PUBLIC_THREADS', 'Créer fils publics'],
  ['CONNECT_VOICE', 'Rejoindre la voix'],
  ['SPEAK', 'Parler'],
  ['STREAM', "Partager l'écran"],
  ['MUTE_MEMBERS_VOICE', 'Rendre muet'],
  ['DEAFEN_MEMBERS_VOICE', 'Rendre sourd'],
  ['MOVE_MEMBERS', 'Déplacer des membres'],
  ['PRIORITY_SPEAKER', 'Orateur prioritaire'],
];

const CHOICES: readonly { state: OverwriteState; label: string; className: string; icon: typeof Check }[] = [
  { state: 'allow', label: 'Autorisé', className: styles.allow ?? '', icon: Check },
  { state: 'deny', label: 'Refusé', className: styles.deny ?? '', icon: X },
  { state: 'inherit', label: 'Hérité', className: styles.inherit ?? '', icon: Slash },
];

/** A target's name: its role's, else the start of its id. */
function targetName(overwrite: Overwrite, roles: readonly RoleRecord[]): { name: string; role: RoleRecord | null } {
  const role = overwrite.target_type === 'role' ? (roles.find((r) => r.id === overwrite.target_id) ?? null) : null;
  return { name: role ? role.name : overwrite.target_id.slice(0, 8), role };
}

/** A channel's permission overwrites: the targets on the left, the chosen one's flags on the right. */
export function OverwriteEditor({ serverId, channelId }: { serverId: string; channelId: string }) {
  const roles = useQuery(rolesQuery(serverId));
  // Not retried here: a refusal (403) would only repeat, and the retry button is the user's.
  const overwrites = useQuery({ ...overwritesQuery(channelId), retry: false });
  const [editing, setEditing] = useState<Overwrite | null>(null);
  const [adding, setAdding] = useState(false);
  const add = useAddOverwrite(channelId, (added) => {
    setAdding(false);
    setEditing(added);
  });
  const save = useSaveOverwrite(channelId);
  const remove = useDeleteOverwrite(channelId, () => setEditing(null));

  const roleList = [...(roles.data ?? [])].sort((a, b) => b.position - a.position);
  const list = overwrites.data ?? [];
  // Adding a target that already has an overwrite would wipe it: only a loaded list says which do.
  const loaded = overwrites.isSuccess;
  const candidates = loaded ? roleList.filter((r) => !list.some((o) => o.target_id === r.id)) : [];

  return (
    <div className={styles.editorCompact}>
      <div className={styles.side}>
        <h3 className={styles.sideTitle}>Rôles / Membres</h3>
        {overwrites.isError ? (
          <div className={styles.error} role="alert">
            Impossible de charger les permissions de ce salon.
            <button type="button" className={styles.small} disabled={overwrites.isFetching} onClick={() => void overwrites.refetch()}>
              Réessayer
            </button>
          </div>
        ) : null}
        <ul className={styles.list} aria-label="Overrides">
          {list.map((o) => {
            const { name, role } = targetName(o, roleList);
            const active = editing?.target_id === o.target_id;
            return (
              <li key={o.target_id}>
                <button type="button" className={active ? styles.itemActive : styles.item} aria-pressed={active} onClick={() => setEditing({ ...o })}>
                  {role ? (
                    <span className={styles.dot} style={{ background: dotColour(role.color) }} aria-hidden="true" />
                  ) : (
                    <Shield className={styles.shield} size={14} aria-hidden="true" />
                  )}
                  <span className={styles.itemName}>{name}</span>
                </button>
              </li>
            );
          })}
        </ul>
        <button
          type="button"
          className={styles.item}
          aria-expanded={adding}
          disabled={!loaded || candidates.length === 0 || add.isPending}
          onClick={() => setAdding((a) => !a)}
        >
          <Plus size={14} aria-hidden="true" />
          <span className={styles.itemName}>Ajouter</span>
        </button>
        {adding && loaded ? (
          <ul className={styles.addMenu} aria-label="Ajouter un rôle">
            {candidates.map((r) => (
              <li key={r.id}>
                <button
                  type="button"
                  className={styles.item}
                  disabled={add.isPending}
                  onClick={() => add.mutate({ target_id: r.id, target_type: 'role', allow: 0n, deny: 0n })}
                >
                  <span className={styles.dot} style={{ background: dotColour(r.color) }} aria-hidden="true" />
                  <span className={styles.itemName}>{r.name}</span>
                </button>
              </li>
            ))}
          </ul>
        ) : null}
      </div>
      <div className={styles.main}>
        {editing ? (
          <TargetForm
            key={editing.target_id}
            overwrite={editing}
            name={targetName(editing, roleList).name}
            colour={targetName(editing, roleList).role?.color ?? null}
            saving={save.isPending}
            removing={remove.isPending}
            onChange={setEditing}
            onSave={() => save.mutate(editing)}
            onDelete={() => remove.mutate(editing.target_id)}
          />
        ) : (
          <p className={styles.empty}>Sélectionne un rôle pour modifier ses permissions dans ce canal</p>
        )}
      </div>
    </div>
  );
}

function TargetForm({
  overwrite,
  name,
  colour,
  saving,
  removing,
  onChange,
  onSave,
  onDelete,
}: {
  overwrite: Overwrite;
  name: string;
  colour: number | null;
  saving: boolean;
  removing: boolean;
  onChange(next: Overwrite): void;
  onSave(): void;
  onDelete(): void;
}) {
  const rowIds = useId();
  return (
    <>
      <div className={`${styles.head} ${styles.nowrap}`}>
        {colour === null ? (
          <Shield className={styles.shield} size={16} aria-hidden="true" />
        ) : (
          <span className={styles.headDot} style={{ background: dotColour(colour) }} aria-hidden="true" />
        )}
        <h3>{name}</h3>
        <span className={styles.grow} />
        <button type="button" className={styles.saveButton} disabled={saving} onClick={onSave}>
          Sauvegarder
        </button>
        <button type="button" className={styles.deleteButton} disabled={removing} onClick={onDelete}>
          Supprimer l&apos;override
        </button>
      </div>
      <div className={styles.legend} aria-hidden="true">
        <span>
          <i className={styles.swatchAllow}>
            <Check size={10} />
          </i>
          Autorisé
        </span>
        <span>
          <i className={styles.swatchDeny}>
            <X size={10} />
          </i>
          Refusé
        </span>
        <span>
          <i className={styles.swatchInherit}>
            <Slash size={10} />
          </i>
          Hérité
        </span>
      </div>
      <div className={styles.rows}>
        {CHANNEL_FLAGS.map(([key, label], i) => {
          const current = overwriteState(overwrite, key);
          const labelId = `${rowIds}-${i}`;
          return (
            <div key={key} className={styles.flagRow}>
              <span id={labelId}>{label}</span>
              <div className={styles.tri} role="radiogroup" aria-labelledby={labelId}>
                {CHOICES.map((c) => (
                  <label key={c.state} className={styles.choice} title={c.label}>
                    <input
                      type="radio"
                      name={`${rowIds}-${key}`}
                      aria-label={c.label}
                      checked={current === c.state}
                      onChange={() => onChange({ ...overwrite, ...withOverwriteState(overwrite, key, c.state) })}
                    />
                    <i className={c.className} aria-hidden="true">
                      <c.icon size={14} />
                    </i>
                  </label>
                ))}
              </div>
            </div>
          );
        })}
      </div>
    </>
  );
}

export default OverwriteEditor;
