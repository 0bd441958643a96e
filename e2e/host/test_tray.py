"""The tray item as a tray host sees it over D-Bus: tooltip, menu, left click, the animated icon, and
what a broken frames folder does."""
import os
import re
import time
import unittest

from lwhost import FRAME_MESSAGE, HostTestCase, descendants, running, wait_for


def icons_seen(item, count, timeout):
    """Samples the item's icon until `count` different pictures were seen; returns them."""
    seen = set()

    def enough():
        seen.add(item.icon())
        return len(seen) >= count
    wait_for(enough, lambda: '%d different tray icons (saw %d)' % (count, len(seen)), timeout=timeout, interval=0.05)
    return seen


class TrayItem(HostTestCase):
    def test_item_has_tooltip_icon_and_menu(self):
        host = self.launch()
        self.x.main_window(host.pid)
        item = self.tray_item(host)
        tooltip = item.prop('ToolTip')  # (icon name, pixmaps, title, description)
        self.assertEqual(str(tooltip[2]), 'Lumenwick')
        name, pixmaps = item.icon()
        self.assertTrue(name or any(w > 0 and h > 0 and len(data) == w * h * 4 for w, h, data in pixmaps),
                        'the item shows no picture')
        items = item.menu_items()
        self.assertEqual([label.replace('_', '') for _id, label, _on in items], ['Afficher', 'Quitter Lumenwick'])
        self.assertTrue(all(enabled for _id, _label, enabled in items), items)

    def test_activate_shows_and_focuses_hidden_window(self):
        host = self.launch()
        win = self.x.main_window(host.pid)
        item = self.tray_item(host)
        self.x.request_close(win)
        self.wait_hidden(win)
        # The animation goes on behind the hidden window.
        icons_seen(item, 3, timeout=30)
        self.assertTrue(self.desktop.find(lambda e: e['event'] == 'new_icon'), 'icon changes without NewIcon')

        item.activate(10, 10)
        self.wait_shown(win, 'Activate (a left click) to show the window')
        self.wait_focused(win, 'Activate (a left click) to focus the window')
        self.assertEqual(self.x.windows(host.pid), [win], 'the same window comes back, no new one')

    def test_menu_show_brings_back_hidden_window(self):
        host = self.launch()
        win = self.x.main_window(host.pid)
        item = self.tray_item(host)
        self.x.request_close(win)
        self.wait_hidden(win)
        item.click('Afficher')
        self.wait_shown(win, '"Afficher" to show the window')
        self.wait_focused(win, '"Afficher" to focus the window')

    def test_menu_quit_ends_program_with_zero(self):
        for hidden in (False, True):
            with self.subTest(window_hidden=hidden):
                host = self.launch()
                win = self.x.main_window(host.pid)
                item = self.tray_item(host)
                if hidden:
                    self.x.request_close(win)
                    self.wait_hidden(win)
                helpers = wait_for(lambda: descendants(host.pid), 'the engine helper processes')
                item.click('Quitter Lumenwick')
                self.assertEqual(host.wait_exit('"Quitter Lumenwick"'), 0, host.stderr())
                # Engine helpers leave with it.
                wait_for(lambda: not any(running(p) for p in helpers),
                         lambda: 'the engine processes to end, left: %r' % [p for p in helpers if running(p)])


class BrokenFrames(HostTestCase):
    CASES = [
        ('missing f5.png', None),
        ('f5.png not a PNG', b'this is not a picture\n'),
        ('f5.png cut short', 'truncate'),
    ]

    def test_bad_frame_keeps_static_icon_and_says_so_once(self):
        for name, content in self.CASES:
            with self.subTest(name):
                binary = self.copy_install(name.replace(' ', '-').replace('.', ''))
                frame = os.path.join(os.path.dirname(binary), 'icons', 'tray-frames', 'f5.png')
                if content is None:
                    os.remove(frame)
                elif content == 'truncate':
                    with open(frame, 'rb') as f:
                        head = f.read(40)
                    with open(frame, 'wb') as f:
                        f.write(head)
                else:
                    with open(frame, 'wb') as f:
                        f.write(content)

                host = self.launch(binary=binary)
                win = self.x.main_window(host.pid)
                item = self.tray_item(host)
                lines = wait_for(lambda: [l for l in host.stderr().splitlines() if l.startswith(FRAME_MESSAGE)],
                                 lambda: 'the frame message on stderr, got:\n' + host.stderr())
                self.assertEqual(len(lines), 1, host.stderr())
                self.assertRegex(lines[0], '^' + re.escape(FRAME_MESSAGE) + r'\S.*$')

                # Static icon: over a span in which the animation would change it about ten times.
                first = item.icon()
                end = time.monotonic() + 2.5
                while time.monotonic() < end:
                    self.assertEqual(item.icon(), first, 'the icon changed although a frame is bad')
                    time.sleep(0.1)
                self.assertEqual([l for l in host.stderr().splitlines() if l.startswith(FRAME_MESSAGE)], lines,
                                 'the message is printed once only')

                # Otherwise the program runs as usual.
                self.x.request_close(win)
                self.wait_hidden(win)
                item.activate(0, 0)
                self.wait_shown(win)
                item.click('Quitter Lumenwick')
                self.assertEqual(host.wait_exit('"Quitter Lumenwick"'), 0, host.stderr())


if __name__ == '__main__':
    unittest.main()
