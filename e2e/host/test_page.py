"""The embedded client inside the host: the host bridge, page notifications through the desktop's
notification daemon, and links handed to the system opener."""
import json
import os
import unittest
import urllib.request
import uuid

from lwhost import PAGE_ORIGIN as ORIGIN, HostTestCase, api, start_server, wait_for

# A link in the document clicked with a user gesture, so the engine treats it as a person's click.
CLICK = '''(() => {
  const a = document.createElement('a');
  a.href = %s;
  const target = %s;
  if (target) a.target = target;
  a.textContent = 'lien';
  document.body.appendChild(a);
  a.click();
  a.remove();
  return location.href;
})()'''


class PageInHost(HostTestCase):
    def start(self):
        host = self.launch(devtools=True)
        win = self.x.main_window(host.pid)
        self.tray_item(host)
        page = self.open_page()
        return host, win, page

    def test_page_is_served_by_host_in_desktop_mode(self):
        _host, win, page = self.start()
        info = page.eval('''({
          origin: location.origin, title: document.title,
          bridge: typeof window.__LUMENWICK_HOST__ === 'object' && window.__LUMENWICK_HOST__ !== null,
          openExternal: typeof window.__LUMENWICK_HOST__?.openExternal,
          serviceOrigin: window.__LUMENWICK_HOST__?.serviceOrigin,
          version: window.__LUMENWICK_HOST__?.version,
          ua: navigator.userAgent,
        })''')
        self.assertEqual(info['origin'], ORIGIN, info)
        self.assertEqual(info['title'], 'Lumenwick')
        self.assertTrue(info['bridge'], info)
        self.assertEqual(info['openExternal'], 'function')
        self.assertRegex(info['serviceOrigin'] or '', r'^https?://[^/]+$')
        version = os.environ['LW_VERSION']
        self.assertRegex(version, r'^\d+\.\d+\.\d+$')
        self.assertEqual(info['version'], version)
        self.assertEqual(info['ua'], 'Lumenwick/%s (Desktop)' % version)
        # Signed out, the desktop client's root route goes to the sign-in screen (a browser would show
        # the public home page): the client saw the bridge at load and the router knows the path.
        wait_for(lambda: page.eval('location.pathname') == '/login',
                 lambda: 'the client to route to /login, is at %r' % page.eval('location.pathname'))
        wait_for(lambda: page.eval("document.getElementById('root').innerText.trim().length > 0"),
                 'the sign-in screen to be drawn')
        self.x.screenshot(win, os.path.join(self.tmp, 'login.png'))
        # The page-icon animation runs in the visible window.
        frames = set()
        wait_for(lambda: frames.add(page.eval("document.getElementById('dynamic-favicon').getAttribute('href')"))
                 or len(frames) >= 3, lambda: 'the page icon to cycle, saw %r' % frames)

    def test_full_navigation_to_a_client_route_loads_the_client(self):
        # A reload, or the full navigation to "/login" after a failed refresh, asks the host for a
        # client route: it must answer with the client, not an error page.
        _host, _win, page = self.start()
        wait_for(lambda: page.eval('location.pathname') == '/login', 'the client to start')
        page.eval("location.href = '/register?from=reload'")
        wait_for(lambda: page.eval("location.pathname === '/register' && !!document.getElementById('root') && "
                                   "document.getElementById('root').innerText.includes('Créer un compte')"),
                 lambda: 'the registration screen after a full navigation, at %r' % page.eval('location.href'))

    def test_notification_reaches_daemon_and_click_comes_back(self):
        _host, win, page = self.start()
        permission = page.eval('''(async () => {
          const permission = await Notification.requestPermission();
          window.__clicks = 0;
          const n = new Notification('Nouveau message <b>de Zoé</b>', { body: 'Alice & Bob <i>salut</i> "ok"' });
          n.onclick = () => { window.__clicks += 1; };
          window.__keep = n;
          return permission;
        })()''')
        self.assertEqual(permission, 'granted')
        self.assertEqual(page.eval('Notification.permission'), 'granted')
        note = self.desktop.wait_event(lambda e: e['event'] == 'notify', 'Notify on the notification daemon')
        self.assertEqual(note['app_name'], 'Lumenwick')
        self.assertEqual(note['summary'], 'Nouveau message <b>de Zoé</b>')
        # The daemon reads markup in bodies; the page's text must reach it as text.
        self.assertIn(note['body'], ('Alice &amp; Bob &lt;i&gt;salut&lt;/i&gt; "ok"',
                                     'Alice &amp; Bob &lt;i&gt;salut&lt;/i&gt; &quot;ok&quot;'))
        self.assertIn('default', note['actions'][0::2], note['actions'])

        # A click on the notification while the window sits in the tray.
        self.x.request_close(win)
        self.wait_hidden(win)
        self.assertEqual(page.eval('window.__clicks'), 0)
        self.desktop.send(cmd='action', id=note['id'], key='default')
        self.wait_shown(win, 'a notification click to show the window')
        self.wait_focused(win, 'a notification click to focus the window')
        wait_for(lambda: page.eval('window.__clicks') == 1, "the page's onclick to run once")

    def test_links_reach_system_opener_only_when_external(self):
        host, _win, page = self.start()
        home = page.eval('location.href')

        def opened():
            if not os.path.exists(self.opener_log):
                return []
            with open(self.opener_log) as f:
                return f.read().splitlines()

        def click(href, target):
            return page.eval(CLICK % (json.dumps(href), json.dumps(target)), gesture=True)

        def sentinel():
            """A link known to reach the opener: once it has, anything clicked before it has too."""
            url = 'https://example.org/sentinel/%s' % uuid.uuid4().hex
            click(url, '_blank')
            wait_for(lambda: url in opened(), lambda: 'the sentinel %s at the opener, got %r' % (url, opened()))
            return url

        handed = [
            'https://example.org/docs?q=1&r=%C3%A9',
            'http://example.org/plain',
            'mailto:alice@example.org?subject=Bonjour',
            'tel:+33123456789',
        ]
        for url in handed:
            with self.subTest(handed=url):
                before = len(opened())
                self.assertEqual(click(url, '_blank'), home)
                wait_for(lambda: len(opened()) > before, lambda: '%s at the opener, got %r' % (url, opened()))
                sentinel()
                self.assertEqual(opened()[before], url)
                self.assertEqual(len(opened()), before + 2, 'opened once: %r' % opened()[before:])
                self.assertEqual(page.eval('location.href'), home, 'the page navigated')

        kept = [
            ('javascript:window.__ran = 1', '_blank'),
            ('file:///etc/hostname', '_blank'),
            ('data:text/html,<b>x</b>', '_blank'),
            ('ftp://example.org/file', '_blank'),
            ('/relative/path', '_blank'),
            # Without a target the link is the page's own business, and the window may not leave the client.
            ('https://example.org/no-target', None),
        ]
        for url, target in kept:
            with self.subTest(kept=url, target=target):
                before = len(opened())
                click(url, target)
                mark = sentinel()
                self.assertEqual(opened()[before:], [mark], 'only the sentinel reached the opener')
                self.assertEqual(page.eval('location.href'), home, 'the page navigated')
        self.assertIsNone(page.eval('window.__ran'))

        # A script asking for a new window meets the same gate, and no second window ever opens.
        for url, handed_over in (('https://example.org/popup', True), ('file:///etc/hostname', False),
                                 ('lumenwick-app://app/index.html', False)):
            with self.subTest(window_open=url):
                before = len(opened())
                page.eval('void window.open(%s, "_blank")' % json.dumps(url), gesture=True)
                mark = sentinel()
                self.assertEqual(opened()[before:], [url, mark] if handed_over else [mark])
                shown = [w for w in self.x.windows(host.pid, title=None) if self.x.viewable(w)]
                self.assertEqual(len(shown), 1, 'a second window opened')

    def test_gateway_socket_in_the_engine(self):
        # The engine's own WebSocket against the real gateway: upgrade, frames both ways, a frame the
        # server drops, and closes started by either side.
        base = start_server(self)
        user = api(base, 'POST', '/auth/register',
                   {'username': 'zoe', 'email': 'zoe@example.org', 'password': 'correct horse battery'})
        token = user['access_token']
        made = api(base, 'POST', '/servers', {'name': 'Forge'}, token)
        channel = api(base, 'GET', '/servers/' + made['id'], token=token)['channels'][0]['id']

        _host, _win, page = self.start()
        # The page's policy only lets it reach the built-in service address; this server has another port.
        page.call('Page.enable')
        page.call('Page.setBypassCSP', enabled=True)
        page.call('Page.reload', ignoreCache=True)
        wait_for(lambda: page.eval('document.readyState === "complete" && !!window.__LUMENWICK_HOST__'),
                 'the page to load again')

        def open_socket(name):
            ticket = api(base, 'POST', '/auth/ws-ticket', {}, token)['ticket']
            url = base.replace('http://', 'ws://') + '/ws?ticket=' + ticket
            return page.eval(OPEN_SOCKET % (json.dumps(url), json.dumps(name)))

        def types(name):
            return page.eval('window[%s].got.map((m) => m.type)' % json.dumps(name))

        self.assertEqual(open_socket('__a'), '|', 'no subprotocol, no extension')
        wait_for(lambda: 'PRESENCE_INIT' in types('__a'), lambda: 'PRESENCE_INIT, got %r' % types('__a'))
        page.eval(SEND_MIXED % json.dumps(channel))
        topic = 'Sujet ' + 'é' * 200  # a frame with a 16-bit length
        api(base, 'PATCH', '/servers/%s/channels/%s' % (made['id'], channel), {'topic': topic}, token)
        wait_for(lambda: 'CHANNEL_UPDATE' in types('__a'), lambda: 'CHANNEL_UPDATE, got %r' % types('__a'))
        update = page.eval('window.__a.got.find((m) => m.type === "CHANNEL_UPDATE")')
        self.assertIn(topic, json.dumps(update, ensure_ascii=False))
        self.assertEqual(page.eval('window.__a.ws.readyState'), 1, 'still open after the oversize frame')

        # Closed by the page: the server answers the close handshake.
        self.assertEqual(page.eval(CLOSE_FROM_PAGE), {'code': 1000, 'clean': True})

        # Closed by the server: signing out ends the session's sockets with a close frame.
        open_socket('__b')
        page.eval(WATCH_CLOSE)
        api(base, 'POST', '/auth/logout', {}, token)
        self.assertEqual(page.eval('window.__b.closed'), {'code': 1001, 'clean': True})


OPEN_SOCKET = '''(async () => {
  const ws = new WebSocket(%s);
  const got = [];
  ws.onmessage = (e) => got.push(JSON.parse(e.data));
  await new Promise((ok, fail) => { ws.onopen = ok; ws.onerror = () => fail(new Error('socket error')); });
  window[%s] = { ws, got };
  return ws.protocol + '|' + ws.extensions;
})()'''

SEND_MIXED = '''(() => {
  const { ws } = window.__a;
  ws.send('x'.repeat(70 * 1024));
  ws.send(JSON.stringify({ type: 'HEARTBEAT' }));
  ws.send(JSON.stringify({ type: 'SUBSCRIBE_CHANNEL', channel_id: %s }));
})()'''

CLOSE_FROM_PAGE = '''new Promise((ok) => {
  window.__a.ws.onclose = (e) => ok({ code: e.code, clean: e.wasClean });
  window.__a.ws.close(1000, 'fin');
})'''

WATCH_CLOSE = '''void (window.__b.closed = new Promise((ok) => {
  window.__b.ws.onclose = (e) => ok({ code: e.code, clean: e.wasClean });
}))'''


if __name__ == '__main__':
    unittest.main()
