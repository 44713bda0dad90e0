#!/usr/bin/python3
"""MongoDB wire-protocol stand-in for tests and the embedded default services.

  mongo_standin.py [--port N] [--control-port N] [--data-dir DIR]

--port 0 (also for --control-port) picks a free port below the ephemeral range. With --data-dir the data is loaded at start and saved
after every write; without it everything lives in memory. The command log is kept
only when there is a control port to read it. Prints
"mongo-standin listening on 127.0.0.1:PORT" once it accepts connections."""
import argparse
import os
import signal
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from mongo.server import Server  # noqa: E402
from mongo.store import Store  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--port', type=int, default=27017)
    parser.add_argument('--control-port', type=int, default=None,
                        help='line-based control port (0 = pick a free one)')
    parser.add_argument('--data-dir', default=None)
    args = parser.parse_args()

    server = Server(Store(args.data_dir), args.port, args.control_port)
    for stop_signal in (signal.SIGTERM, signal.SIGINT):
        signal.signal(stop_signal, lambda *_: server.shut_down())
    if server.control_port is not None:
        print('mongo-standin control on 127.0.0.1:%d' % server.control_port, flush=True)
    print('mongo-standin listening on 127.0.0.1:%d' % server.port, flush=True)
    server.serve_forever()


if __name__ == '__main__':
    main()
