#!/usr/bin/python3
"""Monitor-server stand-in for tests: an HTTP server that records every request and
answers with a scripted status, body and charset, or refuses connections.

  monitor_standin.py --port N --control-port N

Control port, one line per connection, answer then close:
  answer STATUS CHARSET BODYHEX   scripted answer ("-" for no charset: no Content-Type
                                  parameter; "none" for no Content-Type at all)
  refuse on|off                   close connections without answering while on
  log                             "N\\n" then per request: "REQ <request line>",
                                  "H <name>: <value>" per header, "BODY <hex>", "END"
  clear                           forget the recorded requests
Prints "monitor-standin control on 127.0.0.1:PORT", then "monitor-standin listening on
127.0.0.1:PORT" once it accepts connections (port 0: the one it was given)."""
import argparse
import signal
import socket
import socketserver
import sys
import threading

STATE = {
    'status': 200,
    'charset': '-',
    'body': b'',
    'refuse': False,
    'log': [],
}
LOCK = threading.Lock()
REASONS = {200: 'OK', 400: 'Bad Request', 404: 'Not Found', 500: 'Internal Server Error'}


def read_request(rfile):
    line = rfile.readline(65536)
    if not line:
        return None
    request_line = line.rstrip(b'\r\n').decode('latin-1')
    headers = []
    while True:
        h = rfile.readline(65536)
        if not h or h in (b'\r\n', b'\n'):
            break
        name, _, value = h.rstrip(b'\r\n').decode('latin-1').partition(':')
        headers.append((name, value.strip()))
    length = 0
    for name, value in headers:
        if name.lower() == 'content-length':
            length = int(value)
    body = rfile.read(length) if length else b''
    return request_line, headers, body


class HttpHandler(socketserver.StreamRequestHandler):
    def handle(self):
        while True:
            with LOCK:
                if STATE['refuse']:
                    return
            req = read_request(self.rfile)
            if req is None:
                return
            with LOCK:
                if STATE['refuse']:
                    return
                STATE['log'].append(req)
                status, charset, body = STATE['status'], STATE['charset'], STATE['body']
            head = 'HTTP/1.1 %d %s\r\n' % (status, REASONS.get(status, 'Status'))
            if charset == '-':
                head += 'Content-Type: text/plain\r\n'
            elif charset != 'none':
                head += 'Content-Type: text/plain; charset=%s\r\n' % charset
            head += 'Content-Length: %d\r\n\r\n' % len(body)
            self.wfile.write(head.encode('latin-1') + body)
            self.wfile.flush()


class ControlHandler(socketserver.StreamRequestHandler):
    def handle(self):
        words = self.rfile.readline().decode('utf-8').split()
        if not words:
            return
        cmd, args = words[0], words[1:]
        with LOCK:
            if cmd == 'answer' and len(args) in (2, 3):
                STATE['status'] = int(args[0])
                STATE['charset'] = args[1]
                STATE['body'] = bytes.fromhex(args[2]) if len(args) == 3 else b''
                out = 'ok\n'
            elif cmd == 'refuse' and len(args) == 1:
                STATE['refuse'] = args[0] == 'on'
                out = 'ok\n'
            elif cmd == 'clear':
                STATE['log'] = []
                out = 'ok\n'
            elif cmd == 'log':
                lines = ['%d' % len(STATE['log'])]
                for request_line, headers, body in STATE['log']:
                    lines.append('REQ ' + request_line)
                    lines.extend('H %s: %s' % h for h in headers)
                    lines.append('BODY ' + body.hex())
                    lines.append('END')
                out = '\n'.join(lines) + '\n'
            else:
                out = 'error unknown command\n'
        self.wfile.write(out.encode('utf-8'))


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--port', type=int, default=0, help='0: a free one, as the output says')
    parser.add_argument('--control-port', type=int, default=0, help='0: a free one, as the output says')
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))

    control = Server(('127.0.0.1', args.control_port), ControlHandler)
    threading.Thread(target=control.serve_forever, daemon=True).start()
    http = Server(('127.0.0.1', args.port), HttpHandler)
    http.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    print('monitor-standin control on 127.0.0.1:%d' % control.server_address[1], flush=True)
    print('monitor-standin listening on 127.0.0.1:%d' % http.server_address[1], flush=True)
    try:
        http.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == '__main__':
    main()
