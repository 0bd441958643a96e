"""One copy per user: a second start hands over to the running copy, and a copy that was killed does
not lock the next one out."""
import os
import signal
import stat
import unittest

from lwhost import HostTestCase, START_TIMEOUT, STEP_TIMEOUT, wait_for


def sockets_under(*folders):
    """Socket files named after the program (the engine keeps its own sockets elsewhere)."""
    found = []
    for folder in folders:
        for dirpath, _dirs, files in os.walk(folder):
            for name in files:
                path = os.path.join(dirpath, name)
                if 'lumenwick' not in name.lower():
                    continue
                try:
                    if stat.S_ISSOCK(os.lstat(path).st_mode):
                        found.append(path)
                except OSError:
                    pass
    return found


class SingleInstance(HostTestCase):
    def _second_start(self, args):
        """Starts another copy; returns its exit code and whether it ever showed a window."""
        second = self.launch(args=args)
        own_windows = []

        def ended():
            own_windows.extend(w for w in self.x.windows(second.pid, title=None) if self.x.viewable(w))
            return second.proc.poll() is not None
        # It should end at once, long before an engine could start.
        wait_for(ended, lambda: 'the second start to end; it still runs%s' % (
            ', with a window of its own (it took the single-instance socket over)' if own_windows else ''),
            timeout=STEP_TIMEOUT * 1.5)
        return second.proc.returncode, own_windows, second

    def test_second_start_brings_back_the_running_window(self):
        first = self.launch(devtools=True)
        win = self.x.main_window(first.pid)
        self.tray_item(first)
        page = self.open_page()
        where = page.eval('location.href')
        for args in ([], ['lumenwick://invite/abc']):
            with self.subTest(args=args):
                self.x.request_close(win)
                self.wait_hidden(win)
                code, own_windows, second = self._second_start(args)
                self.assertEqual(code, 0, second.stderr())
                self.assertEqual(own_windows, [], 'the second start opened a window of its own')
                self.wait_shown(win, 'the running copy to show its window')
                self.wait_focused(win, 'the running copy to focus its window')
                self.assertTrue(first.alive())
                # The link only brings the window forward: the client stays where it was.
                self.assertEqual(page.eval('location.href'), where)
        # Already visible: a further start changes nothing but the focus.
        code, own_windows, second = self._second_start([])
        self.assertEqual((code, own_windows), (0, []), second.stderr())
        self.assertTrue(self.x.viewable(win))

    def test_socket_left_by_killed_copy_does_not_block_next_start(self):
        first = self.launch()
        self.x.main_window(first.pid)
        runtime = self.env["XDG_RUNTIME_DIR"]
        wait_for(lambda: sockets_under(runtime), 'the single-instance socket in XDG_RUNTIME_DIR')
        os.killpg(first.pid, signal.SIGKILL)
        first.proc.wait(START_TIMEOUT)
        self.assertTrue(sockets_under(runtime), 'the killed copy left its socket behind')

        second = self.launch()
        win = self.x.main_window(second.pid)
        self.assertTrue(second.alive(), second.stderr())
        # And it really is the running copy now: a third start hands over to it.
        self.x.request_close(win)
        self.wait_hidden(win)
        code, own_windows, third = self._second_start([])
        self.assertEqual((code, own_windows), (0, []), third.stderr())
        self.wait_shown(win, 'the new running copy to show its window for a third start')


if __name__ == '__main__':
    unittest.main()
