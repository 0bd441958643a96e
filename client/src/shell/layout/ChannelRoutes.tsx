import { useEffect } from 'react';
import { Navigate, useParams } from 'react-router';
import { Hash, Menu } from 'lucide-react';
import { useDrawer, useOwnNavigationButton } from './contexts';
import { KEYS, readLastChannel, writeQuietly } from '@/foundation/prefs/localPrefs';
import { useQuery } from '@tanstack/react-query';
import { serverQuery } from '@/foundation/servers/queries';
import { Spinner } from '@/foundation/ui/Spinner';
import { landingChannel } from './layout.pure';
import styles from './MainLayout.module.css';

/** "servers/:serverId": on to the last visited channel, else the first text one, else stay. */
export function ServerHome() {
  const { serverId = '' } = useParams();
  const detail = useQuery(serverQuery(serverId));
  if (!detail.data) return detail.isLoading ? <Spinner /> : null;
  const target = landingChannel(detail.data.channels, readLastChannel(serverId));
  if (!target) return <ChannelHeading serverId={serverId} channelId={null} />;
  return <Navigate to={`/servers/${serverId}/channels/${target}`} replace state={{ automatic: true }} />;
}

/** The channel's name and topic, at the head of its view. */
export function ChannelHeading({ serverId, channelId }: { serverId: string; channelId: string | null }) {
  const detail = useQuery(serverQuery(serverId));
  const channel = channelId ? detail.data?.channels.find((c) => c.id === channelId) : undefined;
  const drawer = useDrawer();
  useOwnNavigationButton();
  return (
    <header className={styles.channelHead}>
      <button type="button" className={styles.menuButton} aria-label="Ouvrir la navigation" onClick={drawer.openSidebar}>
        <Menu size={20} aria-hidden="true" />
      </button>
      {channel ? (
        <>
          <Hash size={20} aria-hidden="true" />
          <h1>{channel.name}</h1>
          {channel.topic ? <p>{channel.topic}</p> : null}
        </>
      ) : (
        <h1>{detail.data?.name ?? ''}</h1>
      )}
    </header>
  );
}

/** "servers/:serverId/channels/:channelId" in the main area: remembered as the server's last channel. */
export function ChannelRoute() {
  const { serverId = '', channelId = '' } = useParams();
  const detail = useQuery(serverQuery(serverId));
  const exists = detail.data?.channels.some((c) => c.id === channelId);
  useEffect(() => {
    if (exists) writeQuietly(KEYS.lastChannelPrefix + serverId, channelId);
  }, [exists, serverId, channelId]);
  // A channel that vanished (deleted, or access lost) sends the viewer back to the server.
  if (detail.data && !exists) return <Navigate to={`/servers/${serverId}`} replace />;
  return <ChannelHeading serverId={serverId} channelId={channelId} />;
}
