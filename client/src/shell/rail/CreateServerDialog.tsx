import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { useNavigate } from 'react-router';
import { toast } from 'sonner';
import { format } from 'date-fns';
import { fr } from 'date-fns/locale';
import { Hammer, LayoutTemplate } from 'lucide-react';
import { ChoiceButton, Field, Form, FormActions } from '@/foundation/ui/form';
import { Modal } from '@/foundation/ui/Modal';
import ui from '@/foundation/ui/ui.module.css';
import { useCreateServer } from './mutations';
import { templatesQuery } from './queries';
import { BUILT_IN_TEMPLATES, type TemplateSummary } from './templates';

function createdOn(iso: string): string {
  const d = iso ? new Date(iso) : null;
  return d && !Number.isNaN(d.getTime()) ? format(d, 'dd/MM/yyyy', { locale: fr }) : '';
}

/** "Créer un serveur": from scratch or from a template, then a name. */
export function CreateServerDialog({ onClose }: { onClose(): void }) {
  const [step, setStep] = useState<'choice' | 'templates' | 'name'>('choice');
  const [template, setTemplate] = useState<TemplateSummary | null>(null);
  const [name, setName] = useState('');
  const navigate = useNavigate();
  const create = useCreateServer();
  const { data: templates } = useQuery(templatesQuery(step === 'templates'));

  function submit() {
    const trimmed = name.trim();
    if (!trimmed || create.isPending) return;
    create.mutate(
      { name: trimmed, template: template?.template_data ?? null },
      {
        onSuccess: (id) => {
          navigate(`/servers/${id}`);
          onClose();
          toast.success('Serveur créé !');
        },
      },
    );
  }

  function pick(t: TemplateSummary) {
    setTemplate(t);
    setStep('name');
  }

  const card = (t: TemplateSummary, detail: string) => (
    <ChoiceButton
      key={t.id}
      title={t.name}
      hint={
        <>
          <small>{detail}</small>
          <br />
          <small>{t.template_data.channels.length} canaux</small>
        </>
      }
      onClick={() => pick(t)}
    />
  );

  return (
    <Modal title="Créer un serveur" onClose={onClose} wide={step === 'templates'}>
      {step === 'choice' ? (
        <>
          <ChoiceButton
            picture={<Hammer size={22} aria-hidden="true" />}
            title="Créer depuis zéro"
            hint={<small>Serveur vide avec un canal général</small>}
            onClick={() => {
              setTemplate(null);
              setStep('name');
            }}
          />
          <ChoiceButton
            picture={<LayoutTemplate size={22} aria-hidden="true" />}
            title="Depuis un template"
            hint={<small>Gaming, Communauté, Étude, Team et plus...</small>}
            onClick={() => setStep('templates')}
          />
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
            {(templates?.public ?? []).map((t) => card(t, t.description || `Utilisé ${t.usage_count} fois`))}
          </div>
          {templates?.mine.length ? (
            <>
              <h4 className={ui.sectionTitle}>Mes templates</h4>
              <div className={ui.grid}>{templates.mine.map((t) => card(t, t.description || `Créé le ${createdOn(t.created_at)}`))}</div>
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
        <Form onSubmit={submit}>
          <h3 className={ui.sectionTitle}>{template ? `Template : ${template.name}` : 'Créer depuis zéro'}</h3>
          {template ? <p className={ui.subtitle}>{template.template_data.channels.length} canaux seront créés</p> : null}
          <Field label="Nom du serveur">
            <input className={ui.input} value={name} maxLength={100} placeholder="Mon serveur" onChange={(e) => setName(e.target.value)} autoFocus />
          </Field>
          <FormActions
            onCancel={() => setStep(template ? 'templates' : 'choice')}
            cancelLabel="Retour"
            submitLabel="Créer"
            pendingLabel="Création..."
            disabled={!name.trim()}
            pending={create.isPending}
          />
        </Form>
      ) : null}
    </Modal>
  );
}
