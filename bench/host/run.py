#!/usr/bin/python3
"""Start-up time and memory of the desktop host against Debian's Chromium in app mode (the
Electron-style baseline), on the same client files, under one Xvfb. Prints figures; asserts nothing.

Start-up is read from the page itself: performance.timeOrigin plus the navigation timings, compared
with the wall-clock time taken just before the process was started (same clock).
Memory is the PSS (RSS where PSS is unavailable) of every process of the program's session, taken
a fixed time after start.
"""
import argparse
import functools
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'e2e', 'host'))
import lwhost  # noqa: E402  (the host test harness: Xvfb, private bus, DevTools client)

TIMINGS = '''(() => {
  const nav = performance.getEntriesByType('navigation')[0];
  const fcp = performance.getEntriesByName('first-contentful-paint')[0];
  const root = document.getElementById('root');
  return {
    origin: performance.timeOrigin,
    dcl: nav ? nav.domContentLoadedEventEnd : null,
    load: nav ? nav.loadEventEnd : null,
    fcp: fcp ? fcp.startTime : null,
    filled: root ? root.childElementCount > 0 : false,
    href: location.href,
  };
})()'''


def session_processes(sid):
    """Every live process of a session (the program, its engine helpers, and any it detached)."""
    pids = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/stat' % entry) as f:
                stat = f.read()
        except OSError:
            continue
        fields = stat[stat.rindex(')') + 2:].split()
        if fields[0] != 'Z' and int(fields[3]) == sid:
            pids.append(int(entry))
    return pids


def memory_kib(pid):
    """(PSS, RSS) of one process in KiB."""
    pss = rss = None
    try:
        with open('/proc/%d/smaps_rollup' % pid) as f:
            for line in f:
                if line.startswith('Pss:'):
                    pss = int(line.split()[1])
                elif line.startswith('Rss:'):
                    rss = int(line.split()[1])
    except OSError:
        pass
    if rss is None:
        try:
            with open('/proc/%d/status' % pid) as f:
                for line in f:
                    if line.startswith('VmRSS:'):
                        rss = int(line.split()[1])
        except OSError:
            return None
    return (pss if pss is not None else rss, rss)


class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


def serve(directory):
    handler = functools.partial(QuietHandler, directory=directory)
    server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def measure(name, argv, env, port, url_prefix, settle, workdir, timeout):
    log = open(os.path.join(workdir, name + '.log'), 'wb')
    launched = time.time() * 1000.0
    proc = subprocess.Popen(argv, env=env, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                            start_new_session=True)
    started = time.monotonic()
    try:
        page = lwhost.open_page(port, url_prefix, timeout=timeout)
        t = lwhost.wait_for(lambda: (lambda v: v if v['filled'] and v['fcp'] is not None else None)(page.eval(TIMINGS)),
                            'the client to render in %s' % name, timeout=timeout, interval=0.05)
        page.close()
        left = settle - (time.monotonic() - started)
        if left > 0:
            time.sleep(left)
        per_process = [(p, memory_kib(p)) for p in session_processes(proc.pid)]
        per_process = [(p, m) for p, m in per_process if m]
        return {
            'entry_ms': t['origin'] + t['dcl'] - launched,
            'paint_ms': t['origin'] + t['fcp'] - launched,
            'load_ms': t['origin'] + t['load'] - launched if t['load'] else None,
            'pss_kib': sum(m[0] for _p, m in per_process),
            'rss_kib': sum(m[1] for _p, m in per_process),
            'processes': len(per_process),
        }
    finally:
        lwhost.kill_group(proc)
        log.close()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--runs', type=int, default=5)
    parser.add_argument('--settle', type=float, default=10.0, help='seconds after start when memory is read')
    parser.add_argument('--host-bin', default=os.environ.get('LW_HOST_BIN') or os.path.join(ROOT, 'build', 'bin', 'lumenwick'))
    parser.add_argument('--dist', default=os.path.join(ROOT, 'client', 'dist'))
    parser.add_argument('--chromium', default=os.environ.get('LW_CHROMIUM', '/usr/bin/chromium'))
    parser.add_argument('--timeout', type=float, default=120.0)
    opts = parser.parse_args()

    for path, what in ((opts.host_bin, 'host binary'), (opts.chromium, 'Chromium')):
        if not os.access(path, os.X_OK):
            sys.exit('bench-host: no %s at %s' % (what, path))
    if not os.path.exists(os.path.join(opts.dist, 'index.html')):
        sys.exit('bench-host: no client build in %s' % opts.dist)

    work = tempfile.mkdtemp(prefix='lw-bench-host-')
    xvfb = lwhost.Xvfb(work)
    bus = lwhost.SessionBus(work)
    base_env = {k: v for k, v in os.environ.items()
                if not k.startswith(('WAYLAND_', 'XDG_', 'DBUS_', 'QT_', 'DESKTOP_SESSION'))}
    base_env.update({'DISPLAY': xvfb.display, 'DBUS_SESSION_BUS_ADDRESS': bus.address, 'LANG': 'C.UTF-8'})
    desktop = lwhost.FakeDesktop(base_env, work)  # a tray host, so the host runs its real tray
    server = serve(opts.dist)
    app_url = 'http://127.0.0.1:%d/' % server.server_address[1]

    results = {'host': [], 'chromium': []}
    try:
        for run in range(opts.runs):
            order = ('host', 'chromium') if run % 2 == 0 else ('chromium', 'host')
            for which in order:
                d = tempfile.mkdtemp(prefix='%s%d-' % (which, run), dir=work)
                for sub in ('run', 'config', 'data', 'cache', 'home', 'tmp'):
                    os.makedirs(os.path.join(d, sub), mode=0o700)
                env = dict(base_env, XDG_RUNTIME_DIR=os.path.join(d, 'run'), XDG_CONFIG_HOME=os.path.join(d, 'config'),
                           XDG_DATA_HOME=os.path.join(d, 'data'), XDG_CACHE_HOME=os.path.join(d, 'cache'),
                           HOME=os.path.join(d, 'home'), TMPDIR=os.path.join(d, 'tmp'))
                port = lwhost.free_port()
                if which == 'host':
                    env['QT_QPA_PLATFORM'] = 'xcb'
                    env['QTWEBENGINE_REMOTE_DEBUGGING'] = '127.0.0.1:%d' % port
                    argv, prefix = [opts.host_bin], 'lumenwick-app://app'
                else:
                    argv = [opts.chromium, '--app=' + app_url, '--user-data-dir=' + os.path.join(d, 'profile'),
                            '--no-first-run', '--disable-background-networking', '--disable-component-update',
                            '--disable-sync', '--no-sandbox', '--window-size=1280,800',
                            '--remote-debugging-port=%d' % port]
                    prefix = app_url
                r = measure(which, argv, env, port, prefix, opts.settle, d, opts.timeout)
                results[which].append(r)
                print('run %d %-8s entry %7.0f ms  paint %7.0f ms  PSS %7.1f MiB  RSS %7.1f MiB  (%d processes)'
                      % (run + 1, which, r['entry_ms'], r['paint_ms'], r['pss_kib'] / 1024, r['rss_kib'] / 1024,
                         r['processes']), flush=True)
                shutil.rmtree(d, ignore_errors=True)
    finally:
        server.shutdown()
        desktop.close()
        bus.close()
        xvfb.close()
        shutil.rmtree(work, ignore_errors=True)

    def med(which, key):
        return statistics.median(r[key] for r in results[which])

    print()
    print('%-28s %12s %16s   %s' % ('median over %d runs' % opts.runs, 'host', 'chromium --app', 'host/chromium'))
    for key, label, scale, unit in (('entry_ms', 'start to entry document run', 1, 'ms'),
                                    ('paint_ms', 'start to first paint', 1, 'ms'),
                                    ('pss_kib', 'memory (PSS) at %gs' % opts.settle, 1 / 1024, 'MiB'),
                                    ('rss_kib', 'memory (RSS sum) at %gs' % opts.settle, 1 / 1024, 'MiB')):
        h, c = med('host', key), med('chromium', key)
        print('%-28s %8.1f %-3s %8.1f %-3s      %5.2f' % (label, h * scale, unit, c * scale, unit, h / c))
    print(json.dumps({'runs': opts.runs, 'settle_s': opts.settle, 'results': results}))


if __name__ == '__main__':
    main()
