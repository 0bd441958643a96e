import { useId, useRef, useState } from 'react';
import { ArrowLeft, X } from 'lucide-react';
import { Field, Form, FormActions } from '@/foundation/ui/form';
import ui from '@/foundation/ui/ui.module.css';
import { TabButtons, tabPanelProps } from '@/foundation/ui/TabButtons';
import { useFocusTrap } from '@/foundation/ui/useFocusTrap';
import { RoleEditor } from '../permissions/RoleEditor';
import { useUpdateServer } from './mutations';
import styles from './ServerSettingsDialog.module.css';

type Tab = 'general' | 'roles';

// The side list: tabs without a group first, then each group under its heading.
const GROUPS: readonly { label: string | null; tabs: readonly (readonly [Tab, string])[] }[] = [
  { label: null, tabs: [['general', 'Général']] },
  { label: 'Communauté', tabs: [['roles', 'Rôles']] },
];

const tabLabel = (tab: Tab) => GROUPS.flatMap((g) => g.tabs).find(([key]) => key === tab)?.[1] ?? '';

export function ServerSettingsDialog({ serverId, name: serverName, description, onClose }: { serverId: string; name: string; description: string; onClose(): void }) {
  const box = useRef<HTMLDivElement>(null);
  const ids = useId();
  const [tab, setTab] = useState<Tab>('general');
  // On narrow screens the list and the chosen tab take turns.
  const [showContent, setShowContent] = useState(false);
  useFocusTrap(box, { onEscape: onClose });

  return (
    <div
      ref={box}
      role="dialog"
      aria-modal="true"
      aria-label="Paramètres du serveur"
      tabIndex={-1}
      className={`${styles.overlay} ${showContent ? styles.narrowContent : styles.narrowList}`}
    >
      <nav className={styles.nav} aria-label="Paramètres du serveur">
        <p className={styles.serverName} title={serverName}>
          {serverName}
        </p>
        {GROUPS.map((group) => (
          <div key={group.label ?? ''}>
            {group.label ? (
              <div className={styles.groupLabel} id={`${ids}-group-${group.label}`}>
                {group.label}
              </div>
            ) : null}
            <div
              className={styles.tablist}
              role="tablist"
              aria-orientation="vertical"
              aria-labelledby={group.label ? `${ids}-group-${group.label}` : undefined}
              aria-label={group.label ? undefined : serverName}
            >
              <TabButtons
                tabs={group.tabs}
                current={tab}
                idBase={ids}
                onSelect={(key) => {
                  setTab(key);
                  setShowContent(true);
                }}
                className={styles.tab}
                activeClassName={styles.tabActive}
              />
            </div>
          </div>
        ))}
      </nav>
      <div className={styles.content} {...tabPanelProps(ids, tab)}>
        <div className={styles.contentInner}>
          <button type="button" className={styles.back} onClick={() => setShowContent(false)}>
            <ArrowLeft size={16} aria-hidden="true" /> Retour
          </button>
          <h2>{tabLabel(tab)}</h2>
          {tab === 'general' ? <GeneralTab serverId={serverId} name={serverName} description={description} onClose={onClose} /> : null}
          {tab === 'roles' ? <RoleEditor serverId={serverId} /> : null}
        </div>
      </div>
      <button type="button" data-close className={styles.close} aria-label="Fermer" title="Fermer" onClick={onClose}>
        <X size={18} aria-hidden="true" />
      </button>
    </div>
  );
}

function GeneralTab({ serverId, name: initialName, description: initialDescription, onClose }: { serverId: string; name: string; description: string; onClose(): void }) {
  const update = useUpdateServer(serverId);
  const [name, setName] = useState(initialName);
  const [description, setDescription] = useState(initialDescription);

  function save() {
    if (!name.trim()) return;
    update.mutate({ name: name.trim(), description: description.trim() || null }, { onSuccess: onClose });
  }

  return (
    <Form onSubmit={save} className={styles.generalForm}>
      <Field label="Nom du serveur">
        <input className={ui.input} value={name} maxLength={100} onChange={(e) => setName(e.target.value)} />
      </Field>
      <Field label="Description">
        <textarea className={ui.textarea} value={description} maxLength={1024} onChange={(e) => setDescription(e.target.value)} />
      </Field>
      <FormActions onCancel={onClose} submitLabel="Enregistrer" pendingLabel="Enregistrement..." disabled={!name.trim()} pending={update.isPending} />
    </Form>
  );
}

export default ServerSettingsDialog;
