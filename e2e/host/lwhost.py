"""Harness for driving the real desktop host: a private X server (Xvfb), a private session bus with
stand-in desktop services, the host process, its X11 window, its tray item and its page.

Everything polls with a deadline; nothing relies on a fixed sleep to be in sync.
"""
import base64
import glob
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request
import zlib

import dbus
from Xlib import X, Xatom, display as xdisplay, protocol

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, '..', '..'))
HOST_BIN = os.environ.get('LW_HOST_BIN') or os.path.join(ROOT, 'build', 'bin', 'lumenwick')
PYTHON = '/usr/bin/python3'

# Shared machines are slow: deadlines are generous and only bound how long a failure takes to show.
START_TIMEOUT = float(os.environ.get('LW_HOST_START_TIMEOUT', '90'))
STEP_TIMEOUT = float(os.environ.get('LW_HOST_STEP_TIMEOUT', '30'))

FRAME_MESSAGE = '[Lumenwick] Animation icône tray désactivée (chargement frames échoué) : '


def wait_for(predicate, what, timeout=STEP_TIMEOUT, interval=0.1):
    """Polls until predicate() returns something truthy and returns it; fails the test otherwise.

    `what` may be a callable, so that the failure message tells the state at the deadline."""
    end = time.monotonic() + timeout
    last_error = None
    while True:
        try:
            value = predicate()
            if value:
                return value
        except (dbus.exceptions.DBusException, OSError, ConnectionError) as exc:
            last_error = exc
        if time.monotonic() > end:
            detail = ' (last error: %s)' % last_error if last_error else ''
            what = what() if callable(what) else what
            raise AssertionError('timed out after %.0f s waiting for %s%s' % (timeout, what, detail))
        time.sleep(interval)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def kill_group(proc, grace=5.0):
    """Ends a process started in its own session, with the engine processes it spawned."""
    if proc is None:
        return
    try:
        own_group = os.getpgid(proc.pid) == proc.pid
    except ProcessLookupError:
        own_group = False
    if proc.poll() is None:
        try:
            if own_group:
                os.killpg(proc.pid, signal.SIGTERM)
            else:
                proc.terminate()
        except ProcessLookupError:
            pass
        try:
            proc.wait(grace)
        except subprocess.TimeoutExpired:
            pass
    try:
        if own_group:
            os.killpg(proc.pid, signal.SIGKILL)
        elif proc.poll() is None:
            proc.kill()
    except ProcessLookupError:
        pass
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        pass


def descendants(pid):
    """Every live process below pid (the engine's helper processes)."""
    children = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(')') + 2:].split()
        if fields[0] != 'Z':
            children.setdefault(int(fields[1]), []).append(int(entry))
    found, todo = [], [pid]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def running(pid):
    try:
        with open('/proc/%d/stat' % pid) as f:
            stat = f.read()
    except OSError:
        return False
    return stat[stat.rindex(')') + 2:].split()[0] != 'Z'


# --------------------------------------------------------------------------------------------------
# Display and bus


class Xvfb:
    def __init__(self, workdir, size='1920x1080x24'):
        read_fd, write_fd = os.pipe()
        self.log = open(os.path.join(workdir, 'xvfb.log'), 'wb')
        self.proc = subprocess.Popen(
            ['Xvfb', '-displayfd', str(write_fd), '-screen', '0', size, '-nolisten', 'tcp', '+extension', 'GLX'],
            pass_fds=(write_fd,), stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        os.close(write_fd)
        number = b''
        with os.fdopen(read_fd, 'rb') as pipe:
            end = time.monotonic() + START_TIMEOUT
            while not number.endswith(b'\n'):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
                if time.monotonic() > end:
                    break
        if not number.strip():
            self.close()
            raise RuntimeError('Xvfb did not start (see %s)' % self.log.name)
        self.display = ':' + number.decode().strip()

    def close(self):
        kill_group(self.proc)
        self.log.close()


class SessionBus:
    """A private session bus, as dbus-run-session makes one, but one per test."""

    def __init__(self, workdir):
        self.log = open(os.path.join(workdir, 'dbus.log'), 'wb')
        self.proc = subprocess.Popen(['dbus-daemon', '--session', '--nofork', '--nopidfile', '--print-address=1'],
                                     stdout=subprocess.PIPE, stderr=self.log, start_new_session=True)
        self.address = self.proc.stdout.readline().decode().strip()
        if not self.address:
            self.close()
            raise RuntimeError('dbus-daemon did not start (see %s)' % self.log.name)
        self._conn = None

    @property
    def conn(self):
        if self._conn is None:
            self._conn = dbus.bus.BusConnection(self.address)
        return self._conn

    def pid_of(self, name):
        return int(self.conn.call_blocking('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus',
                                           'GetConnectionUnixProcessID', 's', (name,)))

    def close(self):
        if self._conn is not None:
            self._conn.close()
        kill_group(self.proc)
        self.proc.stdout.close()
        self.log.close()


class FakeDesktop:
    """The tray host and notification daemon of fake_desktop.py, with the events it reported."""

    def __init__(self, env, workdir, tray_host=True, notifications=True):
        args = [PYTHON, os.path.join(HERE, 'fake_desktop.py')]
        if not tray_host:
            args.append('--no-watcher')
        if not notifications:
            args.append('--no-notifications')
        self.log = open(os.path.join(workdir, 'fake-desktop.log'), 'wb')
        self.proc = subprocess.Popen(args, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log,
                                     start_new_session=True)
        self.events = []
        self._cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self.wait_event(lambda e: e['event'] == 'ready', 'the fake desktop services', timeout=START_TIMEOUT)

    def _read(self):
        for line in self.proc.stdout:
            try:
                event = json.loads(line)
            except ValueError:
                continue
            event['t'] = time.monotonic()
            with self._cond:
                self.events.append(event)
                self._cond.notify_all()

    def find(self, predicate):
        with self._cond:
            return [e for e in self.events if predicate(e)]

    def wait_event(self, predicate, what, timeout=STEP_TIMEOUT):
        end = time.monotonic() + timeout
        with self._cond:
            while True:
                for e in self.events:
                    if predicate(e):
                        return e
                remaining = end - time.monotonic()
                if remaining <= 0 or self.proc.poll() is not None:
                    raise AssertionError('timed out waiting for %s; events seen: %s' % (what, self.events[-20:]))
                self._cond.wait(min(remaining, 0.5))

    def send(self, **cmd):
        self.proc.stdin.write((json.dumps(cmd) + '\n').encode())
        self.proc.stdin.flush()

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        kill_group(self.proc)
        self.proc.stdout.close()
        self.log.close()


# --------------------------------------------------------------------------------------------------
# The host process


class Host:
    def __init__(self, args, env, workdir, name):
        self.stdout_path = os.path.join(workdir, name + '.stdout')
        self.stderr_path = os.path.join(workdir, name + '.stderr')
        self._out = open(self.stdout_path, 'wb')
        self._err = open(self.stderr_path, 'wb')
        self.started = time.monotonic()
        self.proc = subprocess.Popen(args, env=env, stdout=self._out, stderr=self._err, stdin=subprocess.DEVNULL,
                                     start_new_session=True)
        self.pid = self.proc.pid

    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, what, timeout=STEP_TIMEOUT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise AssertionError('the host did not end after %s within %.0f s' % (what, timeout)) from None

    def stderr(self):
        self._err.flush()
        with open(self.stderr_path, 'rb') as f:
            return f.read().decode('utf-8', 'replace')

    def close(self):
        kill_group(self.proc)
        self._out.close()
        self._err.close()


# --------------------------------------------------------------------------------------------------
# X11


class X11:
    def __init__(self, display_name):
        self.d = xdisplay.Display(display_name)
        self.root = self.d.screen().root
        self.a = {n: self.d.intern_atom(n) for n in (
            '_NET_WM_NAME', '_NET_WM_PID', 'UTF8_STRING', 'WM_PROTOCOLS', 'WM_DELETE_WINDOW')}

    def close(self):
        self.d.close()

    def _prop(self, win, atom, type_=X.AnyPropertyType):
        try:
            p = win.get_full_property(atom, type_)
        except Exception:
            return None
        return p.value if p else None

    def title(self, win):
        v = self._prop(win, self.a['_NET_WM_NAME'], self.a['UTF8_STRING'])
        if v is None:
            v = self._prop(win, Xatom.WM_NAME)
        if isinstance(v, bytes):
            return v.decode('utf-8', 'replace')
        return v

    def pid(self, win):
        v = self._prop(win, self.a['_NET_WM_PID'], Xatom.CARDINAL)
        return int(v[0]) if v is not None and len(v) else None

    def windows(self, pid, title='Lumenwick'):
        """Top-level windows of a process with the given title (mapped or not)."""
        self.d.sync()
        found = []
        for w in self.root.query_tree().children:
            try:
                if self.pid(w) == pid and (title is None or self.title(w) == title):
                    found.append(w)
            except Exception:
                continue
        return found

    def viewable(self, win):
        try:
            return win.get_attributes().map_state == X.IsViewable
        except Exception:
            return False

    def main_window(self, pid, timeout=START_TIMEOUT):
        """The host's main window once it is on screen."""
        def find():
            shown = [w for w in self.windows(pid) if self.viewable(w)]
            return shown[0] if shown else None
        return wait_for(find, 'a viewable window titled "Lumenwick" from pid %d' % pid, timeout=timeout)

    def geometry(self, win):
        self.d.sync()
        g = win.get_geometry()
        pos = win.translate_coords(self.root, 0, 0)
        return (-pos.x, -pos.y, g.width, g.height)

    def min_size(self, win):
        hints = win.get_wm_normal_hints()
        if hints is None or not (hints.flags & 16):  # PMinSize
            return None
        return (hints.min_width, hints.min_height)

    def focus(self, win):
        """Gives the window the input focus, as a click in it would under a window manager."""
        win.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.d.sync()

    def focused(self, win):
        """True when the input focus is on the window or inside it."""
        self.d.sync()
        focus = self.d.get_input_focus().focus
        if not hasattr(focus, 'id'):
            return False
        while focus.id not in (0, self.root.id):
            if focus.id == win.id:
                return True
            focus = focus.query_tree().parent
        return False

    def request_close(self, win):
        """What a window manager sends when the user clicks the close button."""
        ev = protocol.event.ClientMessage(window=win, client_type=self.a['WM_PROTOCOLS'],
                                          data=(32, [self.a['WM_DELETE_WINDOW'], X.CurrentTime, 0, 0, 0]))
        win.send_event(ev, event_mask=X.NoEventMask)
        self.d.flush()

    def move_resize(self, win, x, y, w, h):
        """Moves the window as a window manager would (none runs under Xvfb)."""
        win.configure(x=x, y=y, width=w, height=h)
        self.d.sync()
        # The synthetic event is what tells a client its position when a window manager moved it.
        ev = protocol.event.ConfigureNotify(event=win, window=win, above_sibling=X.NONE, x=x, y=y, width=w, height=h,
                                            border_width=0, override=False)
        win.send_event(ev, event_mask=X.StructureNotifyMask)
        self.d.sync()

    def screenshot(self, win, path):
        """Writes what the window shows as a PNG (read back from the screen, so it is what a user sees)."""
        x, y, w, h = self.geometry(win)
        img = self.root.get_image(x, y, w, h, X.ZPixmap, 0xffffffff)
        data = img.data if isinstance(img.data, bytes) else img.data.encode('latin-1')
        stride = len(data) // h
        rows = []
        for row in range(h):
            line = data[row * stride: row * stride + w * 4]
            rgb = bytearray(w * 3)
            rgb[0::3] = line[2::4]
            rgb[1::3] = line[1::4]
            rgb[2::3] = line[0::4]
            rows.append(b'\x00' + bytes(rgb))
        raw = b''.join(rows)

        def chunk(kind, body):
            return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body) & 0xffffffff)

        png = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 2, 0, 0, 0)) + \
            chunk(b'IDAT', zlib.compress(raw, 6)) + chunk(b'IEND', b'')
        with open(path, 'wb') as f:
            f.write(png)
        return path, raw, w, h


def distinct_colours(raw, w, h, step=7):
    """How many different colours a sample of the screenshot's pixels holds (a blank window has one)."""
    seen = set()
    stride = 1 + w * 3
    for y in range(0, h, step):
        for x in range(0, w, step):
            o = y * stride + 1 + x * 3
            seen.add(raw[o:o + 3])
    return len(seen)


# --------------------------------------------------------------------------------------------------
# Tray item over D-Bus


class TrayItem:
    ITEM = 'org.kde.StatusNotifierItem'
    MENU = 'com.canonical.dbusmenu'

    def __init__(self, bus, service, path):
        self.bus, self.service, self.path = bus, service, path

    def prop(self, name):
        return self.bus.conn.call_blocking(self.service, self.path, 'org.freedesktop.DBus.Properties', 'Get', 'ss',
                                           (self.ITEM, name))

    def icon(self):
        """What the tray shows now: the icon name and pixels."""
        name = str(self.prop('IconName'))
        pixmaps = self.prop('IconPixmap')
        return (name, tuple((int(w), int(h), bytes(data)) for w, h, data in pixmaps))

    def activate(self, x=0, y=0):
        self.bus.conn.call_blocking(self.service, self.path, self.ITEM, 'Activate', 'ii', (x, y))

    def menu_path(self):
        return str(self.prop('Menu'))

    def menu_items(self):
        """Visible entries of the menu's top level: (id, label, enabled), separators left out."""
        path = self.menu_path()
        try:
            self.bus.conn.call_blocking(self.service, path, self.MENU, 'AboutToShow', 'i', (0,))
        except dbus.exceptions.DBusException:
            pass
        _revision, layout = self.bus.conn.call_blocking(self.service, path, self.MENU, 'GetLayout', 'iias',
                                                        (0, -1, []))
        items = []
        for child in layout[2]:
            cid, props = int(child[0]), child[1]
            if str(props.get('type', 'standard')) == 'separator' or not bool(props.get('visible', True)):
                continue
            items.append((cid, str(props.get('label', '')), bool(props.get('enabled', True))))
        return items

    def click(self, label):
        for cid, text, _enabled in self.menu_items():
            if text.replace('_', '') == label:
                self.bus.conn.call_blocking(self.service, self.menu_path(), self.MENU, 'Event', 'isvu',
                                            (cid, 'clicked', dbus.Int32(0, variant_level=1), dbus.UInt32(0)))
                return
        raise AssertionError('no menu item %r in %r' % (label, self.menu_items()))


# --------------------------------------------------------------------------------------------------
# The page, through the engine's DevTools protocol


class WebSocket:
    """Just enough of RFC 6455 for the DevTools protocol: text frames, ping, close."""

    def __init__(self, url, timeout=STEP_TIMEOUT):
        assert url.startswith('ws://')
        hostport, _, path = url[5:].partition('/')
        host, _, port = hostport.partition(':')
        self.sock = socket.create_connection((host, int(port or 80)), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall(('GET /%s HTTP/1.1\r\nHost: %s\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
                           'Sec-WebSocket-Key: %s\r\nSec-WebSocket-Version: 13\r\n\r\n' % (path, hostport, key)).encode())
        head = b''
        while b'\r\n\r\n' not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise ConnectionError('DevTools closed the connection during the handshake')
            head += chunk
        if b' 101 ' not in head.split(b'\r\n', 1)[0]:
            raise ConnectionError('DevTools refused the WebSocket: %r' % head)

    def _recv_exact(self, n):
        buf = b''
        while len(buf) < n:
            chunk = self.sock.recv(n - len(buf))
            if not chunk:
                raise ConnectionError('DevTools connection closed')
            buf += chunk
        return buf

    def send(self, text):
        payload = text.encode()
        header = bytearray([0x81])
        n = len(payload)
        if n < 126:
            header.append(0x80 | n)
        elif n < 65536:
            header.append(0x80 | 126)
            header += struct.pack('>H', n)
        else:
            header.append(0x80 | 127)
            header += struct.pack('>Q', n)
        mask = os.urandom(4)
        self.sock.sendall(bytes(header) + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def _send_control(self, opcode, payload=b''):
        mask = os.urandom(4)
        self.sock.sendall(bytes([0x80 | opcode, 0x80 | len(payload)]) + mask +
                          bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def recv(self):
        message = b''
        while True:
            b0, b1 = self._recv_exact(2)
            opcode, n = b0 & 0x0f, b1 & 0x7f
            if n == 126:
                n = struct.unpack('>H', self._recv_exact(2))[0]
            elif n == 127:
                n = struct.unpack('>Q', self._recv_exact(8))[0]
            payload = self._recv_exact(n)
            if opcode == 0x9:
                self._send_control(0xA, payload)
                continue
            if opcode == 0x8:
                raise ConnectionError('DevTools closed the WebSocket')
            if opcode in (0x0, 0x1, 0x2):
                message += payload
                if b0 & 0x80:
                    return message.decode('utf-8')

    def close(self):
        try:
            self._send_control(0x8)
        except OSError:
            pass
        self.sock.close()


class JsError(AssertionError):
    pass


class Page:
    def __init__(self, ws_url):
        self.ws = WebSocket(ws_url)
        self._next = 0

    def call(self, method, **params):
        self._next += 1
        mid = self._next
        self.ws.send(json.dumps({'id': mid, 'method': method, 'params': params}))
        while True:
            msg = json.loads(self.ws.recv())
            if msg.get('id') == mid:
                if 'error' in msg:
                    raise JsError('%s failed: %s' % (method, msg['error']))
                return msg['result']

    def eval(self, expression, gesture=False):
        r = self.call('Runtime.evaluate', expression=expression, awaitPromise=True, returnByValue=True,
                      userGesture=gesture)
        if 'exceptionDetails' in r:
            d = r['exceptionDetails']
            raise JsError('page threw: %s' % (d.get('exception', {}).get('description') or d.get('text')))
        return r['result'].get('value')

    def close(self):
        self.ws.close()


def devtools_pages(port):
    with urllib.request.urlopen('http://127.0.0.1:%d/json' % port, timeout=5) as r:
        return [t for t in json.load(r) if t.get('type') == 'page']


def open_page(port, url_prefix, timeout=START_TIMEOUT):
    """Connects to the page whose address starts with url_prefix once its document has loaded."""
    target = wait_for(lambda: next((t for t in devtools_pages(port) if t.get('url', '').startswith(url_prefix)
                                    and t.get('webSocketDebuggerUrl')), None),
                      'a page on %s in the DevTools list' % url_prefix, timeout=timeout)
    page = Page(target['webSocketDebuggerUrl'])
    # The target takes the new address when navigation starts, while the blank first document still
    # answers: wait for the document at that address to be complete.
    check = 'location.href.startsWith(%s) && document.readyState === "complete"' % json.dumps(url_prefix)

    def loaded():
        try:
            return page.eval(check)
        except JsError:  # the context went away mid-navigation
            return False
    wait_for(loaded, 'the page to finish loading', timeout=timeout)
    return page



# --------------------------------------------------------------------------------------------------
# A real server for the page


SERVER_BIN = os.environ.get('LW_SERVER_BIN') or os.path.join(ROOT, 'build', 'bin', 'lumenwick-server')
PAGE_ORIGIN = 'lumenwick-app://app'


def start_server(case, listen='127.0.0.1:0'):
    """A real server on loopback that grants the host's page origin; stopped when the test ends."""
    if not os.access(SERVER_BIN, os.X_OK):
        case.fail('server binary not built: %s' % SERVER_BIN)
    err = open(os.path.join(case.tmp, 'server.err'), 'w')
    case.addCleanup(err.close)
    proc = subprocess.Popen([SERVER_BIN, '--listen', listen, '--data', os.path.join(case.tmp, 'server'),
                             '--allow-origin', PAGE_ORIGIN, '--threads', '2'],
                            stdout=subprocess.PIPE, stderr=err, text=True)
    case.addCleanup(lambda: (proc.terminate(), proc.wait(10), proc.stdout.close()))
    first = proc.stdout.readline()
    found = re.search(r'http://[0-9.]+:[0-9]+', first)
    case.assertTrue(found, 'the server did not start: %r' % first)
    return found.group(0)


# The address the desktop program is built to talk to (the page's policy allows only it).
SERVICE = ('127.0.0.1', 8080)


def start_service(case):
    """A real server on the desktop program's built-in service address."""
    probe = socket.socket()
    # Connections of an earlier run may linger in TIME_WAIT; only a listening socket counts.
    probe.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    try:
        probe.bind(SERVICE)
    except OSError:
        case.fail('%s:%d is taken: the desktop program talks only to its built-in address' % SERVICE)
    finally:
        probe.close()
    return start_server(case, '%s:%d' % SERVICE)


def open_signed_in(page, user, path):
    """Signs the page in as the desktop client keeps its session (tokens in the page's storage),
    then opens `path`."""
    page.eval('''(() => {
      localStorage.setItem('access_token', %s);
      localStorage.setItem('refresh_token', %s);
      localStorage.setItem('lw_onboarding_done', 'true');
    })()''' % (json.dumps(user['access_token']), json.dumps(user['refresh_token'])))
    page.eval('location.href = %s' % json.dumps(path))


def api(base, method, path, body=None, token=None):
    req = urllib.request.Request(base + '/api' + path, method=method,
                                 data=None if body is None else json.dumps(body).encode())
    req.add_header('Content-Type', 'application/json')
    if token:
        req.add_header('Authorization', 'Bearer ' + token)
    with urllib.request.urlopen(req, timeout=30) as r:
        return json.loads(r.read() or b'{}')

def owner_of_community(base, username, community):
    """A new user who owns a new community: (user, server, its first text channel)."""
    user = api(base, 'POST', '/auth/register',
               {'username': username, 'email': '%s@example.org' % username, 'password': 'correct horse battery'})
    made = api(base, 'POST', '/servers', {'name': community}, user['access_token'])
    channel = api(base, 'GET', '/servers/' + made['id'], token=user['access_token'])['channels'][0]
    return user, made, channel


def choose_files(page, paths):
    """Puts files in the page's file input, as the system's file dialog would."""
    doc = page.call('DOM.getDocument')
    node = page.call('DOM.querySelector', nodeId=doc['root']['nodeId'], selector='input[type="file"]')
    if not node['nodeId']:
        raise AssertionError('the page has no file input')
    page.call('DOM.setFileInputFiles', nodeId=node['nodeId'], files=list(paths))

# --------------------------------------------------------------------------------------------------
# Test case base


class HostTestCase(unittest.TestCase):
    """Each test gets its own X server, session bus, desktop services, runtime and config folders."""

    tray_host = True
    notifications = True

    def setUp(self):
        if not os.access(HOST_BIN, os.X_OK):
            self.fail('host binary not built: %s' % HOST_BIN)
        base = os.environ.get('LW_HOST_TEST_TMP') or tempfile.gettempdir()
        os.makedirs(base, exist_ok=True)
        self.tmp = tempfile.mkdtemp(prefix='lw-host-%s-' % self._testMethodName, dir=base)
        self.addCleanup(self._remove_tmp)
        for sub in ('config', 'data', 'cache', 'home', 'tmp', 'bin'):
            os.makedirs(os.path.join(self.tmp, sub), mode=0o700)
        # Socket paths are limited to 107 bytes: the runtime folder gets a short name of its own.
        self.runtime_dir = tempfile.mkdtemp(prefix='lwr-', dir='/tmp')
        self.addCleanup(shutil.rmtree, self.runtime_dir, True)

        self.xvfb = Xvfb(self.tmp)
        self.addCleanup(self.xvfb.close)
        self.bus = SessionBus(self.tmp)
        self.addCleanup(self.bus.close)

        self.opener_log = os.path.join(self.tmp, 'opened.txt')
        opener = os.path.join(self.tmp, 'bin', 'xdg-open')
        with open(opener, 'w') as f:
            f.write('#!/bin/sh\n# Stands in for the system opener: records what it was asked to open.\n'
                    'printf "%%s\\n" "$*" >> "%s"\n' % self.opener_log)
        os.chmod(opener, 0o755)

        env = {k: v for k, v in os.environ.items() if not k.startswith(('WAYLAND_', 'XDG_', 'DBUS_', 'QT_', 'KDE_',
                                                                          'GNOME_', 'DESKTOP_SESSION'))}
        env.update({
            'DISPLAY': self.xvfb.display,
            'DBUS_SESSION_BUS_ADDRESS': self.bus.address,
            'XDG_RUNTIME_DIR': self.runtime_dir,
            'XDG_CONFIG_HOME': os.path.join(self.tmp, 'config'),
            'XDG_DATA_HOME': os.path.join(self.tmp, 'data'),
            'XDG_CACHE_HOME': os.path.join(self.tmp, 'cache'),
            'HOME': os.path.join(self.tmp, 'home'),
            'TMPDIR': os.path.join(self.tmp, 'tmp'),
            'PATH': os.path.join(self.tmp, 'bin') + os.pathsep + os.environ.get('PATH', '/usr/bin:/bin'),
            'BROWSER': opener,
            'DEFAULT_BROWSER': opener,
            'QT_QPA_PLATFORM': 'xcb',
            'LANG': 'C.UTF-8',
        })
        env.pop('LUMENWICK_FAKE_MEDIA', None)
        self.env = env

        self.desktop = FakeDesktop(env, self.tmp, tray_host=self.tray_host, notifications=self.notifications)
        self.addCleanup(self.desktop.close)
        self.x = X11(self.xvfb.display)
        self.addCleanup(self.x.close)
        self._launches = 0

    def _remove_tmp(self):
        # Keep the folder of a failed test: logs, stderr and screenshots are in it.
        outcome = getattr(self, '_outcome', None)
        result = getattr(outcome, 'result', None)
        failed = False
        if result is not None:
            failed = any(t is self for t, _ in list(result.failures) + list(result.errors))
        if outcome is not None and not getattr(outcome, 'success', True):
            failed = True
        if failed or os.environ.get('LW_KEEP_TMP'):
            sys.stderr.write('\n[kept %s]\n' % self.tmp)
        else:
            shutil.rmtree(self.tmp, ignore_errors=True)

    def open_channel(self, user, server, channel, env=None):
        """The desktop program signed in as `user` on the channel, once its composer is there:
        (host, window, page, the composer as a page expression)."""
        host = self.launch(devtools=True, env=env)
        win = self.x.main_window(host.pid)
        page = self.open_page()
        open_signed_in(page, user, '/servers/%s/channels/%s' % (server['id'], channel['id']))
        composer = 'document.querySelector(%s)' % json.dumps('textarea[placeholder="Message dans #%s"]' % channel['name'])
        wait_for(lambda: page.eval('!!%s' % composer), lambda: 'the composer, page at %r' % page.eval('location.href'))
        return host, win, page, composer

    def launch(self, args=(), binary=None, env=None, devtools=False):
        self._launches += 1
        full_env = dict(self.env)
        if devtools:
            self.devtools_port = free_port()
            full_env['QTWEBENGINE_REMOTE_DEBUGGING'] = '127.0.0.1:%d' % self.devtools_port
        full_env.update(env or {})
        host = Host([binary or HOST_BIN, *args], full_env, self.tmp, 'host%d' % self._launches)
        self.addCleanup(host.close)
        return host

    def tray_item(self, host, timeout=START_TIMEOUT):
        """The tray item that this host registered with the tray host."""
        def registered():
            for e in self.desktop.find(lambda e: e['event'] == 'item_registered'):
                try:
                    if self.bus.pid_of(e['service']) == host.pid:
                        return TrayItem(self.bus, e['service'], e['path'])
                except dbus.exceptions.DBusException:
                    continue
            return None
        return wait_for(registered, 'the tray item of pid %d' % host.pid, timeout=timeout)

    def wait_hidden(self, win, what='the window to be hidden'):
        wait_for(lambda: not self.x.viewable(win), what)

    def wait_shown(self, win, what='the window to be shown'):
        wait_for(lambda: self.x.viewable(win), what)

    def wait_focused(self, win, what='the window to have the focus'):
        wait_for(lambda: self.x.focused(win), what)

    def open_page(self, timeout=START_TIMEOUT):
        page = open_page(self.devtools_port, 'lumenwick-app://app', timeout=timeout)
        self.addCleanup(page.close)
        return page

    def copy_install(self, name='install'):
        """A copy of the program beside its own resource folder, so the test can break the resources."""
        src = os.path.dirname(os.path.realpath(HOST_BIN))
        dst = os.path.join(self.tmp, name)
        os.makedirs(dst)
        shutil.copy2(HOST_BIN, os.path.join(dst, os.path.basename(HOST_BIN)))
        shutil.copytree(os.path.join(src, 'icons'), os.path.join(dst, 'icons'))
        return os.path.join(dst, os.path.basename(HOST_BIN))

    def state_files(self):
        return glob.glob(os.path.join(self.tmp, 'config', '**', '.window-state.json'), recursive=True)
