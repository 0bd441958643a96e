"""A voice message recorded in the desktop program: the engine asks for the microphone, the host
grants it, the recording (from the engine's fake device) is posted and uploaded, and the timeline
shows a player whose recording decodes."""
import json
import os
import unittest

from lwhost import HostTestCase, api, owner_of_community, start_service, wait_for


def button(label):
    return ('[...document.querySelectorAll("button")].find((b) => '
            '(b.getAttribute("aria-label") || b.textContent.trim()) === %s)' % json.dumps(label))


class VoiceInHost(HostTestCase):
    def test_record_and_send_a_voice_message(self):
        base = start_service(self)
        user, made, channel = owner_of_community(base, 'ines', 'Studio')
        token = user['access_token']
        _host, win, page, _composer = self.open_channel(user, made, channel, env={'LUMENWICK_FAKE_MEDIA': '1'})
        record = button('Enregistrer un message vocal')
        wait_for(lambda: page.eval('!!%s' % record), lambda: 'the voice button, page at %r' % page.eval('location.href'))

        page.eval('%s.click()' % record, gesture=True)
        stop = button("Arrêter l'enregistrement")
        wait_for(lambda: page.eval('!!%s' % stop), 'the recorder to start')
        wait_for(lambda: page.eval('document.body.innerText.includes("0:02")'), 'two seconds of recording')
        page.eval('%s.click()' % stop, gesture=True)
        send = button('Envoyer le message vocal')
        wait_for(lambda: page.eval('!!%s' % send), 'the recording to be ready')
        self.x.screenshot(win, os.path.join(self.tmp, 'recorded.png'))
        page.eval('%s.click()' % send, gesture=True)

        # The server holds the message with its recording.
        def voice_message():
            rows = api(base, 'GET', '/servers/%s/channels/%s/messages' % (made['id'], channel['id']), token=token)
            return next((m for m in rows if (m.get('content') or '').startswith('🎤 Message vocal (0:0')
                         and m.get('attachments')), None)
        message = wait_for(voice_message, 'the voice message with its recording on the server')
        attachment = message['attachments'][0]
        self.assertRegex(attachment['filename'], r'^voice-\d+\.webm$')
        self.assertGreater(attachment['size'], 1000)

        # The timeline's player decodes it.
        player = 'document.querySelector(\'[id^="msg-"] audio[src*="/uploads/"], [id^="msg-"] video[src*="/uploads/"]\')'
        wait_for(lambda: page.eval('!!%s' % player), 'the player in the timeline')
        page.eval('%s.load()' % player)
        wait_for(lambda: page.eval('%s.readyState >= 1 && %s.duration > 0' % (player, player)),
                 lambda: 'the recording to decode (state %r, error %r)' % (
                     page.eval('%s.readyState' % player), page.eval('%s.error && %s.error.code' % (player, player))))


if __name__ == '__main__':
    unittest.main()
