'''A desktop portal with the ScreenCast interface, as a python3-dbusmock template for tests.

CreateSession, SelectSources and Start return a request path made from the caller's unique
name and its handle_token, and then answer through that request's Response signal, sent by
this mock itself (the connection that owns org.freedesktop.portal.Desktop). OpenPipeWireRemote
returns a connection to the PipeWire socket named by the "pipewire_socket" parameter, or a
descriptor of /dev/null without one.

Parameters (JSON, all optional):
  version, cursor_modes           the ScreenCast properties (5 and 3)
  create_response, select_response, start_response
                                  the response codes of the three requests (0); -1 sends none
  start_responses                 Start's response codes in turn, the last one repeated
                                  (instead of start_response)
  close_on_start                  Start closes the session instead of answering (false)
  node_id, width, height          the stream that Start reports (42, 1920, 1080)
  give_token                      whether Start returns a restore token (true)
  pipewire_socket                 the socket OpenPipeWireRemote connects to

The test interface halo.test.PortalMock lets a test look at what the portal was sent
(SelectOptions, Calls, SessionCloses) and close the session (CloseSession).
'''

import os
import socket

import dbus
from gi.repository import GLib

BUS_NAME = 'org.freedesktop.portal.Desktop'
MAIN_OBJ = '/org/freedesktop/portal/desktop'
MAIN_IFACE = 'org.freedesktop.portal.ScreenCast'
SYSTEM_BUS = False

REQUEST_IFACE = 'org.freedesktop.portal.Request'
SESSION_IFACE = 'org.freedesktop.portal.Session'
TEST_IFACE = 'halo.test.PortalMock'


def load(mock, parameters):
    mock.portal = {
        'parameters': dict(parameters),
        'select_options': {},
        'calls': [],
        'session': '',
        'session_closes': 0,
        'tokens_given': 0,
    }
    mock.AddProperties(MAIN_IFACE, {
        'version': dbus.UInt32(parameters.get('version', 5)),
        'AvailableCursorModes': dbus.UInt32(parameters.get('cursor_modes', 3)),
        'AvailableSourceTypes': dbus.UInt32(7),
    })


def _parameter(mock, name, default):
    return mock.portal['parameters'].get(name, default)


def _sender_element(sender):
    return sender.lstrip(':').replace('.', '_')


def _send(mock, path, interface, member, signature, *arguments):
    message = dbus.lowlevel.SignalMessage(path, interface, member)
    message.append(*arguments, signature=signature)
    mock.connection.send_message(message)


def _answer_later(mock, path, response, results):
    '''Sends the request's Response once the method's reply has gone out.'''
    if response < 0:
        return

    def send():
        _send(mock, path, REQUEST_IFACE, 'Response', 'ua{sv}', dbus.UInt32(response),
              dbus.Dictionary(results, signature='sv'))
        return False

    GLib.idle_add(send)


def _request_path(sender, options):
    return f'{MAIN_OBJ}/request/{_sender_element(sender)}/{options["handle_token"]}'


def _close_session(mock):
    path = mock.portal['session']
    if path:
        _send(mock, path, SESSION_IFACE, 'Closed', 'a{sv}', dbus.Dictionary({}, signature='sv'))


@dbus.service.method(MAIN_IFACE, in_signature='a{sv}', out_signature='o', sender_keyword='sender')
def CreateSession(self, options, sender=None):
    self.portal['calls'].append('CreateSession')
    path = f'{MAIN_OBJ}/session/{_sender_element(sender)}/{options["session_handle_token"]}'
    self.portal['session'] = path
    mock = self

    def close_session(_session):
        mock.portal['session_closes'] += 1

    self.AddObject(path, SESSION_IFACE, {}, [('Close', '', '', close_session)])
    request = _request_path(sender, options)
    _answer_later(self, request, _parameter(self, 'create_response', 0),
                  {'session_handle': dbus.String(path)})
    return dbus.ObjectPath(request)


@dbus.service.method(MAIN_IFACE, in_signature='oa{sv}', out_signature='o', sender_keyword='sender')
def SelectSources(self, session, options, sender=None):
    self.portal['calls'].append('SelectSources')
    self.portal['select_options'] = dict(options)
    request = _request_path(sender, options)
    _answer_later(self, request, _parameter(self, 'select_response', 0), {})
    return dbus.ObjectPath(request)


def _start_response(mock):
    responses = _parameter(mock, 'start_responses', None)
    if not responses:
        return _parameter(mock, 'start_response', 0)
    starts = mock.portal['calls'].count('Start')
    return responses[min(starts, len(responses)) - 1]


@dbus.service.method(MAIN_IFACE, in_signature='osa{sv}', out_signature='o', sender_keyword='sender')
def Start(self, session, parent_window, options, sender=None):
    self.portal['calls'].append('Start')
    request = _request_path(sender, options)
    if _parameter(self, 'close_on_start', False):
        GLib.idle_add(lambda: _close_session(self) or False)
        return dbus.ObjectPath(request)
    size = dbus.Struct((dbus.Int32(_parameter(self, 'width', 1920)),
                        dbus.Int32(_parameter(self, 'height', 1080))), signature='ii')
    properties = dbus.Dictionary({'size': size, 'source_type': dbus.UInt32(1)}, signature='sv')
    stream = dbus.Struct((dbus.UInt32(_parameter(self, 'node_id', 42)), properties),
                         signature='ua{sv}')
    results = {'streams': dbus.Array([stream], signature='(ua{sv})')}
    if _parameter(self, 'give_token', True):
        self.portal['tokens_given'] += 1
        results['restore_token'] = dbus.String(f'restore-token-{self.portal["tokens_given"]}')
    _answer_later(self, request, _start_response(self), results)
    return dbus.ObjectPath(request)


@dbus.service.method(MAIN_IFACE, in_signature='oa{sv}', out_signature='h')
def OpenPipeWireRemote(self, session, options):
    self.portal['calls'].append('OpenPipeWireRemote')
    socket_path = _parameter(self, 'pipewire_socket', '')
    if socket_path:
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.connect(socket_path)
        fd = dbus.types.UnixFd(connection.fileno())
        connection.close()
        return fd
    descriptor = os.open('/dev/null', os.O_RDWR)
    fd = dbus.types.UnixFd(descriptor)
    os.close(descriptor)
    return fd


@dbus.service.method(TEST_IFACE, in_signature='', out_signature='a{sv}')
def SelectOptions(self):
    return dbus.Dictionary(self.portal['select_options'], signature='sv')


@dbus.service.method(TEST_IFACE, in_signature='', out_signature='as')
def Calls(self):
    return dbus.Array(self.portal['calls'], signature='s')


@dbus.service.method(TEST_IFACE, in_signature='', out_signature='u')
def SessionCloses(self):
    return dbus.UInt32(self.portal['session_closes'])


@dbus.service.method(TEST_IFACE, in_signature='', out_signature='')
def CloseSession(self):
    _close_session(self)
