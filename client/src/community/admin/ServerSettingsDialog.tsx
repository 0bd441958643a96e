import { useState } from 'react';
import { Field, Form, FormActions } from '@/foundation/ui/form';
import { Modal } from '@/foundation/ui/Modal';
import ui from '@/foundation/ui/ui.module.css';
import { useUpdateServer } from './mutations';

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
  const update = useUpdateServer(serverId);
  const [name, setName] = useState(initialName);
  const [description, setDescription] = useState(initialDescription);

  function save() {
    if (!name.trim()) return;
    update.mutate({ name: name.trim(), description: description.trim() || null }, { onSuccess: onClose });
  }

  return (
    <Modal title="Paramètres du serveur" onClose={onClose}>
      <Form onSubmit={save}>
        <Field label="Nom du serveur">
          <input className={ui.input} value={name} maxLength={100} onChange={(e) => setName(e.target.value)} />
        </Field>
        <Field label="Description">
          <textarea className={ui.textarea} value={description} maxLength={1024} onChange={(e) => setDescription(e.target.value)} />
        </Field>
        <FormActions onCancel={onClose} submitLabel="Enregistrer" pendingLabel="Enregistrement..." disabled={!name.trim()} pending={update.isPending} />
      </Form>
    </Modal>
  );
}

export default ServerSettingsDialog;
