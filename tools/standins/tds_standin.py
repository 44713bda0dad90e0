#!/usr/bin/python3
"""SQL Server stand-in for tests: speaks TDS 7.x on 127.0.0.1 and runs the statements on SQLite.

  tds_standin.py --port P --control-port C --user U --password W --fixture F... --data-dir D [--log L]

A fixture holds one section per database, each opened by a line "-- database: <name>" and
followed by its schema and rows in T-SQL. With several fixtures (--fixture repeated), the
sections of one database (names compared without case) run in the order given. The LOGIN7 database name (or USE) picks the
database; the first section is the default. Every statement is appended to the log as a JSON
line {"kind", "proc", "db", "sql", "params": [{"type", "value"}], "time"}. The control port
takes the commands documented in tds/server.py (refuse logins, drop connections, read the log,
query a database). Once both ports listen, prints "tds-standin listening on 127.0.0.1:PORT",
"tds-standin control on 127.0.0.1:PORT" and "ready" (port 0: the one it was given).
"""

import argparse
import os
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "tds"))

from server import ControlServer, Standin, TdsServer  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--port", type=int, default=0, help="0: a free one, as the first line says")
    parser.add_argument("--control-port", type=int, default=0, help="0: a free one, as the second line says")
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", default=None)
    parser.add_argument("--password-file", default="",
                        help="read the password from this file (keeps it off the command line)")
    parser.add_argument("--fixture", required=True, action="append")
    parser.add_argument("--data-dir", required=True)
    parser.add_argument("--log", default="")
    parser.add_argument("--keep-data", action="store_true",
                        help="reopen databases already in the data dir instead of seeding them again")
    options = parser.parse_args()
    if options.password_file:
        with open(options.password_file, encoding="utf-8") as handle:
            options.password = handle.read().rstrip("\n")
    if options.password is None:
        parser.error("--password or --password-file is required")

    standin = Standin(options)
    tds = TdsServer(("127.0.0.1", options.port), standin)
    control = ControlServer(("127.0.0.1", options.control_port), standin)
    threading.Thread(target=control.serve_forever, daemon=True).start()
    print("tds-standin listening on 127.0.0.1:%d" % tds.server_address[1], flush=True)
    print("tds-standin control on 127.0.0.1:%d" % control.server_address[1], flush=True)
    print("ready", flush=True)
    try:
        tds.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
