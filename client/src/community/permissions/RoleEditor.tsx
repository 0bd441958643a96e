import { useId, useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { ChevronDown, ChevronRight, Plus, Trash2 } from 'lucide-react';
import { confirmDialog } from '@/foundation/ui/confirmDialog';
import { Field } from '@/foundation/ui/form';
import { TabButtons, tabPanelProps } from '@/foundation/ui/TabButtons';
import ui from '@/foundation/ui/ui.module.css';
import { PERMISSION_GROUPS, PERMISSION_LIST, type PermissionGroup } from '@/protocol/generated';
import type { RoleRecord } from './api';
import { colourHex, dotColour, GROUP_COLOURS, parseColour } from './colour.pure';
import { useCreateRole, useDeleteRole, useUpdateRole } from './mutations';
import { flagCount, groupSet, has, PERMISSION_COUNT, toggled, type PermissionSet } from './permissionSet.pure';
import { roleMembersQuery, rolesQuery } from './queries';
import { Switch } from './Switch';
import styles from './permissions.module.css';

/** The roles of a server: the list on the left, the chosen role's editor on the right. */
export function RoleEditor({ serverId }: { serverId: string }) {
  const roles = useQuery(rolesQuery(serverId));
  // The nonce makes choosing a role again copy its saved state afresh.
  const [selection, setSelection] = useState<{ id: string; nonce: number } | null>(null);
  const choose = (id: string) => setSelection((prev) => ({ id, nonce: (prev?.nonce ?? 0) + 1 }));
  const [newName, setNewName] = useState('');
  const create = useCreateRole(serverId, (role) => {
    setNewName('');
    choose(role.id);
  });
  const sorted = [...(roles.data ?? [])].sort((a, b) => b.position - a.position);
  const selected = selection ? sorted.find((r) => r.id === selection.id) : undefined;

  const submitNew = () => {
    const name = newName.trim();
    if (name && !create.isPending) create.mutate(name);
  };

  return (
    <div className={styles.editor}>
      <div className={styles.side}>
        <form
          className={styles.newRole}
          onSubmit={(e) => {
            e.preventDefault();
            submitNew();
          }}
        >
          <input className={ui.input} aria-label="Nouveau rôle" placeholder="Nouveau rôle" maxLength={100} value={newName} onChange={(e) => setNewName(e.target.value)} />
          <button type="submit" className={styles.iconButton} aria-label="Créer le rôle" title="Créer le rôle" disabled={!newName.trim() || create.isPending}>
            <Plus size={16} aria-hidden="true" />
          </button>
        </form>
        <ul className={styles.list} aria-label="Rôles">
          {sorted.map((role) => (
            <li key={role.id}>
              <button
                type="button"
                className={role.id === selected?.id ? styles.itemActive : styles.item}
                aria-pressed={role.id === selected?.id}
                onClick={() => choose(role.id)}
              >
                <span className={styles.dot} style={{ background: dotColour(role.color) }} aria-hidden="true" />
                <span className={styles.itemName}>{role.name}</span>
                {role.hoisted ? (
                  <span className={styles.mark} title="Affiché séparément">
                    H
                  </span>
                ) : null}
                {role.mentionable ? (
                  <span className={styles.mark} title="Mentionnable">
                    @
                  </span>
                ) : null}
              </button>
            </li>
          ))}
        </ul>
      </div>
      <div className={styles.main}>
        {selected && selection ? (
          <RoleForm key={`${selected.id}:${selection.nonce}`} serverId={serverId} role={selected} onDeleted={() => setSelection(null)} />
        ) : (
          <p className={styles.empty}>
            <strong>Sélectionne un rôle pour le modifier</strong>
            ou crée-en un nouveau à gauche
          </p>
        )}
      </div>
    </div>
  );
}

type RoleTab = 'info' | 'permissions' | 'members';

const ROLE_TABS: readonly (readonly [RoleTab, string])[] = [
  ['info', 'Informations'],
  ['permissions', 'Permissions'],
  ['members', 'Membres'],
];

interface RoleDraft {
  name: string;
  colour: string;
  permissions: PermissionSet;
  hoisted: boolean;
  mentionable: boolean;
}

function RoleForm({ serverId, role, onDeleted }: { serverId: string; role: RoleRecord; onDeleted(): void }) {
  const [draft, setDraft] = useState<RoleDraft>(() => ({
    name: role.name,
    colour: colourHex(role.color),
    permissions: role.permissions,
    hoisted: role.hoisted,
    mentionable: role.mentionable,
  }));
  const [tab, setTab] = useState<RoleTab>('info');
  const update = useUpdateRole(serverId);
  const remove = useDeleteRole(serverId, onDeleted);
  const ids = useId();
  const set = <K extends keyof RoleDraft>(key: K, value: RoleDraft[K]) => setDraft((d) => ({ ...d, [key]: value }));
  const colour = parseColour(draft.colour) ?? 0;
  const admin = has(draft.permissions, 'ADMINISTRATOR');

  const save = () =>
    update.mutate({
      roleId: role.id,
      fields: {
        // The everyone role keeps its name: the server refuses to rename it.
        ...(role.is_everyone ? {} : { name: draft.name.trim() }),
        color: colour,
        permissions: draft.permissions,
        hoisted: draft.hoisted,
        mentionable: draft.mentionable,
      },
    });

  const askDelete = async () => {
    const ok = await confirmDialog({
      title: `Supprimer « ${role.name} »`,
      message: 'Ce rôle sera retiré de tous les membres. Cette action est irréversible.',
      confirmLabel: 'Supprimer',
      cancelLabel: 'Annuler',
      danger: true,
    });
    if (ok) remove.mutate(role.id);
  };

  return (
    <>
      <div className={styles.head}>
        <span className={styles.headDot} style={{ background: dotColour(colour) }} aria-hidden="true" />
        <h3>{draft.name}</h3>
        {admin ? <span className={styles.badge}>ADMIN</span> : null}
        <span className={styles.counter}>
          {flagCount(draft.permissions)}/{PERMISSION_COUNT} permissions
        </span>
        <span className={styles.grow} />
        <button type="button" className={styles.saveButton} disabled={update.isPending || (!role.is_everyone && !draft.name.trim())} onClick={save}>
          {update.isPending ? 'Sauvegarde...' : 'Sauvegarder'}
        </button>
        {role.is_everyone ? null : (
          <button
            type="button"
            className={styles.deleteButton}
            aria-label="Supprimer le rôle"
            title="Supprimer le rôle"
            disabled={remove.isPending}
            onClick={() => void askDelete()}
          >
            <Trash2 size={16} aria-hidden="true" />
          </button>
        )}
      </div>
      <div className={styles.tabs} role="tablist" aria-label="Rôle">
        <TabButtons<RoleTab> tabs={ROLE_TABS} current={tab} idBase={ids} onSelect={setTab} className={styles.tab} activeClassName={styles.tabActive} />
      </div>
      <div {...tabPanelProps(ids, tab)} className={styles.panel}>
        {tab === 'info' ? <InfoTab draft={draft} readOnlyName={role.is_everyone} set={set} /> : null}
        {tab === 'permissions' ? <PermissionsTab permissions={draft.permissions} onChange={(p) => set('permissions', p)} /> : null}
        {tab === 'members' ? <MembersTab serverId={serverId} role={role} /> : null}
      </div>
    </>
  );
}

function InfoTab({ draft, readOnlyName, set }: { draft: RoleDraft; readOnlyName: boolean; set<K extends keyof RoleDraft>(key: K, value: RoleDraft[K]): void }) {
  const colourId = useId();
  const parsed = parseColour(draft.colour);
  return (
    <>
      <Field label="Nom du rôle">
        <input className={ui.input} value={draft.name} maxLength={100} readOnly={readOnlyName} onChange={(e) => set('name', e.target.value)} />
      </Field>
      <div className={ui.field} role="group" aria-labelledby={colourId}>
        <span className={ui.label} id={colourId}>
          Couleur
        </span>
        <div className={styles.colourRow}>
          <input type="color" aria-label="Couleur" value={parsed === null ? '#000000' : colourHex(parsed)} onChange={(e) => set('colour', e.target.value)} />
          <input
            type="text"
            className={ui.input}
            aria-label="Couleur hexadécimale"
            placeholder="#7289da"
            maxLength={7}
            value={draft.colour}
            onChange={(e) => set('colour', e.target.value)}
          />
        </div>
      </div>
      <Switch
        label="Afficher séparément dans la liste"
        description="Les membres avec ce rôle apparaissent dans leur propre groupe (hoist)"
        checked={draft.hoisted}
        onChange={(v) => set('hoisted', v)}
      />
      <Switch
        label="Permettre @mention du rôle"
        description="Tout le monde peut mentionner ce rôle pour notifier ses membres"
        checked={draft.mentionable}
        onChange={(v) => set('mentionable', v)}
      />
      <div className={`${ui.field} ${styles.previewField}`}>
        <span className={ui.label}>Aperçu</span>
        <div className={styles.preview}>
          <strong style={{ color: parsed ? colourHex(parsed) : '#dcddde' }}>{draft.name}</strong>
          <span>Exemple de message</span>
        </div>
      </div>
    </>
  );
}

function PermissionsTab({ permissions, onChange }: { permissions: PermissionSet; onChange(set: PermissionSet): void }) {
  const admin = has(permissions, 'ADMINISTRATOR');
  return (
    <>
      {admin ? (
        <div className={styles.adminNotice} role="note">
          <strong>Permission Administrateur active</strong>
          <span>Ce rôle a toutes les permissions automatiquement</span>
        </div>
      ) : null}
      {PERMISSION_GROUPS.map((group) => (
        <GroupBox key={group.key} group={group} permissions={permissions} disabled={admin && group.key !== 'admin'} onChange={onChange} />
      ))}
    </>
  );
}

function GroupBox({
  group,
  permissions,
  disabled,
  onChange,
}: {
  group: PermissionGroup;
  permissions: PermissionSet;
  disabled: boolean;
  onChange(set: PermissionSet): void;
}) {
  const [open, setOpen] = useState(true);
  const headId = useId();
  const bodyId = useId();
  const flags = PERMISSION_LIST.filter((p) => p.group === group.key);
  const mask = groupSet(group.key);
  const set = flags.filter((p) => (permissions & p.value) !== 0n).length;
  return (
    <section className={styles.group} style={{ ['--group' as string]: GROUP_COLOURS[group.colour] }} aria-labelledby={headId}>
      <div className={styles.groupHead}>
        <button type="button" id={headId} className={styles.groupToggle} aria-expanded={open} aria-controls={bodyId} onClick={() => setOpen((o) => !o)}>
          {open ? <ChevronDown size={14} aria-hidden="true" /> : <ChevronRight size={14} aria-hidden="true" />}
          <i className={styles.groupMark} aria-hidden="true" />
          {group.label}{' '}
          <span>
            ({set}/{flags.length})
          </span>
        </button>
        {disabled ? null : (
          <>
            <button type="button" className={styles.small} onClick={() => onChange(permissions | mask)}>
              Tout
            </button>
            <button type="button" className={styles.small} onClick={() => onChange(permissions & ~mask)}>
              Aucun
            </button>
          </>
        )}
      </div>
      {open ? (
        <div id={bodyId} className={styles.groupBody}>
          {flags.map((p) => {
            const really = (permissions & p.value) !== 0n;
            return (
              <Switch
                key={p.name}
                label={p.label}
                description={p.description}
                checked={disabled || really}
                disabled={disabled}
                dimmed={disabled && !really}
                onChange={() => onChange(toggled(permissions, p.name))}
              />
            );
          })}
        </div>
      ) : null}
    </section>
  );
}

function MembersTab({ serverId, role }: { serverId: string; role: RoleRecord }) {
  const members = useQuery(roleMembersQuery(serverId, role.id));
  if (members.isPending) return null;
  // A failed read shows as an empty list.
  const list = members.data ?? [];
  return (
    <>
      <h4 className={ui.sectionTitle}>
        Membres avec le rôle {role.name} · {list.length}
      </h4>
      {list.length === 0 ? (
        <p className={styles.muted}>Aucun membre avec ce rôle.</p>
      ) : (
        <ul className={styles.members}>
          {list.map((m) => (
            <li key={m.id} className={styles.member}>
              <span className={styles.avatar} aria-hidden="true">
                {m.avatar ? <img src={m.avatar} alt="" /> : Array.from(m.username)[0]?.toUpperCase()}
              </span>
              <span className={styles.memberText}>
                {m.nick || m.username}
                <small>
                  {m.username}#{m.discriminator}
                </small>
              </span>
            </li>
          ))}
        </ul>
      )}
    </>
  );
}

export default RoleEditor;
