"""The image viewer in the desktop program: its download goes through the host's download handler
into the user's download folder with the image's bytes, and its copy puts a PNG of the image on the
system clipboard."""
import glob
import json
import os
import struct
import subprocess
import unittest
import urllib.request
import zlib

from lwhost import HostTestCase, choose_files, owner_of_community, start_service, wait_for


def png(width, height):
    """A small PNG of two colour bands, so a decoded copy can be told from a blank one."""
    rows = b''
    for y in range(height):
        colour = b'\xd0\x30\x30' if y < height // 2 else b'\x30\x30\xd0'
        rows += b'\x00' + colour * width

    def chunk(kind, body):
        return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)
    header = struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0)
    return b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b'')


def png_size(data):
    if not data.startswith(b'\x89PNG\r\n\x1a\n'):
        return None
    return struct.unpack('>II', data[16:24])


class ViewerInHost(HostTestCase):
    def clipboard(self, target):
        r = subprocess.run(['xclip', '-selection', 'clipboard', '-t', target, '-o'], env=self.env,
                           capture_output=True, timeout=10)
        return r.stdout if r.returncode == 0 else b''

    def click(self, page, label):
        page.eval('document.querySelector(%s).click()' % json.dumps('button[aria-label="%s"]' % label), gesture=True)

    def test_download_writes_the_file_and_copy_fills_the_clipboard(self):
        base = start_service(self)
        user, made, channel = owner_of_community(base, 'iris', 'Atelier')
        _host, win, page, _composer = self.open_channel(user, made, channel)

        picture = os.path.join(self.tmp, 'maquette.png')
        original = png(64, 48)
        with open(picture, 'wb') as f:
            f.write(original)
        choose_files(page, [picture])
        wait_for(lambda: page.eval('!!document.querySelector(\'button[aria-label="Retirer maquette.png"]\')'), 'the image in the tray')
        page.eval('[...document.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === "Envoyer" || b.textContent.trim() === "Envoyer").click()',
                  gesture=True)
        image = 'document.querySelector(\'[id^="msg-"] button[aria-label="maquette.png"] img\')'
        wait_for(lambda: page.eval('!!%s && %s.complete && %s.naturalWidth > 0' % (image, image, image)),
                 'the image in the timeline')
        src = page.eval('%s.src' % image)
        with urllib.request.urlopen(src, timeout=30) as r:
            served = r.read()
        self.assertEqual(png_size(served), (64, 48), 'the server serves the image')

        self.click(page, 'maquette.png')
        wait_for(lambda: page.eval('!!document.querySelector(\'[aria-label="Visionneuse d\\\'images"]\')'), 'the viewer')
        self.x.screenshot(win, os.path.join(self.tmp, 'viewer.png'))

        # Download: a Blob address the host's handler writes into the download folder.
        self.click(page, "Télécharger l'image")
        folder = os.path.join(self.tmp, 'home', 'Downloads')
        name = src.rsplit('/', 1)[-1]
        target = os.path.join(folder, name)

        def written():
            if not os.path.exists(target):
                return None
            with open(target, 'rb') as f:
                data = f.read()
            return data if data == served else None
        wait_for(written, lambda: 'the image written as %s, folder has %r' % (
            name, os.listdir(folder) if os.path.isdir(folder) else 'no folder'))
        self.assertEqual(glob.glob(os.path.join(folder, '*.crdownload')), [], 'no partial file left')

        # Copy: the clipboard offers a PNG of the same size. The engine writes the clipboard only
        # for a focused page, and Xvfb has no window manager to focus the window on a click.
        self.x.focus(win)
        wait_for(lambda: page.eval('document.hasFocus()'), 'the page to have the focus')
        self.click(page, "Copier l'image")
        wait_for(lambda: page.eval('document.body.innerText.includes("Image copiée")'),
                 lambda: 'the copy toast, page shows %r' % page.eval('document.body.innerText.slice(-300)'))
        wait_for(lambda: b'image/png' in self.clipboard('TARGETS'),
                 lambda: 'image/png on the clipboard, targets %r' % self.clipboard('TARGETS'))
        self.assertEqual(png_size(self.clipboard('image/png')), (64, 48))


if __name__ == '__main__':
    unittest.main()
