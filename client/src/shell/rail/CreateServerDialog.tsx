import { useState } from 'react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { format } from 'date-fns';
import { fr } from 'date-fns/locale';
import { Hammer, LayoutTemplate } from 'lucide-react';
import { ApiClient } from '../../foundation/api';
import { qk } from '../../foundation/events/queryKeys';
import { Modal } from '../ui/Modal';
import ui from '../ui/ui.module.css';
import { toastFailure } from '../queries';
import { applyTemplate, BUILT_IN_TEMPLATES, QUICK_TEMPLATES, type ServerTemplate } from './templates';

const post = (path: string, body: unknown) => ApiClient.post<{ id?: unknown }>(path, body).then((r) => r.data);

function channelCount(t: ServerTemplate): number {
  return t.template_data?.channels?.length ?? 0;
}

function createdOn(iso: string | undefined): string {
  const d = iso ? new Date(iso) : null;
  return d && !Number.isNaN(d.getTime()) ? format(d, 'dd/MM/yyyy', { locale: fr }) : '';
}

/** "Créer un serveur": from scratch or from a template, then a name. */
export function CreateServerDialog({ onClose }: { onClose(): void }) {
  const [step, setStep] = useState<'choice' | 'templates' | 'name'>('choice');
  const [template, setTemplate] = useState<ServerTemplate | null>(null);
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  const templates = useQuery({
    queryKey: ['templates'],
    queryFn: () => ApiClient.get<{ public?: ServerTemplate[]; mine?: ServerTemplate[] }>('/templates').then((r) => r.data),
    enabled: step === 'templates',
  });

  async function submit() {
    const trimmed = name.trim();
    if (!trimmed || busy) return;
    setBusy(true);
    try {
      // A template brings its own channels, so the server starts empty.
      const created = await post('/servers', template ? { name: trimmed, empty: true } : { name: trimmed });
      const id = String(created.id);
      if (template) await applyTemplate(post, id, template.template_data);
      await queryClient.invalidateQueries({ queryKey: qk.servers() });
      navigate(`/servers/${id}`);
      onClose();
      toast.success('Serveur créé !');
    } catch (err) {
      toastFailure(err, 'Erreur');
    } finally {
      setBusy(false);
    }
  }

  function pick(t: ServerTemplate) {
    setTemplate(t);
    setStep('name');
  }

  const card = (t: ServerTemplate, detail: string) => (
    <button key={t.id} type="button" className={ui.choice} onClick={() => pick(t)}>
      <span>
        <strong>{t.name}</strong>
        <small>{detail}</small>
        <br />
        <small>{channelCount(t)} canaux</small>
      </span>
    </button>
  );

  return (
    <Modal title="Créer un serveur" onClose={onClose} wide={step === 'templates'}>
      {step === 'choice' ? (
        <>
          <button type="button" className={ui.choice} onClick={() => { setTemplate(null); setStep('name'); }}>
            <Hammer size={22} aria-hidden="true" />
            <span>
              <strong>Créer depuis zéro</strong>
              <small>Serveur vide avec un canal général</small>
            </span>
          </button>
          <button type="button" className={ui.choice} onClick={() => setStep('templates')}>
            <LayoutTemplate size={22} aria-hidden="true" />
            <span>
              <strong>Depuis un template</strong>
              <small>Gaming, Communauté, Étude, Team et plus...</small>
            </span>
          </button>
          <div className={ui.actions}>
            <button type="button" className={ui.secondary} onClick={onClose}>
              Annuler
            </button>
          </div>
        </>
      ) : null}
      {step === 'templates' ? (
        <>
          <h3 className={ui.sectionTitle}>Choisir un template</h3>
          <h4 className={ui.sectionTitle}>Templates publics</h4>
          <div className={ui.grid}>
            {BUILT_IN_TEMPLATES.map((t) => card(t, t.description ?? ''))}
            {(templates.data?.public ?? []).map((t) => card(t, t.description || `Utilisé ${t.usage_count ?? 0} fois`))}
          </div>
          {(templates.data?.mine ?? []).length ? (
            <>
              <h4 className={ui.sectionTitle}>Mes templates</h4>
              <div className={ui.grid}>
                {(templates.data?.mine ?? []).map((t) => card(t, t.description || `Créé le ${createdOn(t.created_at)}`))}
              </div>
            </>
          ) : null}
          <div className={ui.actions}>
            <button type="button" className={ui.secondary} onClick={() => setStep('choice')}>
              Retour
            </button>
          </div>
        </>
      ) : null}
      {step === 'name' ? (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <h3 className={ui.sectionTitle}>{template ? `Template : ${template.name}` : 'Créer depuis zéro'}</h3>
          {template ? <p className={ui.subtitle}>{channelCount(template)} canaux seront créés</p> : null}
          <label className={ui.field}>
            <span className={ui.label}>Nom du serveur</span>
            <input className={ui.input} value={name} maxLength={100} placeholder="Mon serveur" onChange={(e) => setName(e.target.value)} autoFocus />
          </label>
          <div className={ui.actions}>
            <button type="button" className={ui.secondary} onClick={() => setStep(template ? 'templates' : 'choice')}>
              Retour
            </button>
            <button type="submit" className={ui.primary} disabled={!name.trim() || busy}>
              {busy ? 'Création...' : 'Créer'}
            </button>
          </div>
        </form>
      ) : null}
    </Modal>
  );
}

/** "Créer depuis un template": five quick templates, channels only. */
export function TemplateDialog({ onClose }: { onClose(): void }) {
  const [picked, setPicked] = useState<(typeof QUICK_TEMPLATES)[number] | null>(null);
  const [name, setName] = useState('');
  const [busy, setBusy] = useState(false);
  const queryClient = useQueryClient();
  const navigate = useNavigate();

  async function submit() {
    const trimmed = name.trim();
    if (!picked || !trimmed || busy) return;
    setBusy(true);
    try {
      const created = await post('/servers', { name: trimmed, empty: true });
      const id = String(created.id);
      for (const c of picked.channels) {
        try {
          await post(`/servers/${id}/channels`, { name: c.name, type: c.type });
        } catch {
          // Skipped; the others are still created.
        }
      }
      await queryClient.invalidateQueries({ queryKey: qk.servers() });
      toast.success('Serveur créé depuis le template !');
      navigate(`/servers/${id}`);
      onClose();
    } catch (err) {
      toastFailure(err, 'Erreur lors de la création');
    } finally {
      setBusy(false);
    }
  }

  return (
    <Modal title="Créer depuis un template" onClose={onClose} wide>
      <h3 className={ui.sectionTitle}>Choisir un template</h3>
      <div className={ui.grid}>
        {QUICK_TEMPLATES.map((t) => (
          <button
            key={t.name}
            type="button"
            className={picked?.name === t.name ? `${ui.choice} ${ui.choiceActive}` : ui.choice}
            onClick={() => {
              setPicked(t);
              setName(t.name);
            }}
          >
            <span aria-hidden="true" style={{ fontSize: 22 }}>
              {t.icon}
            </span>
            <span>
              <strong>{t.name}</strong>
              <small>{t.description}</small>
            </span>
          </button>
        ))}
      </div>
      {picked ? (
        <form
          onSubmit={(e) => {
            e.preventDefault();
            void submit();
          }}
        >
          <h3 className={ui.sectionTitle}>
            Template : {picked.icon} {picked.name}
          </h3>
          <label className={ui.field}>
            <span className={ui.label}>Nom du serveur</span>
            <input className={ui.input} value={name} maxLength={100} placeholder="Mon serveur" onChange={(e) => setName(e.target.value)} />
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
      ) : null}
    </Modal>
  );
}
