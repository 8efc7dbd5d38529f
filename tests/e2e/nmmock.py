#!/usr/bin/python3
"""Drives python-dbusmock's NetworkManager template on a private bus, for the tests of the
NetworkManager backend. The template has no modem, so a modem device and its saved connection
are built from the mock's generic calls, with the properties NetworkManager gives them.

  nmmock.py ADDRESS wait                        (until NetworkManager is on the bus, 10 s)
  nmmock.py ADDRESS modem NAME INTERFACE IPINTERFACE   -> device path
  nmmock.py ADDRESS connection ID TYPE [BLUETOOTH_TYPE] -> saved connection path
  nmmock.py ADDRESS many COUNT                  (COUNT gsm connections) -> COUNT
  nmmock.py ADDRESS activate DEVICE CONNECTION NAME STATE -> active connection path
  nmmock.py ADDRESS state ACTIVE STATE          (the standard PropertiesChanged signal)
  nmmock.py ADDRESS legacy-state ACTIVE STATE   (NetworkManager's older per-interface signal)
  nmmock.py ADDRESS stats DEVICE RX TX
  nmmock.py ADDRESS deactivate DEVICE ACTIVE
"""
import sys
import time
import uuid

import dbus

NM = 'org.freedesktop.NetworkManager'
MANAGER = '/org/freedesktop/NetworkManager'
SETTINGS = '/org/freedesktop/NetworkManager/Settings'
MOCK = 'org.freedesktop.DBus.Mock'
ACTIVE = 'org.freedesktop.NetworkManager.Connection.Active'
DEVICE = 'org.freedesktop.NetworkManager.Device'
STATISTICS = 'org.freedesktop.NetworkManager.Device.Statistics'
DEVICE_TYPE_MODEM = 8
DEVICE_STATE_DISCONNECTED = 30


def main(address, command, *args):
    bus = dbus.bus.BusConnection(address)

    def mock(path):
        return dbus.Interface(bus.get_object(NM, path), MOCK)

    if command == 'wait':
        for _ in range(100):
            if bus.name_has_owner(NM):
                return
            time.sleep(0.1)
        sys.exit('NetworkManager did not come on the bus')
    elif command == 'modem':
        name, interface, ip_interface = args
        path = MANAGER + '/Devices/' + name
        mock(MANAGER).AddObject(path, DEVICE, {
            'DeviceType': dbus.UInt32(DEVICE_TYPE_MODEM),
            'Interface': interface,
            'IpInterface': ip_interface,
            'Driver': 'option1',
            'State': dbus.UInt32(DEVICE_STATE_DISCONNECTED),
            'StateReason': (dbus.UInt32(DEVICE_STATE_DISCONNECTED), dbus.UInt32(0)),
            'ActiveConnection': dbus.ObjectPath('/'),
            'AvailableConnections': dbus.Array([], signature='o'),
            'Managed': True,
        }, [])
        mock(path).AddProperties(STATISTICS, {
            'RefreshRateMs': dbus.UInt32(0),
            'RxBytes': dbus.UInt64(0),
            'TxBytes': dbus.UInt64(0),
        })
        devices = bus.get_object(NM, MANAGER).Get(NM, 'Devices',
                                                  dbus_interface=dbus.PROPERTIES_IFACE)
        devices.append(dbus.ObjectPath(path))
        mock(MANAGER).UpdateProperties(NM, {'Devices': dbus.Array(devices, signature='o')})
        print(path)
    elif command == 'connection':
        conn_id, conn_type = args[0], args[1]
        settings = {'connection': {'id': conn_id, 'type': conn_type,
                                   'uuid': str(uuid.uuid4()), 'autoconnect': False}}
        if conn_type == 'gsm':
            settings['gsm'] = {'apn': 'internet'}
        elif conn_type == 'bluetooth':
            settings['bluetooth'] = {'type': args[2] if len(args) > 2 else 'dun',
                                     'bdaddr': dbus.ByteArray(b'\x00\x11\x22\x33\x44\x55')}
        elif conn_type == 'pppoe':
            settings['pppoe'] = {'username': 'user'}
        print(dbus.Interface(bus.get_object(NM, SETTINGS), NM + '.Settings').AddConnection(
            dbus.Dictionary(settings, signature='sa{sv}')))
    elif command == 'many':
        settings = dbus.Interface(bus.get_object(NM, SETTINGS), NM + '.Settings')
        for i in range(int(args[0])):
            settings.AddConnection(dbus.Dictionary(
                {'connection': {'id': 'Mobile %d' % i, 'type': 'gsm', 'uuid': str(uuid.uuid4())},
                 'gsm': {'apn': 'internet'}}, signature='sa{sv}'))
        print(args[0])
    elif command == 'activate':
        device, connection, name, state = args
        print(mock(MANAGER).AddActiveConnection([device], connection, '/', name,
                                                dbus.UInt32(int(state))))
    elif command == 'state':
        active, state = args
        mock(active).UpdateProperties(ACTIVE, {'State': dbus.UInt32(int(state))})
    elif command == 'legacy-state':
        active, state = args
        mock(MANAGER).SetProperty(active, ACTIVE, 'State', dbus.UInt32(int(state), variant_level=1))
    elif command == 'stats':
        device, rx, tx = args
        mock(device).UpdateProperties(STATISTICS, {'RxBytes': dbus.UInt64(int(rx)),
                                                   'TxBytes': dbus.UInt64(int(tx))})
    elif command == 'deactivate':
        device, active = args
        mock(MANAGER).RemoveActiveConnection(device, active)
    else:
        sys.exit('unknown command ' + command)


if __name__ == '__main__':
    main(*sys.argv[1:])
