import { useEffect, useState } from 'react';
import { useQueryClient } from '@tanstack/react-query';
import { toast } from 'sonner';
import { ApiClient } from '../../foundation/api';
import { IS_DESKTOP } from '../../foundation/desktop';
import { SERVER_URL } from '../../foundation/serviceOrigin';
import { qk } from '../../foundation/events/queryKeys';
import { DEFAULT_VOICE_BITRATE, isTextLike, isVoiceLike, type Category, type Channel, type ChannelType } from '../../foundation/records';
import { Modal } from '../ui/Modal';
import ui from '../ui/ui.module.css';
import { toastFailure, useCategories } from '../queries';
import styles from './ChannelSidebar.module.css';

const TYPES: { type: ChannelType; label: string; hint: string }[] = [
  { type: 'text', label: 'Texte', hint: 'Messages, images, GIFs, embeds...' },
  { type: 'announcement', label: 'Annonces', hint: 'Partagez des nouvelles importantes.' },
  { type: 'forum', label: 'Forum', hint: 'Posts organisés avec tags et réponses.' },
  { type: 'voice', label: 'Vocal', hint: 'Chat vocal avec des membres.' },
  { type: 'video', label: 'Vidéo', hint: "Appels vidéo et partage d'écran." },
  { type: 'stage', label: 'Scène', hint: 'Vocal pour événements (fonctionne comme un vocal standard).' },
];

const CREATE_SLOWMODES: [number, string][] = [
  [0, 'Désactivé'],
  [5, '5 secondes'],
  [10, '10 secondes'],
  [30, '30 secondes'],
  [60, '1 minute'],
  [300, '5 minutes'],
  [3600, '1 heure'],
];

const SETTINGS_SLOWMODES: [number, string][] = [
  [0, 'Désactivé'],
  [5, '5 secondes'],
  [10, '10 secondes'],
  [15, '15 secondes'],
  [30, '30 secondes'],
  [60, '1 minute'],
  [120, '2 minutes'],
  [300, '5 minutes'],
  [600, '10 minutes'],
  [3600, '1 heure'],
];

const SORTS: [string, string][] = [
  ['latest_activity', 'Dernière activité'],
  ['creation_date', 'Date de création'],
  ['most_replies', 'Nombre de réponses'],
  ['most_reactions', 'Nombre de réactions'],
];

const TYPE_LABEL: Record<string, string> = Object.fromEntries(TYPES.map((t) => [t.type, t.label]));

export function CreateChannelDialog({
  serverId,
  categoryId,
  onClose,
}: {
  serverId: string;
  categoryId: string | null;
  onClose(): void;
}) {
  const categories = useCategories(serverId);
  const queryClient = useQueryClient();
  const [type, setType] = useState<ChannelType>('text');
  const [name, setName] = useState('');
  const [topic, setTopic] = useState('');
  const [category, setCategory] = useState<string>(categoryId ?? '');
  const [advanced, setAdvanced] = useState(false);
  const [nsfw, setNsfw] = useState(false);
  const [slowmode, setSlowmode] = useState(0);
  const [limit, setLimit] = useState(0);
  const [busy, setBusy] = useState(false);
  const chosen = (categories.data ?? []).find((c: Category) => c.id === category);

  async function submit() {
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    const body: Record<string, unknown> = { name: trimmed, type };
    if (isTextLike(type) && topic.trim()) body.topic = topic.trim();
    if (category) body.category_id = category;
    if (nsfw) body.is_nsfw = true;
    if (isTextLike(type) && slowmode > 0) body.slowmode_delay = slowmode;
    if (isVoiceLike(type) && limit > 0) body.user_limit = limit;
    setBusy(true);
    try {
      await ApiClient.post(`/servers/${serverId}/channels`, body);
      await queryClient.invalidateQueries({ queryKey: qk.server(serverId) });
      toast.success(`Canal #${trimmed} créé !`);
      onClose();
    } catch (err) {
      toastFailure(err);
    } finally {
      setBusy(false);
    }
  }

  return (
    <Modal title="Créer un canal" subtitle={chosen ? `Dans : ${chosen.name}` : undefined} onClose={onClose}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <div className={ui.field} role="radiogroup" aria-label="Type de canal">
          <span className={ui.label}>Type de canal</span>
          {TYPES.map((t) => (
            <button
              key={t.type}
              type="button"
              role="radio"
              aria-checked={type === t.type}
              className={type === t.type ? `${ui.choice} ${ui.choiceActive}` : ui.choice}
              onClick={() => setType(t.type)}
            >
              <span>
                <strong>{t.label}</strong>
                <small>{t.hint}</small>
              </span>
            </button>
          ))}
        </div>
        <label className={ui.field}>
          <span className={ui.label}>Nom du canal</span>
          <input className={ui.input} value={name} maxLength={100} placeholder="Nouveau canal 🎮" onChange={(e) => setName(e.target.value)} />
        </label>
        {isTextLike(type) ? (
          <label className={ui.field}>
            <span className={ui.label}>{type === 'forum' ? 'Description du forum' : 'Description (optionnel)'}</span>
            <textarea
              className={ui.textarea}
              value={topic}
              maxLength={1024}
              placeholder={type === 'forum' ? 'À quoi sert ce forum ?' : 'Description du canal...'}
              onChange={(e) => setTopic(e.target.value)}
            />
          </label>
        ) : null}
        <label className={ui.field}>
          <span className={ui.label}>Catégorie</span>
          <select className={ui.select} value={category} onChange={(e) => setCategory(e.target.value)}>
            <option value="">Aucune catégorie</option>
            {(categories.data ?? []).map((c) => (
              <option key={c.id} value={c.id}>
                {c.name}
              </option>
            ))}
          </select>
        </label>
        <button type="button" className={ui.secondary} aria-expanded={advanced} onClick={() => setAdvanced((v) => !v)}>
          Options avancées
        </button>
        {advanced ? (
          <div>
            <label className={ui.checkbox}>
              <input type="checkbox" checked={nsfw} onChange={(e) => setNsfw(e.target.checked)} />
              Canal NSFW <small>Contenu adulte</small>
            </label>
            {isTextLike(type) ? (
              <label className={ui.field}>
                <span className={ui.label}>Mode lent</span>
                <select className={ui.select} value={slowmode} onChange={(e) => setSlowmode(Number(e.target.value))}>
                  {CREATE_SLOWMODES.map(([v, l]) => (
                    <option key={v} value={v}>
                      {l}
                    </option>
                  ))}
                </select>
              </label>
            ) : null}
            {isVoiceLike(type) ? (
              <label className={ui.field}>
                <span className={ui.label}>Limite d&apos;utilisateurs — {limit === 0 ? 'Illimité' : limit}</span>
                <input type="range" min={0} max={99} value={limit} onChange={(e) => setLimit(Number(e.target.value))} />
              </label>
            ) : null}
          </div>
        ) : null}
        <div className={ui.actions}>
          <button type="button" className={ui.secondary} onClick={onClose}>
            Annuler
          </button>
          <button type="submit" className={ui.primary} disabled={!name.trim() || busy}>
            Créer
          </button>
        </div>
      </form>
    </Modal>
  );
}

export function ChannelSettingsDialog({ serverId, channel, onClose }: { serverId: string; channel: Channel; onClose(): void }) {
  const queryClient = useQueryClient();
  const [tab, setTab] = useState<'general' | 'permissions' | 'advanced'>('general');
  const [name, setName] = useState(channel.name);
  const [topic, setTopic] = useState(channel.topic ?? '');
  const [slowmode, setSlowmode] = useState(channel.slowmode_delay ?? 0);
  const [sort, setSort] = useState(channel.default_sort ?? 'latest_activity');
  const [requireTag, setRequireTag] = useState(!!channel.require_tag);
  const [chips, setChips] = useState<string[]>([]);
  const [newTag, setNewTag] = useState('');
  const [limit, setLimit] = useState(channel.user_limit ?? 0);
  const [bitrate, setBitrate] = useState(channel.bitrate ?? DEFAULT_VOICE_BITRATE);
  const [removePassword, setRemovePassword] = useState(false);
  const [password, setPassword] = useState('');
  const [autoCreate, setAutoCreate] = useState(!!channel.is_auto_create);
  const [autoName, setAutoName] = useState(channel.auto_create_name ?? '');
  const [nsfw, setNsfw] = useState(!!channel.is_nsfw);
  const [saving, setSaving] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const textLike = isTextLike(channel.type);
  const voiceLike = isVoiceLike(channel.type);
  const forum = channel.type === 'forum';
  const hasPassword = !!channel.voice_password_hash;

  // The forum's tags as the server holds them; a failed read leaves the list as it is.
  useEffect(() => {
    if (!forum) return;
    let live = true;
    ApiClient.get<unknown>(`/channels/${channel.id}/tags`)
      .then(({ data }) => {
        if (live && Array.isArray(data)) setChips(data.filter((t): t is string => typeof t === 'string'));
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [forum, channel.id]);

  async function save() {
    const body: Record<string, unknown> = { is_nsfw: nsfw };
    if (name.trim()) body.name = name.trim();
    if (textLike) {
      body.topic = topic.trim() || null;
      body.slowmode_delay = slowmode;
    }
    if (voiceLike) {
      body.user_limit = limit === 0 ? null : limit;
      body.is_auto_create = autoCreate;
      body.auto_create_name = autoName.trim() || null;
      body.bitrate = bitrate;
      if (hasPassword && removePassword) body.remove_voice_password = true;
      else if (password.trim()) body.voice_password = password.trim();
    }
    if (forum) {
      body.default_sort = sort;
      body.require_tag = requireTag;
    }
    setSaving(true);
    try {
      await ApiClient.patch(`/servers/${serverId}/channels/${channel.id}`, body);
      await queryClient.invalidateQueries({ queryKey: qk.server(serverId) });
      toast.success('Canal mis à jour');
      onClose();
    } catch (err) {
      toastFailure(err);
    } finally {
      setSaving(false);
    }
  }

  // The chip changes at once; a refusal puts it back and says why.
  function addTag() {
    const t = newTag.trim();
    if (!t || chips.includes(t)) return;
    setChips((c) => [...c, t]);
    setNewTag('');
    ApiClient.post(`/channels/${channel.id}/tags`, { name: t }).catch((err) => {
      setChips((c) => c.filter((x) => x !== t));
      toastFailure(err);
    });
  }

  function removeTag(t: string) {
    const at = chips.indexOf(t);
    setChips((c) => c.filter((x) => x !== t));
    ApiClient.delete(`/channels/${channel.id}/tags/${encodeURIComponent(t)}`).catch((err) => {
      setChips((c) => (c.includes(t) ? c : [...c.slice(0, at), t, ...c.slice(at)]));
      toastFailure(err);
    });
  }

  async function remove() {
    try {
      await ApiClient.delete(`/servers/${serverId}/channels/${channel.id}`);
      await queryClient.invalidateQueries({ queryKey: qk.server(serverId) });
      toast.success('Canal supprimé');
      onClose();
    } catch (err) {
      toastFailure(err);
    }
  }

  return (
    <Modal title={`#${channel.name}`} subtitle={TYPE_LABEL[channel.type] ?? channel.type} onClose={onClose} wide>
      <div className={styles.tabs} role="tablist">
        {(
          [
            ['general', 'Général'],
            ['permissions', 'Permissions'],
            ['advanced', 'Avancé'],
          ] as const
        ).map(([key, label]) => (
          <button key={key} type="button" role="tab" aria-selected={tab === key} className={tab === key ? styles.tabActive : styles.tab} onClick={() => setTab(key)}>
            {label}
          </button>
        ))}
      </div>
      {tab === 'general' ? (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void save();
          }}
        >
          <label className={ui.field}>
            <span className={ui.label}>Nom du canal</span>
            <input className={ui.input} value={name} maxLength={100} onChange={(e) => setName(e.target.value)} />
          </label>
          {textLike ? (
            <>
              <label className={ui.field}>
                <span className={ui.label}>
                  {forum ? 'Description du forum' : 'Sujet du canal'} ({topic.length}/1024)
                </span>
                <textarea
                  className={ui.textarea}
                  value={topic}
                  maxLength={1024}
                  placeholder={forum ? 'À quoi sert ce forum ?' : 'Décrivez ce canal...'}
                  onChange={(e) => setTopic(e.target.value)}
                />
              </label>
              <label className={ui.field}>
                <span className={ui.label}>Mode lent</span>
                <select className={ui.select} value={slowmode} onChange={(e) => setSlowmode(Number(e.target.value))}>
                  {SETTINGS_SLOWMODES.map(([v, l]) => (
                    <option key={v} value={v}>
                      {l}
                    </option>
                  ))}
                </select>
              </label>
            </>
          ) : null}
          {forum ? (
            <>
              <label className={ui.field}>
                <span className={ui.label}>Tri par défaut</span>
                <select className={ui.select} value={sort} onChange={(e) => setSort(e.target.value)}>
                  {SORTS.map(([v, l]) => (
                    <option key={v} value={v}>
                      {l}
                    </option>
                  ))}
                </select>
              </label>
              <label className={ui.checkbox}>
                <input type="checkbox" checked={requireTag} onChange={(e) => setRequireTag(e.target.checked)} />
                Exiger un tag <small>Les posts doivent avoir un tag pour être créés</small>
              </label>
              <div className={ui.field}>
                <span className={ui.label}>Tags du forum</span>
                <div className={styles.chips}>
                  {chips.map((t) => (
                    <span key={t} className={styles.chip}>
                      {t}
                      <button type="button" aria-label={`Retirer le tag ${t}`} onClick={() => removeTag(t)}>
                        ×
                      </button>
                    </span>
                  ))}
                </div>
                <input
                  className={ui.input}
                  value={newTag}
                  maxLength={20}
                  placeholder="Nouveau tag..."
                  aria-label="Nouveau tag"
                  onChange={(e) => setNewTag(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') {
                      e.preventDefault();
                      addTag();
                    }
                  }}
                />
              </div>
            </>
          ) : null}
          {voiceLike ? (
            <label className={ui.field}>
              <span className={ui.label}>Limite d&apos;utilisateurs — {limit === 0 ? 'Illimité' : limit}</span>
              <input type="range" min={0} max={99} value={limit} onChange={(e) => setLimit(Number(e.target.value))} />
            </label>
          ) : null}
          {channel.type === 'voice' || channel.type === 'video' ? (
            <label className={ui.field}>
              <span className={ui.label}>Débit audio — {Math.round(bitrate / 1000)} kbps</span>
              <input type="range" min={8000} max={384000} step={8000} value={bitrate} onChange={(e) => setBitrate(Number(e.target.value))} />
            </label>
          ) : null}
          {channel.type === 'voice' ? (
            <>
              <div className={ui.field}>
                <span className={ui.label}>Mot de passe vocal</span>
                {hasPassword ? (
                  <label className={ui.checkbox}>
                    <input type="checkbox" checked={removePassword} onChange={(e) => setRemovePassword(e.target.checked)} />
                    Supprimer le mot de passe existant
                  </label>
                ) : null}
                {!hasPassword || !removePassword ? (
                  <input
                    className={ui.input}
                    type="password"
                    value={password}
                    placeholder={hasPassword ? 'Nouveau (vide = inchangé)' : 'Définir un mot de passe...'}
                    onChange={(e) => setPassword(e.target.value)}
                  />
                ) : null}
              </div>
              <label className={ui.checkbox}>
                <input type="checkbox" checked={autoCreate} onChange={(e) => setAutoCreate(e.target.checked)} />
                Canal auto-create <small>Crée un vocal temporaire au join</small>
              </label>
              {autoCreate ? (
                <input className={ui.input} value={autoName} placeholder="{username}'s Channel" onChange={(e) => setAutoName(e.target.value)} />
              ) : null}
            </>
          ) : null}
          <label className={ui.checkbox}>
            <input type="checkbox" checked={nsfw} onChange={(e) => setNsfw(e.target.checked)} />
            Canal NSFW <small>Contenu réservé aux adultes</small>
          </label>
          <div className={ui.actions}>
            <button type="button" className={ui.secondary} onClick={onClose}>
              Annuler
            </button>
            <button type="submit" className={ui.primary} disabled={saving}>
              {saving ? 'Enregistrement...' : 'Enregistrer'}
            </button>
          </div>
        </form>
      ) : null}
      {tab === 'permissions' ? <p className={ui.subtitle}>Les permissions par canal se règlent avec les rôles du serveur.</p> : null}
      {tab === 'advanced' ? (
        <div>
          <h3 className={ui.sectionTitle}>Informations</h3>
          <p className={styles.info}>
            {channel.id.slice(0, 18)}...
            <br />
            {TYPE_LABEL[channel.type] ?? channel.type}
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
                <button type="button" className={ui.danger} onClick={() => void remove()}>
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
      ) : null}
    </Modal>
  );
}

const LIFETIMES: [number, string][] = [
  [1800, '30 minutes'],
  [3600, '1 heure'],
  [86400, '1 jour'],
  [604800, '7 jours'],
  [0, 'Jamais'],
];

const USES: [number, string][] = [
  [0, 'Illimité'],
  [1, '1 utilisation'],
  [5, '5 utilisations'],
  [10, '10 utilisations'],
  [25, '25 utilisations'],
  [100, '100 utilisations'],
];

/** The page's own address for an invitation, so it opens this client. */
export function inviteLink(origin: string, code: string): string {
  return `${origin}/invite/${code}`;
}

export function InviteDialog({ serverId, serverName, onClose }: { serverId: string; serverName: string; onClose(): void }) {
  const [maxAge, setMaxAge] = useState(604800);
  const [maxUses, setMaxUses] = useState(0);
  const [code, setCode] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [copied, setCopied] = useState(false);
  // The desktop page's own origin opens only inside this program; the server's opens anywhere.
  const link = code ? inviteLink(IS_DESKTOP ? SERVER_URL : window.location.origin, code) : '';

  async function generate() {
    setBusy(true);
    try {
      const { data } = await ApiClient.post<{ code: string }>(`/servers/${serverId}/invites`, { max_age: maxAge, max_uses: maxUses });
      setCode(data.code);
      setCopied(false);
    } catch (err) {
      toastFailure(err);
    } finally {
      setBusy(false);
    }
  }

  async function copy() {
    try {
      await navigator.clipboard.writeText(link);
      setCopied(true);
      toast.success('Lien copié');
    } catch {
      toast.error('Impossible de copier le lien');
    }
  }

  return (
    <Modal title="Inviter des personnes" subtitle={serverName} onClose={onClose}>
      <label className={ui.field}>
        <span className={ui.label}>Expire après</span>
        <select className={ui.select} value={maxAge} onChange={(e) => setMaxAge(Number(e.target.value))}>
          {LIFETIMES.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
      </label>
      <label className={ui.field}>
        <span className={ui.label}>Nombre d&apos;utilisations</span>
        <select className={ui.select} value={maxUses} onChange={(e) => setMaxUses(Number(e.target.value))}>
          {USES.map(([v, l]) => (
            <option key={v} value={v}>
              {l}
            </option>
          ))}
        </select>
      </label>
      <div className={ui.actions}>
        <button type="button" className={ui.primary} disabled={busy} onClick={() => void generate()}>
          {code ? 'Générer un nouveau lien' : 'Générer un lien'}
        </button>
      </div>
      {code ? (
        <div className={styles.inviteRow}>
          <input className={ui.input} readOnly value={link} aria-label="Lien d'invitation" onFocus={(e) => e.target.select()} />
          <button type="button" className={ui.primary} onClick={() => void copy()}>
            {copied ? 'Copié' : 'Copier'}
          </button>
        </div>
      ) : null}
    </Modal>
  );
}

export function ServerSettingsDialog({
  serverId,
  name: initialName,
  description: initialDescription,
  onClose,
}: {
  serverId: string;
  name: string;
  description: string;
  onClose(): void;
}) {
  const queryClient = useQueryClient();
  const [name, setName] = useState(initialName);
  const [description, setDescription] = useState(initialDescription);
  const [saving, setSaving] = useState(false);

  async function save() {
    if (!name.trim()) return;
    setSaving(true);
    try {
      await ApiClient.patch(`/servers/${serverId}`, { name: name.trim(), description: description.trim() || null });
      await Promise.all([
        queryClient.invalidateQueries({ queryKey: qk.server(serverId) }),
        queryClient.invalidateQueries({ queryKey: qk.servers() }),
      ]);
      toast.success('Serveur mis à jour');
      onClose();
    } catch (err) {
      toastFailure(err);
    } finally {
      setSaving(false);
    }
  }

  return (
    <Modal title="Paramètres du serveur" onClose={onClose}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <label className={ui.field}>
          <span className={ui.label}>Nom du serveur</span>
          <input className={ui.input} value={name} maxLength={100} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className={ui.field}>
          <span className={ui.label}>Description</span>
          <textarea className={ui.textarea} value={description} maxLength={1024} onChange={(e) => setDescription(e.target.value)} />
        </label>
        <div className={ui.actions}>
          <button type="button" className={ui.secondary} onClick={onClose}>
            Annuler
          </button>
          <button type="submit" className={ui.primary} disabled={saving || !name.trim()}>
            {saving ? 'Enregistrement...' : 'Enregistrer'}
          </button>
        </div>
      </form>
    </Modal>
  );
}

export function CreateCategoryDialog({ serverId, onClose }: { serverId: string; onClose(): void }) {
  const queryClient = useQueryClient();
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);

  async function submit() {
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    try {
      await ApiClient.post(`/servers/${serverId}/categories`, { name: trimmed });
      await Promise.all([
        queryClient.invalidateQueries({ queryKey: qk.server(serverId) }),
        queryClient.invalidateQueries({ queryKey: qk.categories(serverId) }),
      ]);
      toast.success(`Catégorie ${trimmed} créée !`);
      onClose();
    } catch (err) {
      toastFailure(err);
    } finally {
      setBusy(false);
    }
  }

  return (
    <Modal title="Créer une catégorie" onClose={onClose}>
      <form
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label className={ui.field}>
          <span className={ui.label}>Nom de la catégorie</span>
          <input className={ui.input} value={name} maxLength={100} placeholder="Nouvelle catégorie" onChange={(e) => setName(e.target.value)} />
        </label>
        <div className={ui.actions}>
          <button type="button" className={ui.secondary} onClick={onClose}>
            Annuler
          </button>
          <button type="submit" className={ui.primary} disabled={!name.trim() || busy}>
            {busy ? 'Création...' : 'Créer'}
          </button>
        </div>
      </form>
    </Modal>
  );
}
