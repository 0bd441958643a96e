import { Navigate, useMatch, useNavigate, useParams, useSearchParams } from 'react-router';
import { useQuery } from '@tanstack/react-query';
import { ChannelView } from '@/messaging';
import { readLastChannel } from '@/foundation/prefs/localPrefs';
import { serverQuery } from '@/foundation/servers/queries';
import { useDrawer, useSplit } from './contexts';
import { landingChannel } from './layout.pure';

/** "servers/:serverId": on to the last visited channel, else the first text one, else the welcome. */
export function ServerHome() {
  const { serverId = '' } = useParams();
  const detail = useQuery(serverQuery(serverId));
  const target = detail.data ? landingChannel(detail.data.channels, readLastChannel(serverId)) : null;
  // Behind the rules gate the view shows the gate first.
  const gated = detail.data?.server.verification_enabled && detail.data.member?.verified_at === null;
  if (target && !gated) return <Navigate to={`/servers/${serverId}/channels/${target}`} replace state={{ automatic: true, autoNav: true }} />;
  return <MainChannel serverId={serverId} channelId={null} />;
}

/** "servers/:serverId/channels/:channelId" in the main area. */
export function ChannelRoute() {
  const { serverId = '', channelId = '' } = useParams();
  return <MainChannel serverId={serverId} channelId={channelId} />;
}

function MainChannel({ serverId, channelId }: { serverId: string; channelId: string | null }) {
  const drawer = useDrawer();
  const { setSplitChannelId } = useSplit();
  const [params] = useSearchParams();
  return (
    <ChannelView
      serverId={serverId}
      channelId={channelId}
      highlight={params.get('highlight')}
      split={false}
      sidebarOpen={drawer.sidebarOpen}
      onOpenSidebar={drawer.openSidebar}
      claimNavigationButton={drawer.claimNavigationButton}
      onOpenSplit={setSplitChannelId}
    />
  );
}

/** The same view beside the main one, on a channel of its own. */
export function SplitChannel({ serverId, channelId }: { serverId: string; channelId: string }) {
  const drawer = useDrawer();
  const { setSplitChannelId } = useSplit();
  const navigate = useNavigate();
  const mainChannelId = useMatch('/servers/:serverId/channels/:channelId')?.params.channelId ?? null;
  const swap =
    mainChannelId && mainChannelId !== channelId
      ? () => {
          setSplitChannelId(mainChannelId);
          navigate(`/servers/${serverId}/channels/${channelId}`);
        }
      : undefined;
  return (
    <ChannelView
      serverId={serverId}
      channelId={channelId}
      highlight={null}
      split
      sidebarOpen={drawer.sidebarOpen}
      onOpenSidebar={drawer.openSidebar}
      onSwap={swap}
      onCloseSplit={() => setSplitChannelId(null)}
    />
  );
}
