#!/usr/bin/python3
"""The desktop services a Linux session would offer, on the private bus of one test: a tray host
(org.kde.StatusNotifierWatcher) and a notification daemon (org.freedesktop.Notifications).

Reports what it sees as JSON lines on stdout and takes commands as JSON lines on stdin:
  {"cmd": "action", "id": 3, "key": "default"}   emits ActionInvoked(3, "default")
  {"cmd": "closed", "id": 3, "reason": 2}        emits NotificationClosed(3, 2)
"""
import argparse
import json
import sys
import threading

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

WATCHER = 'org.kde.StatusNotifierWatcher'
ITEM = 'org.kde.StatusNotifierItem'
NOTIFICATIONS = 'org.freedesktop.Notifications'
PROPERTIES = 'org.freedesktop.DBus.Properties'

_out_lock = threading.Lock()


def report(**event):
    with _out_lock:
        sys.stdout.write(json.dumps(event, ensure_ascii=False) + '\n')
        sys.stdout.flush()


def plain(value):
    """D-Bus values as JSON-friendly Python values."""
    if isinstance(value, (dbus.String, dbus.ObjectPath, str)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(value)
    if isinstance(value, dbus.Double):
        return float(value)
    if isinstance(value, dbus.Array):
        if value.signature == 'y':
            return '<%d bytes>' % len(value)
        return [plain(v) for v in value]
    if isinstance(value, dbus.Struct):
        return [plain(v) for v in value]
    if isinstance(value, dbus.Dictionary):
        return {str(k): plain(v) for k, v in value.items()}
    return repr(value)


WATCHER_XML = """<!DOCTYPE node PUBLIC "-//freedesktop//DTD D-BUS Object Introspection 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd">
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.freedesktop.DBus.Properties">
    <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/></method>
    <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
    <method name="Set"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/></method>
  </interface>
  <interface name="org.freedesktop.DBus.Introspectable">
    <method name="Introspect"><arg type="s" direction="out"/></method>
  </interface>
</node>
"""


class Watcher(dbus.service.Object):
    """Toolkits read the host flag through introspection, so the description must list the properties."""

    def __init__(self, bus):
        super().__init__(bus, '/StatusNotifierWatcher')
        self._items = []

    @dbus.service.method('org.freedesktop.DBus.Introspectable', in_signature='', out_signature='s',
                         path_keyword='object_path', connection_keyword='connection')
    def Introspect(self, object_path, connection):
        if object_path == '/StatusNotifierWatcher':
            return WATCHER_XML
        return super().Introspect(object_path, connection)

    @dbus.service.method(WATCHER, in_signature='s', out_signature='', sender_keyword='sender')
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Some toolkits pass an object path on their own connection, others a bus name.
        if service.startswith('/'):
            name, path = sender, service
        else:
            name, path = service, '/StatusNotifierItem'
        key = name + path
        if key not in self._items:
            self._items.append(key)
        report(event='item_registered', service=str(name), path=str(path), sender=str(sender))
        self.StatusNotifierItemRegistered(key)

    @dbus.service.method(WATCHER, in_signature='s', out_signature='', sender_keyword='sender')
    def RegisterStatusNotifierHost(self, service, sender=None):
        report(event='host_registered', service=str(service), sender=str(sender))
        self.StatusNotifierHostRegistered()

    @dbus.service.signal(WATCHER, signature='s')
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature='s')
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature='')
    def StatusNotifierHostRegistered(self):
        pass

    def _properties(self):
        return {
            'RegisteredStatusNotifierItems': dbus.Array(self._items, signature='s'),
            'IsStatusNotifierHostRegistered': dbus.Boolean(True),
            'ProtocolVersion': dbus.Int32(0),
        }

    @dbus.service.method(PROPERTIES, in_signature='ss', out_signature='v')
    def Get(self, interface, name):
        props = self._properties()
        if interface != WATCHER or name not in props:
            raise dbus.exceptions.DBusException('no such property %s.%s' % (interface, name),
                                                name='org.freedesktop.DBus.Error.UnknownProperty')
        return props[name]

    @dbus.service.method(PROPERTIES, in_signature='s', out_signature='a{sv}')
    def GetAll(self, interface):
        return self._properties() if interface == WATCHER else {}

    @dbus.service.method(PROPERTIES, in_signature='ssv', out_signature='')
    def Set(self, interface, name, value):
        raise dbus.exceptions.DBusException('read-only', name='org.freedesktop.DBus.Error.PropertyReadOnly')

    def forget(self, name):
        for key in [k for k in self._items if k.startswith(name + '/')]:
            self._items.remove(key)
            self.StatusNotifierItemUnregistered(key)
            report(event='item_unregistered', service=key)


class Notifications(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, '/org/freedesktop/Notifications')
        self._next_id = 0

    @dbus.service.method(NOTIFICATIONS, in_signature='', out_signature='as')
    def GetCapabilities(self):
        report(event='get_capabilities')
        # body-markup: like the common daemons, so a body that is not escaped would be misread.
        return ['actions', 'body', 'body-markup']

    @dbus.service.method(NOTIFICATIONS, in_signature='', out_signature='ssss')
    def GetServerInformation(self):
        return ('lw-test-notifications', 'Lumenwick tests', '1.0', '1.2')

    @dbus.service.method(NOTIFICATIONS, in_signature='susssasa{sv}i', out_signature='u', sender_keyword='sender')
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout, sender=None):
        if replaces_id:
            nid = int(replaces_id)
        else:
            self._next_id += 1
            nid = self._next_id
        report(event='notify', id=nid, sender=str(sender), app_name=str(app_name), replaces_id=int(replaces_id),
               app_icon=str(app_icon), summary=str(summary), body=str(body), actions=[str(a) for a in actions],
               hints=sorted(str(k) for k in hints.keys()), expire_timeout=int(expire_timeout))
        return dbus.UInt32(nid)

    @dbus.service.method(NOTIFICATIONS, in_signature='u', out_signature='')
    def CloseNotification(self, nid):
        report(event='close_notification', id=int(nid))
        self.NotificationClosed(nid, 3)

    @dbus.service.signal(NOTIFICATIONS, signature='uu')
    def NotificationClosed(self, nid, reason):
        pass

    @dbus.service.signal(NOTIFICATIONS, signature='us')
    def ActionInvoked(self, nid, key):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--no-watcher', action='store_true', help='behave like a desktop without a tray host')
    parser.add_argument('--no-notifications', action='store_true')
    opts = parser.parse_args()

    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    names = []  # keeps the names owned

    watcher = None
    if not opts.no_watcher:
        watcher = Watcher(bus)
        names.append(dbus.service.BusName(WATCHER, bus, do_not_queue=True))

        def on_new_icon(*_args, sender=None, path=None):
            report(event='new_icon', sender=str(sender), path=str(path))

        bus.add_signal_receiver(on_new_icon, signal_name='NewIcon', dbus_interface=ITEM,
                                sender_keyword='sender', path_keyword='path')

        def on_owner_changed(name, old, new):
            if old and not new:
                watcher.forget(str(name))

        bus.add_signal_receiver(on_owner_changed, signal_name='NameOwnerChanged',
                                dbus_interface='org.freedesktop.DBus', bus_name='org.freedesktop.DBus')

    notifications = None
    if not opts.no_notifications:
        notifications = Notifications(bus)
        names.append(dbus.service.BusName(NOTIFICATIONS, bus, do_not_queue=True))

    def run_command(line):
        try:
            cmd = json.loads(line)
            if cmd['cmd'] == 'action':
                notifications.ActionInvoked(dbus.UInt32(cmd['id']), cmd.get('key', 'default'))
            elif cmd['cmd'] == 'closed':
                notifications.NotificationClosed(dbus.UInt32(cmd['id']), dbus.UInt32(cmd.get('reason', 2)))
            else:
                raise ValueError('unknown command %r' % cmd['cmd'])
            report(event='ack', cmd=cmd['cmd'])
        except Exception as exc:  # the test reads the failure from the report
            report(event='error', error=str(exc), line=line)
        return False

    def read_commands():
        for line in sys.stdin:
            if line.strip():
                GLib.idle_add(run_command, line)
        GLib.idle_add(loop.quit)

    threading.Thread(target=read_commands, daemon=True).start()
    report(event='ready', unique_name=str(bus.get_unique_name()), names=[n.get_name() for n in names])
    loop.run()


if __name__ == '__main__':
    main()
