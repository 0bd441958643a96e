import { useState } from 'react';
import { useNavigate } from 'react-router';
import { ChoiceButton, Field, Form, FormActions } from '@/foundation/ui/form';
import { Modal } from '@/foundation/ui/Modal';
import ui from '@/foundation/ui/ui.module.css';
import { useCreateFromQuickTemplate } from './mutations';
import { QUICK_TEMPLATES } from './templates';

/** "Créer depuis un template": five quick templates, channels only. */
export function TemplateDialog({ onClose }: { onClose(): void }) {
  const [picked, setPicked] = useState<(typeof QUICK_TEMPLATES)[number] | null>(null);
  const [name, setName] = useState('');
  const navigate = useNavigate();
  const create = useCreateFromQuickTemplate();

  function submit() {
    const trimmed = name.trim();
    if (!picked || !trimmed || create.isPending) return;
    create.mutate(
      { name: trimmed, template: picked },
      {
        onSuccess: (id) => {
          navigate(`/servers/${id}`);
          onClose();
        },
      },
    );
  }

  return (
    <Modal title="Créer depuis un template" onClose={onClose} wide>
      <h3 className={ui.sectionTitle}>Choisir un template</h3>
      <div className={ui.grid}>
        {QUICK_TEMPLATES.map((t) => (
          <ChoiceButton
            key={t.name}
            active={picked?.name === t.name}
            picture={
              <span aria-hidden="true" style={{ fontSize: 22 }}>
                {t.icon}
              </span>
            }
            title={t.name}
            hint={<small>{t.description}</small>}
            onClick={() => {
              setPicked(t);
              setName(t.name);
            }}
          />
        ))}
      </div>
      {picked ? (
        <Form onSubmit={submit}>
          <h3 className={ui.sectionTitle}>
            Template : {picked.icon} {picked.name}
          </h3>
          <Field label="Nom du serveur">
            <input className={ui.input} value={name} maxLength={100} placeholder="Mon serveur" onChange={(e) => setName(e.target.value)} />
          </Field>
          <FormActions onCancel={onClose} submitLabel="Créer" pendingLabel="Création..." disabled={!name.trim()} pending={create.isPending} />
        </Form>
      ) : null}
    </Modal>
  );
}
