"""Sockets: the wire listener (one thread per client connection, one lock around
every command) and the line-based control port that tests drive.

Control lines and their answers (the control connection closes after each answer):
  log            -> N, then N lines: one command document each, as relaxed extended JSON
  clear          -> ok    (forgets the log)
  refuse on|off  -> ok    (while on, new client connections are closed at once)
  drop           -> ok    (closes every open client connection)
  fail NAME [N]  -> ok    (the next N commands named NAME, 1 when N is left out, are
                           answered with an error reply and not run)
  fail off       -> ok    (forgets every pending fail line)
  fail-on TEXT   -> ok    (the next command whose logged form holds TEXT is answered with
                           an error reply and not run; "fail off" forgets it too)
  drop-on TEXT   -> ok    (every command whose logged form holds TEXT closes its
                           connection unanswered, as an undecodable one does)
  drop-on off    -> ok    (forgets it)
  refuse-write TEXT -> ok (every later write of a write command whose document, as
                           relaxed extended JSON, holds TEXT gets a write error; an
                           ordered command stops there)
  refuse-write off  -> ok (forgets it)
  ping           -> ok
"""
import errno
import itertools
import random
import socket
import struct
import sys
import threading
import time

from bson import json_util

from . import commands, wire

LOG_JSON = json_util.JSONOptions(json_mode=json_util.JSONMode.RELAXED,
                                 uuid_representation=wire.CODEC.uuid_representation)
LISTEN_BACKLOG = 64


def _recv_exact(sock, size):
    chunks = []
    while size:
        chunk = sock.recv(size)
        if not chunk:
            raise ConnectionError('peer closed')
        chunks.append(chunk)
        size -= len(chunk)
    return b''.join(chunks)


def _ephemeral_low():
    try:
        with open('/proc/sys/net/ipv4/ip_local_port_range') as f:
            return int(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def _bind(sock, port):
    """Binds to `port`; 0 takes a free one below the ephemeral range, so that no outgoing
    connection (a client's own, while this server is stopped) takes it before a restart
    asks for it again: from the upper half of those ports, as the tests' Redis draws its port
    from the lower half."""
    if port:
        sock.bind(('127.0.0.1', port))
        return
    below = max(10000 + 2000, _ephemeral_low())
    low, high = 10000 + (below - 10000) // 2, below - 1
    for _ in range(1000):
        try:
            sock.bind(('127.0.0.1', random.randint(low, high)))
            return
        except OSError as e:
            if e.errno != errno.EADDRINUSE:
                raise
    sock.bind(('127.0.0.1', 0))


def _listener(port):
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    _bind(sock, port)
    sock.listen(LISTEN_BACKLOG)
    return sock


class Server:
    def __init__(self, store, port, control_port=None):
        self.store = store
        self.lock = threading.Lock()
        self.log = []
        self.refuse = False
        self.failing = {}
        self.dropping = None
        self.failing_on = []
        self.refusing = None
        self.delaying = {}
        self.clients = set()
        self.clients_lock = threading.Lock()
        self.ids = itertools.count(1)
        self.control = _listener(control_port) if control_port is not None else None
        self.wire = _listener(port)
        self.port = self.wire.getsockname()[1]
        self.control_port = self.control.getsockname()[1] if self.control else None

    def serve_forever(self):
        if self.control:
            threading.Thread(target=self._accept_loop, args=(self.control, self._control_client),
                             daemon=True).start()
        self._accept_loop(self.wire, self._wire_client)

    def _accept_loop(self, listener, handle):
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=handle, args=(conn,), daemon=True).start()

    # --- wire --------------------------------------------------------------------

    def _wire_client(self, conn):
        if self.refuse:
            conn.close()
            return
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        connection_id = next(self.ids)
        with self.clients_lock:
            self.clients.add(conn)
        try:
            while True:
                header = _recv_exact(conn, wire.HEADER.size)
                length, request_id, _, op = wire.HEADER.unpack(header)
                if length < wire.HEADER.size or length > wire.MAX_MESSAGE_BYTES:
                    break
                body = _recv_exact(conn, length - wire.HEADER.size)
                request = wire.parse(op, request_id, body)
                reply = self._execute(request, connection_id)
                if reply is None:
                    break
                if not request.more_to_come:
                    conn.sendall(wire.reply(request, reply, next(self.ids)))
        except (ConnectionError, OSError):
            pass
        except (wire.ProtocolError, struct.error, ValueError) as exc:
            print('mongo-standin: closing connection %d: %s' % (connection_id, exc),
                  file=sys.stderr, flush=True)
        finally:
            with self.clients_lock:
                self.clients.discard(conn)
            conn.close()

    def _execute(self, request, connection_id):
        # A delayed command waits before it takes the lock, so that the others go on meanwhile.
        delay = self.delaying.get(commands.cmd_name(request.command))
        if delay:
            time.sleep(delay)
        with self.lock:
            # Only a control port can read the log; without one it would only grow.
            if self.control:
                entry = json_util.dumps(request.command, json_options=LOG_JSON)
                self.log.append(entry)
                if self.dropping is not None and self.dropping in entry:
                    return None
            name = commands.cmd_name(request.command)
            if self.control and self.failing_on:
                hit = next((text for text in self.failing_on if text in entry), None)
                if hit is not None:
                    self.failing_on.remove(hit)
                    return commands.error_reply(commands.CODE_UNKNOWN_ERROR,
                                                'failed by the stand-in control: %s' % name)
            if self.failing.get(name, 0) > 0:
                self.failing[name] -= 1
                return commands.error_reply(commands.CODE_UNKNOWN_ERROR,
                                            'failed by the stand-in control: %s' % name)
            return commands.execute(commands.Context(self.store, connection_id, self.refusing), request.command)

    def shut_down(self):
        """Ends the process once no command is half done (so no write is half saved)."""
        self.lock.acquire()
        sys.exit(0)

    def drop_clients(self):
        with self.clients_lock:
            clients = list(self.clients)
        for conn in clients:
            try:
                conn.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    # --- control -----------------------------------------------------------------

    def _control_client(self, conn):
        try:
            with conn, conn.makefile('rwb') as stream:
                line = stream.readline().decode('utf-8').strip()
                stream.write(self._control(line).encode('utf-8'))
                stream.flush()
        except OSError:
            pass

    def _control(self, line):
        word, _, arg = line.partition(' ')
        if word == 'log':
            with self.lock:
                entries = list(self.log)
            return '%d\n%s' % (len(entries), ''.join(e + '\n' for e in entries))
        if word == 'clear':
            with self.lock:
                self.log.clear()
        elif word == 'refuse' and arg in ('on', 'off'):
            self.refuse = arg == 'on'
        elif word == 'drop':
            self.drop_clients()
        elif word == 'refuse-write' and arg:
            with self.lock:
                self.refusing = None if arg == 'off' else arg
        elif word == 'drop-on' and arg:
            with self.lock:
                self.dropping = None if arg == 'off' else arg
        elif word == 'delay' and arg == 'off':
            self.delaying = {}
        elif word == 'delay' and arg:
            name, _, millis = arg.partition(' ')
            if not millis.isdigit():
                return 'error delay milliseconds is not a number\n'
            self.delaying = dict(self.delaying, **{name: int(millis) / 1000.0})
        elif word == 'fail' and arg == 'off':
            with self.lock:
                self.failing.clear()
                self.failing_on = []
        elif word == 'fail-on' and arg:
            with self.lock:
                self.failing_on.append(arg)
        elif word == 'fail' and arg:
            name, _, count = arg.partition(' ')
            if count and not count.isdigit():
                return 'error fail count is not a number\n'
            with self.lock:
                self.failing[name] = int(count) if count else 1
        elif word != 'ping':
            return 'error unknown control line\n'
        return 'ok\n'
