// The line under the user's name in the user panel.

export interface StatusLineUser {
  status?: string;
  custom_status?: string | null;
  custom_status_emoji?: string | null;
  discriminator?: string;
}

const CHOSEN_LABELS: Record<string, string> = {
  online: 'En ligne',
  idle: 'Absent',
  dnd: 'Ne pas déranger',
  invisible: 'Invisible',
};

/** The custom status (emoji and text), else the chosen status's label, else "#" and the discriminator. */
export function statusLine(user: StatusLineUser): string {
  const emoji = user.custom_status_emoji?.trim() ?? '';
  const text = user.custom_status?.trim() ?? '';
  if (emoji || text) return [emoji, text].filter(Boolean).join(' ');
  const label = user.status ? CHOSEN_LABELS[user.status] : undefined;
  if (label) return label;
  return user.discriminator ? `#${user.discriminator}` : '';
}
