import { Hash, Megaphone, MessagesSquare, Radio, Video, Volume2 } from 'lucide-react';
import type { Choice } from '@/foundation/ui/form';
import type { ChannelType } from '@/foundation/records';

export const CHANNEL_ICONS: Record<string, typeof Hash> = {
  text: Hash,
  announcement: Megaphone,
  forum: MessagesSquare,
  voice: Volume2,
  video: Video,
  stage: Radio,
};

export const CHANNEL_KINDS: readonly Choice<ChannelType>[] = [
  { value: 'text', label: 'Texte', hint: 'Messages, images, GIFs, embeds...' },
  { value: 'announcement', label: 'Annonces', hint: 'Partagez des nouvelles importantes.' },
  { value: 'forum', label: 'Forum', hint: 'Posts organisés avec tags et réponses.' },
  { value: 'voice', label: 'Vocal', hint: 'Chat vocal avec des membres.' },
  { value: 'video', label: 'Vidéo', hint: "Appels vidéo et partage d'écran." },
  { value: 'stage', label: 'Scène', hint: 'Vocal pour événements (fonctionne comme un vocal standard).' },
];

/** "Texte", "Forum"…, or the raw kind for one this client does not know. */
export function kindLabel(type: string): string {
  return CHANNEL_KINDS.find((k) => k.value === type)?.label ?? type;
}
