"""The main window: how it first appears, what a close request does with and without a tray host, and
its geometry across a quit and a restart."""
import json
import os
import unittest

from lwhost import HostTestCase, distinct_colours, wait_for


class MainWindow(HostTestCase):
    def test_first_start_shows_titled_window_at_default_size(self):
        host = self.launch()
        win = self.x.main_window(host.pid)
        self.assertEqual(self.x.title(win), 'Lumenwick')
        wait_for(lambda: self.x.geometry(win)[2:] == (1280, 800),
                 lambda: 'the window to be 1280 x 800 (is %r)' % (self.x.geometry(win)[2:],))
        self.assertEqual(self.x.min_size(win), (940, 600))
        self.assertEqual(len(self.x.windows(host.pid)), 1, 'one main window only')

        # The embedded client draws something: a blank (one-colour) window means no page was shown.
        shot = os.path.join(self.tmp, 'window.png')

        def drawn():
            _path, raw, w, h = self.x.screenshot(win, shot)
            return distinct_colours(raw, w, h) > 8
        wait_for(drawn, 'the page to be drawn in the window (see %s)' % shot)
        self.assertTrue(host.alive())

    def test_close_request_hides_window_and_keeps_process(self):
        host = self.launch()
        win = self.x.main_window(host.pid)
        self.tray_item(host)
        self.x.request_close(win)
        self.wait_hidden(win, 'the close request to hide the window')
        # Still running, and its window still exists for the tray to bring back.
        self.assertTrue(host.alive(), 'the close request ended the program:\n' + host.stderr())
        self.assertEqual(self.x.windows(host.pid), [win])


class MainWindowWithoutTrayHost(HostTestCase):
    # A desktop with no tray host (plain GNOME): nothing could bring a hidden window back.
    tray_host = False

    def test_close_request_ends_program_with_zero(self):
        host = self.launch()
        win = self.x.main_window(host.pid)
        self.x.request_close(win)
        code = host.wait_exit('a close request without a tray host')
        self.assertEqual(code, 0, host.stderr())


class WindowState(HostTestCase):
    def _quit(self, host):
        self.tray_item(host).click('Quitter Lumenwick')
        self.assertEqual(host.wait_exit('"Quitter Lumenwick"'), 0, host.stderr())

    def _place(self, host, x, y, w, h):
        win = self.x.main_window(host.pid)
        self.x.move_resize(win, x, y, w, h)
        wait_for(lambda: self.x.geometry(win) == (x, y, w, h), 'the window to move to %r' % ((x, y, w, h),))
        return win

    def test_geometry_comes_back_after_quit_and_restart(self):
        first = self.launch()
        self._place(first, 130, 95, 1010, 690)
        self._quit(first)
        files = self.state_files()
        self.assertEqual(len(files), 1, 'one window-state file under XDG_CONFIG_HOME, found %r' % files)

        second = self.launch()
        win = self.x.main_window(second.pid)
        wait_for(lambda: self.x.geometry(win) == (130, 95, 1010, 690),
                 lambda: 'the window back at (130, 95, 1010, 690), is %r' % (self.x.geometry(win),))

    def test_unreadable_state_file_gives_defaults(self):
        first = self.launch()
        self._place(first, 200, 150, 1000, 700)
        self._quit(first)
        [path] = self.state_files()
        with open(path) as f:
            saved = f.read()
        cases = [
            ('truncated', saved[:len(saved) // 2]),
            ('not json', '\x00\xff garbage {'),
            ('wrong shape', json.dumps(['x', 1, None])),
            ('empty', ''),
        ]
        for name, content in cases:
            with self.subTest(name):
                with open(path, 'w') as f:
                    f.write(content)
                host = self.launch()
                win = self.x.main_window(host.pid)
                wait_for(lambda: self.x.geometry(win)[2:] == (1280, 800),
                         lambda: 'default size with a %s state file, is %r' % (name, self.x.geometry(win)))
                self.assertTrue(host.alive())
                self._quit(host)

    def test_position_off_every_screen_is_not_restored(self):
        first = self.launch()
        # Xvfb's only screen is 1920 x 1080; this lies wholly to the right of it.
        self._place(first, 4000, 3000, 1000, 700)
        self._quit(first)

        second = self.launch()
        win = self.x.main_window(second.pid)

        def on_screen():
            x, y, w, h = self.x.geometry(win)
            return x + w > 0 and y + h > 0 and x < 1920 and y < 1080
        wait_for(on_screen, lambda: 'the window on the screen, is %r' % (self.x.geometry(win),))


if __name__ == '__main__':
    unittest.main()
