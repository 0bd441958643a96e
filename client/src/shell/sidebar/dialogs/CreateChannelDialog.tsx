import { useState } from 'react';
import { useQuery } from '@tanstack/react-query';
import { categoriesQuery } from '@/foundation/servers/queries';
import { isTextLike, isVoiceLike, type ChannelType } from '@/foundation/records';
import { CheckboxField, ChoiceGroup, Field, Form, FormActions, RangeField, SelectField } from '@/foundation/ui/form';
import { Modal } from '@/foundation/ui/Modal';
import ui from '@/foundation/ui/ui.module.css';
import { CHANNEL_KINDS } from '../channelKinds';
import { useCreateChannel } from '../mutations';
import { CREATE_SLOWMODES, userLimitLabel } from './choices';

export function CreateChannelDialog({ serverId, categoryId, onClose }: { serverId: string; categoryId: string | null; onClose(): void }) {
  const { data: categories = [] } = useQuery(categoriesQuery(serverId));
  const create = useCreateChannel(serverId);
  const [type, setType] = useState<ChannelType>('text');
  const [name, setName] = useState('');
  const [topic, setTopic] = useState('');
  const [category, setCategory] = useState<string>(categoryId ?? '');
  const [advanced, setAdvanced] = useState(false);
  const [nsfw, setNsfw] = useState(false);
  const [slowmode, setSlowmode] = useState(0);
  const [limit, setLimit] = useState(0);
  const chosen = categories.find((c) => c.id === category);

  function submit() {
    const trimmed = name.trim();
    if (!trimmed || create.isPending) return;
    const body: Record<string, unknown> & { name: string } = { name: trimmed, type };
    if (isTextLike(type) && topic.trim()) body.topic = topic.trim();
    if (category) body.category_id = category;
    if (nsfw) body.is_nsfw = true;
    if (isTextLike(type) && slowmode > 0) body.slowmode_delay = slowmode;
    if (isVoiceLike(type) && limit > 0) body.user_limit = limit;
    create.mutate(body, { onSuccess: onClose });
  }

  return (
    <Modal title="Créer un canal" subtitle={chosen ? `Dans : ${chosen.name}` : undefined} onClose={onClose}>
      <Form onSubmit={submit}>
        <ChoiceGroup label="Type de canal" value={type} choices={CHANNEL_KINDS} onChange={setType} />
        <Field label="Nom du canal">
          <input className={ui.input} value={name} maxLength={100} placeholder="Nouveau canal 🎮" onChange={(e) => setName(e.target.value)} />
        </Field>
        {isTextLike(type) ? (
          <Field label={type === 'forum' ? 'Description du forum' : 'Description (optionnel)'}>
            <textarea
              className={ui.textarea}
              value={topic}
              maxLength={1024}
              placeholder={type === 'forum' ? 'À quoi sert ce forum ?' : 'Description du canal...'}
              onChange={(e) => setTopic(e.target.value)}
            />
          </Field>
        ) : null}
        <SelectField label="Catégorie" value={category} options={[['', 'Aucune catégorie'], ...categories.map((c) => [c.id, c.name] as const)]} onChange={setCategory} />
        <button type="button" className={ui.secondary} aria-expanded={advanced} onClick={() => setAdvanced((v) => !v)}>
          Options avancées
        </button>
        {advanced ? (
          <div>
            <CheckboxField checked={nsfw} onChange={setNsfw}>
              Canal NSFW <small>Contenu adulte</small>
            </CheckboxField>
            {isTextLike(type) ? <SelectField label="Mode lent" value={slowmode} options={CREATE_SLOWMODES} onChange={setSlowmode} /> : null}
            {isVoiceLike(type) ? <RangeField label={userLimitLabel(limit)} min={0} max={99} value={limit} onChange={setLimit} /> : null}
          </div>
        ) : null}
        <FormActions onCancel={onClose} submitLabel="Créer" disabled={!name.trim()} pending={create.isPending} />
      </Form>
    </Modal>
  );
}
