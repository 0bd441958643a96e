import { useLayoutEffect, useRef } from 'react';
import { ArrowLeftRight, Bell, Columns2, Download, Hash, Megaphone, Menu, MessagesSquare, Pin, Search, Timer, Users, X } from 'lucide-react';
import type { Channel } from '@/foundation/records';
import { slowmodeBadge, type Panels } from './channelView.pure';
import { NotificationPopover } from './NotificationPopover';
import styles from './channel.module.css';

export interface HeaderProps {
  channel: Channel | undefined;
  /** The channel's id, known before its record. */
  channelId: string;
  narrow: boolean;
  split: boolean;
  panels: Panels;
  notifOpen: boolean;
  sidebarOpen: boolean;
  onOpenSidebar(): void;
  onToggle(panel: 'threadList' | 'search' | 'pinned' | 'members'): void;
  onToggleNotif(open: boolean): void;
  onExport(): void;
  onOpenSplit?(): void;
  onSwap?(): void;
  onCloseSplit?(): void;
  claimNavigationButton?(): () => void;
}

export function ChannelHeader(props: HeaderProps) {
  const { channel, narrow, split, panels } = props;
  const bellRef = useRef<HTMLButtonElement>(null);
  const claim = props.claimNavigationButton;
  // Before paint, so the layout's button never flashes beside this one.
  useLayoutEffect(() => (claim && !split ? claim() : undefined), [claim, split]);
  const name = channel?.name ?? '...';
  const announcement = channel?.type === 'announcement';
  const slow = channel && channel.slowmode_delay > 0 ? channel.slowmode_delay : 0;
  // A toggle when `pressed` is given, a plain action otherwise.
  const headButton = (label: string, onClick: () => void, icon: React.ReactNode, pressed?: boolean) => (
    <button type="button" className={styles.headButton} title={label} aria-label={label} aria-pressed={pressed} onClick={onClick}>
      {icon}
    </button>
  );
  const toggle = (label: string, pressed: boolean, onClick: () => void, icon: React.ReactNode) => headButton(label, onClick, icon, pressed);
  return (
    <header className={split ? `${styles.header} ${styles.headerSplit}` : styles.header}>
      {split ? (
        <span className={styles.splitBadge}>Split</span>
      ) : narrow ? (
        <button
          type="button"
          className={styles.headButton}
          title="Canaux"
          aria-label="Ouvrir la liste des canaux"
          aria-expanded={props.sidebarOpen}
          aria-controls="lw-navigation"
          onClick={props.onOpenSidebar}
        >
          <Menu size={20} aria-hidden="true" />
        </button>
      ) : null}
      {announcement ? <Megaphone size={20} aria-hidden="true" className={styles.typeIcon} /> : <Hash size={20} aria-hidden="true" className={styles.typeIcon} />}
      <h1 className={styles.name}>{name}</h1>
      {announcement ? <span className={styles.tag}>Annonces</span> : null}
      {slow ? (
        <span className={styles.slowBadge} title={`Mode lent: ${slow}s`}>
          <Timer size={12} aria-hidden="true" />
          {slowmodeBadge(slow)}
        </span>
      ) : null}
      {channel?.topic && !narrow ? <p className={styles.topic}>{channel.topic}</p> : null}
      <div className={styles.headActions}>
        {narrow ? null : (
          <button type="button" className={styles.headButton} title="Exporter" aria-label={`Exporter la conversation #${name} en fichier texte`} onClick={props.onExport}>
            <Download size={18} aria-hidden="true" />
          </button>
        )}
        {toggle('Fils de discussion', panels.threadList, () => props.onToggle('threadList'), <MessagesSquare size={18} aria-hidden="true" />)}
        {toggle('Rechercher (Ctrl+F)', panels.search, () => props.onToggle('search'), <Search size={18} aria-hidden="true" />)}
        {toggle('Messages épinglés', panels.pinned, () => props.onToggle('pinned'), <Pin size={18} aria-hidden="true" />)}
        <div className={styles.popoverAnchor}>
          <button
            ref={bellRef}
            type="button"
            className={styles.headButton}
            title="Notifications"
            aria-label="Notifications"
            aria-expanded={props.notifOpen}
            aria-haspopup="dialog"
            onClick={() => props.onToggleNotif(!props.notifOpen)}
          >
            <Bell size={18} aria-hidden="true" />
          </button>
          {props.notifOpen ? <NotificationPopover channelId={props.channelId} narrow={narrow} anchor={bellRef} onClose={() => props.onToggleNotif(false)} /> : null}
        </div>
        {toggle('Liste des membres', panels.members, () => props.onToggle('members'), <Users size={18} aria-hidden="true" />)}
        {!split && !narrow && props.onOpenSplit
          ? headButton('Ouvrir en split (Ctrl+Shift+S pour fermer)', props.onOpenSplit, <Columns2 size={18} aria-hidden="true" />)
          : null}
        {split && props.onSwap ? headButton('Échanger avec le panneau principal', props.onSwap, <ArrowLeftRight size={18} aria-hidden="true" />) : null}
        {split && props.onCloseSplit ? headButton('Fermer le split (Ctrl+Shift+S)', props.onCloseSplit, <X size={18} aria-hidden="true" />) : null}
      </div>
    </header>
  );
}
