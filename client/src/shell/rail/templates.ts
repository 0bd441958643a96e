// Server templates offered when creating a server.

export interface TemplateCategory {
  id: string;
  name: string;
  position: number;
}

export interface TemplateChannel {
  name: string;
  type: string;
  position?: number;
  category_id?: string | null;
}

export interface TemplateData {
  categories?: TemplateCategory[];
  channels: TemplateChannel[];
}

/** A template as the create-server dialog offers it. */
export interface TemplateSummary {
  id: string;
  name: string;
  description: string | null;
  template_data: TemplateData;
}

/** A template of the server's list, with how it was used. */
export interface ServerTemplate extends TemplateSummary {
  usage_count: number;
  created_at: string;
}

const ch = (name: string, type: string, position: number, category_id: string | null): TemplateChannel => ({
  name,
  type,
  position,
  category_id,
});

export const BUILT_IN_TEMPLATES: TemplateSummary[] = [
  {
    id: 'builtin-gaming',
    name: 'Gaming',
    description: 'Serveur pour jouer ensemble',
    template_data: {
      categories: [
        { id: 't', name: 'Texte', position: 0 },
        { id: 'v', name: 'Vocal', position: 1 },
      ],
      channels: [
        ch('général', 'text', 0, 't'),
        ch('stratégie', 'text', 1, 't'),
        ch('recrutement', 'text', 2, 't'),
        ch('Gaming', 'voice', 0, 'v'),
        ch('AFK', 'voice', 1, 'v'),
      ],
    },
  },
  {
    id: 'builtin-community',
    name: 'Communauté',
    description: 'Serveur communautaire ouvert',
    template_data: {
      categories: [
        { id: 'i', name: 'Info', position: 0 },
        { id: 'd', name: 'Discussion', position: 1 },
      ],
      channels: [
        ch('accueil', 'text', 0, 'i'),
        ch('règles', 'text', 1, 'i'),
        ch('général', 'text', 0, 'd'),
        ch('événements', 'text', 1, 'd'),
        ch('Salon principal', 'voice', 0, null),
      ],
    },
  },
  {
    id: 'builtin-study',
    name: 'Étude',
    description: "Groupe de révision et d'entraide",
    template_data: {
      categories: [
        { id: 't', name: 'Texte', position: 0 },
        { id: 'v', name: 'Vocal', position: 1 },
      ],
      channels: [ch('général', 'text', 0, 't'), ch('ressources', 'text', 1, 't'), ch('entraide', 'text', 2, 't'), ch('Révisions ensemble', 'voice', 0, 'v')],
    },
  },
  {
    id: 'builtin-team',
    name: 'Team',
    description: 'Espace de travail collaboratif',
    template_data: {
      categories: [
        { id: 'g', name: 'Général', position: 0 },
        { id: 'v', name: 'Vocal', position: 1 },
      ],
      channels: [ch('annonces', 'announcement', 0, 'g'), ch('général', 'text', 1, 'g'), ch('tâches', 'text', 2, 'g'), ch('Standup', 'voice', 0, 'v')],
    },
  },
];

export interface QuickTemplate {
  name: string;
  icon: string;
  description: string;
  channels: { name: string; type: string }[];
}

const q = (names: string, type: string) => names.split(', ').map((name) => ({ name, type }));

export const QUICK_TEMPLATES: QuickTemplate[] = [
  {
    name: 'Gaming',
    icon: '🎮',
    description: 'Serveur pour jouer ensemble',
    channels: [...q('général', 'text'), ...q('annonces', 'announcement'), ...q('recherche-équipe, stratégie', 'text'), ...q('Voice, Gaming', 'voice')],
  },
  {
    name: 'Communauté',
    icon: '🌍',
    description: 'Serveur communautaire ouvert',
    channels: [...q('accueil', 'text'), ...q('annonces', 'announcement'), ...q('général, aide', 'text'), ...q('Vocal général', 'voice')],
  },
  {
    name: 'Dev Team',
    icon: '💻',
    description: 'Espace de travail pour développeurs',
    channels: [...q('général, projets, code-review, bugs, standup', 'text'), ...q('Dev call', 'voice')],
  },
  {
    name: 'Musique',
    icon: '🎵',
    description: 'Partagez vos coups de cœur musicaux',
    channels: [...q('découvertes, playlists, concerts', 'text'), ...q('Écoute ensemble', 'voice')],
  },
  {
    name: 'Éducation',
    icon: '📚',
    description: 'Apprendre et progresser ensemble',
    channels: [...q('annonces', 'announcement'), ...q('ressources, questions, projets', 'text'), ...q('Étude', 'voice')],
  },
];

/** Creates the template's categories then its channels; single failures are skipped. */
export async function applyTemplate(post: (path: string, body: unknown) => Promise<{ id?: unknown }>, serverId: string, data: TemplateData): Promise<void> {
  const newIds = new Map<string, string>();
  for (const cat of data.categories ?? []) {
    try {
      const created = await post(`/servers/${serverId}/categories`, { name: cat.name, position: cat.position });
      if (created.id !== undefined) newIds.set(cat.id, String(created.id));
    } catch {
      // A category that fails leaves its channels without one.
    }
  }
  for (const c of data.channels ?? []) {
    try {
      await post(`/servers/${serverId}/channels`, {
        name: c.name,
        type: c.type,
        position: c.position,
        category_id: c.category_id ? (newIds.get(c.category_id) ?? null) : null,
      });
    } catch {
      // Skipped: the rest of the template still gets created.
    }
  }
}
