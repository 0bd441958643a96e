import { useState } from 'react';
import { useQueries, useQuery } from '@tanstack/react-query';
import { ChevronDown, ChevronRight, Hash } from 'lucide-react';
import { serverQuery, serversQuery } from '@/foundation/servers/queries';
import { Modal } from '@/foundation/ui/Modal';
import ui from '@/foundation/ui/ui.module.css';
import { forwardTargets, type ForwardServer } from './actions.pure';
import { useForwardMessage } from './mutations';
import styles from './actions.module.css';

export interface ForwardDialogProps {
  messageId: string;
  sourceServerId: string;
  sourceChannelId: string;
  onClose(): void;
}

export function ForwardDialog({ messageId, sourceServerId, sourceChannelId, onClose }: ForwardDialogProps) {
  const [search, setSearch] = useState('');
  const [expanded, setExpanded] = useState<ReadonlySet<string>>(() => new Set([sourceServerId]));
  const [chosen, setChosen] = useState<string | null>(null);
  const forward = useForwardMessage(onClose);
  const servers = useQuery(serversQuery()).data ?? [];
  // Each server's details carry its channels, and the rest of the client has most of them cached.
  const details = useQueries({ queries: servers.map((s) => serverQuery(s.id)) });
  const loading = details.some((q) => q.isPending);
  const all: ForwardServer[] = servers.map((s, i) => ({ id: s.id, name: s.name, channels: details[i]?.data?.channels ?? [] }));
  const shown = forwardTargets(all, search);
  const searching = search.trim() !== '';

  const toggle = (id: string) =>
    setExpanded((prev) => {
      const next = new Set(prev);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  return (
    <Modal title="Transférer le message" onClose={onClose}>
      <input
        type="search"
        className={`${ui.input} ${styles.search}`}
        placeholder="Rechercher un serveur ou canal..."
        aria-label="Rechercher un serveur ou canal..."
        value={search}
        onChange={(e) => setSearch(e.target.value)}
      />
      <div className={styles.targets}>
        {shown.length === 0 && !loading ? <p className={styles.muted}>Aucun résultat</p> : null}
        {shown.map(({ server, channels: list }) => {
          // A search shows what matched without asking for a click on each server.
          const open = searching || expanded.has(server.id);
          return (
            <div key={server.id}>
              <button type="button" className={styles.serverRow} aria-expanded={open} onClick={() => toggle(server.id)}>
                {open ? <ChevronDown size={16} aria-hidden="true" /> : <ChevronRight size={16} aria-hidden="true" />}
                {server.name}
              </button>
              {open ? (
                <ul className={styles.channelList} aria-label={`Canaux de ${server.name}`}>
                  {list.map((c) => {
                    const current = c.id === sourceChannelId;
                    return (
                      <li key={c.id}>
                        <button type="button" className={styles.channelRow} disabled={current} aria-pressed={chosen === c.id} onClick={() => setChosen(c.id)}>
                          <Hash size={14} aria-hidden="true" />
                          {c.name}
                          {current ? <span className={styles.muted}> (canal actuel)</span> : null}
                        </button>
                      </li>
                    );
                  })}
                </ul>
              ) : null}
            </div>
          );
        })}
      </div>
      <div className={styles.footer}>
        <span className={styles.muted}>{chosen ? 'Canal sélectionné' : 'Sélectionne un canal de destination'}</span>
        <div className={ui.actions}>
          <button type="button" className={ui.secondary} onClick={onClose}>
            Annuler
          </button>
          <button type="button" className={ui.primary} disabled={!chosen || forward.isPending} onClick={() => chosen && forward.mutate({ messageId, channelId: chosen })}>
            {forward.isPending ? 'Transfert...' : 'Transférer'}
          </button>
        </div>
      </div>
    </Modal>
  );
}
