import { Suspense, useId, useState, type Dispatch, type SetStateAction } from 'react';
import { OverwriteEditor } from '@/community';
import { isTextLike, isVoiceLike, type Channel } from '@/foundation/records';
import { CheckboxField, Field, Form, FormActions, RangeField, SelectField } from '@/foundation/ui/form';
import { Modal } from '@/foundation/ui/Modal';
import { TabButtons, tabPanelProps } from '@/foundation/ui/TabButtons';
import ui from '@/foundation/ui/ui.module.css';
import { kindLabel } from '../channelKinds';
import { useDeleteChannel, useForumTags, useUpdateChannel, type ForumTagsState } from '../mutations';
import { FORUM_SORTS, SETTINGS_SLOWMODES, userLimitLabel } from './choices';
import { ForumTags } from './ForumTags';
import styles from '../ChannelSidebar.module.css';

type Tab = 'general' | 'permissions' | 'advanced';

const TABS: readonly (readonly [Tab, string])[] = [
  ['general', 'Général'],
  ['permissions', 'Permissions'],
  ['advanced', 'Avancé'],
];

export function ChannelSettingsDialog({ serverId, channel, onClose }: { serverId: string; channel: Channel; onClose(): void }) {
  const [tab, setTab] = useState<Tab>('general');
  // Held here, so that what was typed survives a visit to another tab.
  const fields = useState<GeneralFields>(() => initialFields(channel));
  const tags = useForumTags(channel.id, channel.type === 'forum');
  const ids = useId();
  return (
    <Modal title={`#${channel.name}`} subtitle={kindLabel(channel.type)} onClose={onClose} wide>
      <div className={styles.tabs} role="tablist">
        <TabButtons<Tab> tabs={TABS} current={tab} idBase={ids} onSelect={setTab} className={styles.tab} activeClassName={styles.tabActive} />
      </div>
      <div {...tabPanelProps(ids, tab)}>
        {tab === 'general' ? <GeneralTab serverId={serverId} channel={channel} fields={fields} tags={tags} onClose={onClose} /> : null}
        {tab === 'permissions' ? (
          <Suspense fallback={null}>
            <OverwriteEditor serverId={serverId} channelId={channel.id} />
          </Suspense>
        ) : null}
        {tab === 'advanced' ? <AdvancedTab serverId={serverId} channel={channel} onClose={onClose} /> : null}
      </div>
    </Modal>
  );
}

/** The PATCH body: only the members that apply to the channel's kind. */
function settingsBody(channel: Channel, f: GeneralFields): Record<string, unknown> {
  const body: Record<string, unknown> = { is_nsfw: f.nsfw };
  if (f.name.trim()) body.name = f.name.trim();
  if (isTextLike(channel.type)) {
    body.topic = f.topic.trim() || null;
    body.slowmode_delay = f.slowmode;
  }
  if (isVoiceLike(channel.type)) {
    body.user_limit = f.limit === 0 ? null : f.limit;
    body.is_auto_create = f.autoCreate;
    body.auto_create_name = f.autoName.trim() || null;
    body.bitrate = f.bitrate;
    if (channel.voice_password_hash && f.removePassword) body.remove_voice_password = true;
    else if (f.password.trim()) body.voice_password = f.password.trim();
  }
  if (channel.type === 'forum') {
    body.default_sort = f.sort;
    body.require_tag = f.requireTag;
  }
  return body;
}

interface GeneralFields {
  name: string;
  topic: string;
  slowmode: number;
  sort: string;
  requireTag: boolean;
  limit: number;
  bitrate: number;
  removePassword: boolean;
  password: string;
  autoCreate: boolean;
  autoName: string;
  nsfw: boolean;
}

function initialFields(channel: Channel): GeneralFields {
  return {
    name: channel.name,
    topic: channel.topic ?? '',
    slowmode: channel.slowmode_delay,
    sort: channel.default_sort,
    requireTag: channel.require_tag,
    limit: channel.user_limit,
    bitrate: channel.bitrate,
    removePassword: false,
    password: '',
    autoCreate: channel.is_auto_create,
    autoName: channel.auto_create_name,
    nsfw: channel.is_nsfw,
  };
}

function GeneralTab({
  serverId,
  channel,
  fields: [f, setFields],
  tags,
  onClose,
}: {
  serverId: string;
  channel: Channel;
  fields: [GeneralFields, Dispatch<SetStateAction<GeneralFields>>];
  tags: ForumTagsState;
  onClose(): void;
}) {
  const update = useUpdateChannel(serverId, channel.id);
  const set =
    <K extends keyof GeneralFields>(key: K) =>
    (value: GeneralFields[K]) =>
      setFields((prev) => ({ ...prev, [key]: value }));
  const forum = channel.type === 'forum';
  const hasPassword = !!channel.voice_password_hash;

  return (
    <Form onSubmit={() => update.mutate(settingsBody(channel, f), { onSuccess: onClose })}>
      <Field label="Nom du canal">
        <input className={ui.input} value={f.name} maxLength={100} onChange={(e) => set('name')(e.target.value)} />
      </Field>
      {isTextLike(channel.type) ? (
        <>
          <Field label={`${forum ? 'Description du forum' : 'Sujet du canal'} (${f.topic.length}/1024)`}>
            <textarea
              className={ui.textarea}
              value={f.topic}
              maxLength={1024}
              placeholder={forum ? 'À quoi sert ce forum ?' : 'Décrivez ce canal...'}
              onChange={(e) => set('topic')(e.target.value)}
            />
          </Field>
          <SelectField label="Mode lent" value={f.slowmode} options={SETTINGS_SLOWMODES} onChange={set('slowmode')} />
        </>
      ) : null}
      {forum ? (
        <>
          <SelectField label="Tri par défaut" value={f.sort} options={FORUM_SORTS} onChange={set('sort')} />
          <CheckboxField checked={f.requireTag} onChange={set('requireTag')}>
            Exiger un tag <small>Les posts doivent avoir un tag pour être créés</small>
          </CheckboxField>
          <ForumTags tags={tags} />
        </>
      ) : null}
      {isVoiceLike(channel.type) ? <RangeField label={userLimitLabel(f.limit)} min={0} max={99} value={f.limit} onChange={set('limit')} /> : null}
      {channel.type === 'voice' || channel.type === 'video' ? (
        <RangeField label={`Débit audio — ${Math.round(f.bitrate / 1000)} kbps`} min={8000} max={384000} step={8000} value={f.bitrate} onChange={set('bitrate')} />
      ) : null}
      {channel.type === 'voice' ? (
        <>
          <div className={ui.field}>
            <span className={ui.label}>Mot de passe vocal</span>
            {hasPassword ? (
              <CheckboxField checked={f.removePassword} onChange={set('removePassword')}>
                Supprimer le mot de passe existant
              </CheckboxField>
            ) : null}
            {!hasPassword || !f.removePassword ? (
              <input
                className={ui.input}
                type="password"
                value={f.password}
                placeholder={hasPassword ? 'Nouveau (vide = inchangé)' : 'Définir un mot de passe...'}
                onChange={(e) => set('password')(e.target.value)}
              />
            ) : null}
          </div>
          <CheckboxField checked={f.autoCreate} onChange={set('autoCreate')}>
            Canal auto-create <small>Crée un vocal temporaire au join</small>
          </CheckboxField>
          {f.autoCreate ? <input className={ui.input} value={f.autoName} placeholder="{username}'s Channel" onChange={(e) => set('autoName')(e.target.value)} /> : null}
        </>
      ) : null}
      <CheckboxField checked={f.nsfw} onChange={set('nsfw')}>
        Canal NSFW <small>Contenu réservé aux adultes</small>
      </CheckboxField>
      <FormActions onCancel={onClose} submitLabel="Enregistrer" pendingLabel="Enregistrement..." pending={update.isPending} />
    </Form>
  );
}

function AdvancedTab({ serverId, channel, onClose }: { serverId: string; channel: Channel; onClose(): void }) {
  const remove = useDeleteChannel(serverId, { success: 'Canal supprimé', failure: { serverOr: 'Erreur' } });
  const [confirmDelete, setConfirmDelete] = useState(false);
  return (
    <div>
      <h3 className={ui.sectionTitle}>Informations</h3>
      <p className={styles.info}>
        {channel.id.slice(0, 18)}...
        <br />
        {kindLabel(channel.type)}
        <br />
        Position : {channel.position ?? 'N/A'}
      </p>
      {channel.type === 'announcement' ? (
        <p className={styles.info}>
          <strong>Canal d&apos;annonces</strong>
          <br />
          Les membres d&apos;autres serveurs peuvent s&apos;abonner à ce canal pour recevoir vos annonces directement dans leurs propres canaux.
        </p>
      ) : null}
      {channel.type === 'stage' ? (
        <p className={styles.info}>
          <strong>Canal Scène (Stage)</strong>
          <br />
          Fonctionne actuellement comme un canal vocal standard : tous les membres qui rejoignent peuvent parler librement.
        </p>
      ) : null}
      <h3 className={ui.sectionTitle}>Zone dangereuse</h3>
      {confirmDelete ? (
        <div className={styles.dangerBox}>
          <strong>Supprimer #{channel.name}</strong>
          <p>Cette action est irréversible. Tous les messages seront perdus.</p>
          <div className={ui.actions}>
            <button type="button" className={ui.secondary} onClick={() => setConfirmDelete(false)}>
              Annuler
            </button>
            <button type="button" className={ui.danger} onClick={() => remove.mutate(channel.id, { onSuccess: onClose })}>
              Supprimer
            </button>
          </div>
        </div>
      ) : (
        <button type="button" className={ui.danger} onClick={() => setConfirmDelete(true)}>
          Supprimer le canal #{channel.name}
        </button>
      )}
    </div>
  );
}
