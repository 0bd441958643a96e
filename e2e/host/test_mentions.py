"""A mention while the desktop program sits in the tray: the desktop notification reaches the
notification service with the author and the text, and clicking it brings the window back on the
channel at the message."""
import json
import unittest
import urllib.parse

from lwhost import HostTestCase, api, open_signed_in, start_service, wait_for


class MentionsInHost(HostTestCase):
    def test_mention_in_the_tray_notifies_and_the_click_opens_the_message(self):
        base = start_service(self)
        iris = api(base, 'POST', '/auth/register',
                   {'username': 'iris', 'email': 'iris@example.org', 'password': 'correct horse battery'})
        bruno = api(base, 'POST', '/auth/register',
                    {'username': 'bruno', 'email': 'bruno@example.org', 'password': 'correct horse battery'})
        made = api(base, 'POST', '/servers', {'name': 'Atelier'}, iris['access_token'])
        general = api(base, 'GET', '/servers/' + made['id'], token=iris['access_token'])['channels'][0]
        other = api(base, 'POST', '/servers/%s/channels' % made['id'], {'name': 'annonces', 'type': 'text'},
                    iris['access_token'])
        invite = api(base, 'POST', '/servers/%s/invites' % made['id'], {}, iris['access_token'])
        api(base, 'POST', '/servers/join/' + invite['code'], {}, bruno['access_token'])

        host = self.launch(devtools=True)
        win = self.x.main_window(host.pid)
        page = self.open_page()
        open_signed_in(page, iris, '/servers/%s/channels/%s' % (made['id'], other['id']))
        wait_for(lambda: page.eval('!!document.querySelector(%s)' % json.dumps(
            'textarea[placeholder="Message dans #annonces"]')), lambda: 'the channel, page at %r' % page.eval('location.href'))
        # The host grants notifications: the page asked once after sign-in.
        wait_for(lambda: page.eval('Notification.permission') == 'granted', 'notifications granted by the host')
        # The gateway is up before the mention is sent: a message posted now arrives live. One
        # posted before the socket opened never shows by itself, so post again until one does.
        sent = []

        def live():
            text = 'bonjour %d' % len(sent)
            sent.append(text)
            api(base, 'POST', '/servers/%s/channels/%s/messages' % (made['id'], other['id']),
                {'content': text}, bruno['access_token'])
            try:
                wait_for(lambda: page.eval('document.body.innerText.includes(%s)' % json.dumps(text)), text, timeout=3)
                return True
            except AssertionError:
                return False
        wait_for(live, lambda: 'a message arriving live, sent %r' % sent, interval=0)

        self.x.request_close(win)
        self.wait_hidden(win)
        wait_for(lambda: page.eval('!document.hasFocus()'), 'the page to lose the focus')

        posted = api(base, 'POST', '/servers/%s/channels/%s/messages' % (made['id'], general['id']),
                     {'content': '@iris la <b>revue</b> commence & tu es attendue'}, bruno['access_token'])
        note = self.desktop.wait_event(lambda e: e['event'] == 'notify' and e['summary'] == 'bruno',
                                       'the mention on the notification daemon')
        # The body is the message's plain text, escaped for the daemon's markup.
        self.assertIn('@iris la', note['body'])
        self.assertIn('&amp; tu es attendue', note['body'])
        self.assertNotIn('<b>', note['body'])

        self.desktop.send(cmd='action', id=note['id'], key='default')
        self.wait_shown(win, 'the notification click to show the window')
        want = '/servers/%s/channels/%s' % (made['id'], general['id'])

        def at_message():
            href = urllib.parse.urlparse(page.eval('location.href'))
            return href.path == want and ('highlight=%s' % posted['id']) in href.query
        wait_for(at_message, lambda: 'the channel at the message, page at %r' % page.eval('location.href'))
        wait_for(lambda: page.eval('!!document.getElementById(%s)' % json.dumps('msg-' + posted['id'])),
                 'the message on screen')


if __name__ == '__main__':
    unittest.main()
