import { useState } from 'react';
import { Field, Form, FormActions } from '@/foundation/ui/form';
import { Modal } from '@/foundation/ui/Modal';
import ui from '@/foundation/ui/ui.module.css';
import { useCreateCategory } from '../mutations';

export function CreateCategoryDialog({ serverId, onClose }: { serverId: string; onClose(): void }) {
  const create = useCreateCategory(serverId);
  const [name, setName] = useState('');

  function submit() {
    const trimmed = name.trim();
    if (!trimmed || create.isPending) return;
    create.mutate(trimmed, { onSuccess: onClose });
  }

  return (
    <Modal title="Créer une catégorie" onClose={onClose}>
      <Form onSubmit={submit}>
        <Field label="Nom de la catégorie">
          <input className={ui.input} value={name} maxLength={100} placeholder="Nouvelle catégorie" onChange={(e) => setName(e.target.value)} />
        </Field>
        <FormActions onCancel={onClose} submitLabel="Créer" pendingLabel="Création..." disabled={!name.trim()} pending={create.isPending} />
      </Form>
    </Modal>
  );
}
