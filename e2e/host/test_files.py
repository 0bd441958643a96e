"""Files in the desktop program: a file chosen in the composer is uploaded through the engine, its
link in the timeline goes to the system opener (which fetches it as an attachment), and the
channel's export is written to the user's download folder by the host."""
import glob
import json
import os
import unittest
import urllib.request

from lwhost import HostTestCase, choose_files, owner_of_community, start_service, wait_for


class FilesInHost(HostTestCase):
    def opened(self):
        if not os.path.exists(self.opener_log):
            return []
        with open(self.opener_log) as f:
            return f.read().splitlines()

    def test_upload_open_and_export(self):
        base = start_service(self)
        user, made, channel = owner_of_community(base, 'hugo', 'Forge')
        _host, win, page, composer = self.open_channel(user, made, channel)

        # A file chosen in the composer, sent with a text.
        report = os.path.join(self.tmp, 'rapport final.txt')
        with open(report, 'w') as f:
            f.write('Bilan du trimestre\n' * 50)
        choose_files(page, [report])
        wait_for(lambda: page.eval('document.body.innerText.includes("rapport final.txt")'), 'the file in the tray')
        page.eval('''(() => {
          const area = %s;
          const set = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set;
          set.call(area, 'Voici le rapport');
          area.dispatchEvent(new Event('input', { bubbles: true }));
        })()''' % composer)
        page.eval('[...document.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === "Envoyer" || b.textContent.trim() === "Envoyer").click()',
                  gesture=True)
        link = 'document.querySelector(\'[id^="msg-"] a[href*="/uploads/"]\')'
        wait_for(lambda: page.eval('!!%s' % link), 'the uploaded file in the timeline')
        href = page.eval('%s.href' % link)
        self.assertRegex(href, r'^http://127\.0\.0\.1:8080/uploads/[0-9a-f]{32}\.txt$')
        self.x.screenshot(win, os.path.join(self.tmp, 'uploaded.png'))

        # Its link goes to the system opener, and what the opener fetches is the file, as an attachment.
        page.eval('%s.click()' % link, gesture=True)
        wait_for(lambda: href in self.opened(), lambda: 'the file link at the opener, got %r' % self.opened())
        # A later link known to reach the opener: once it has, a second opening of the file would have too.
        sentinel = 'https://example.org/sentinel'
        page.eval('''(() => {
          const a = document.createElement('a');
          a.href = %s;
          a.target = '_blank';
          document.body.appendChild(a);
          a.click();
          a.remove();
        })()''' % json.dumps(sentinel), gesture=True)
        wait_for(lambda: sentinel in self.opened(), lambda: 'the sentinel at the opener, got %r' % self.opened())
        self.assertEqual(self.opened(), [href, sentinel], 'the file opened once')
        with urllib.request.urlopen(href, timeout=30) as r:
            self.assertEqual(r.read().decode(), 'Bilan du trimestre\n' * 50)
            self.assertTrue(r.headers['Content-Disposition'].startswith('attachment'), r.headers['Content-Disposition'])
            self.assertEqual(r.headers['X-Content-Type-Options'], 'nosniff')

        # The export goes through the host's download handler into the download folder.
        page.eval('[...document.querySelectorAll("button")].find((b) => (b.getAttribute("aria-label") || "").startsWith("Exporter la conversation")).click()',
                  gesture=True)
        folder = os.path.join(self.tmp, 'home', 'Downloads')
        wait_for(lambda: glob.glob(os.path.join(folder, 'lumenwick-*.txt')),
                 lambda: 'the export in %s, have %r' % (folder, os.listdir(os.path.join(self.tmp, 'home'))))
        exported = glob.glob(os.path.join(folder, 'lumenwick-*.txt'))[0]
        def written():
            with open(exported, encoding='utf-8') as f:
                return f.read()
        wait_for(lambda: 'Voici le rapport' in written(), 'the export to be written')
        text = written()
        self.assertTrue(text.startswith('# Conversation — #%s\n' % channel['name']), text)
        self.assertIn('hugo: Voici le rapport', text)
        self.assertIn('[Pièce jointe: rapport final.txt]', text)


if __name__ == '__main__':
    unittest.main()
