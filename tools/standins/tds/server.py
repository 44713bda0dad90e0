"""The stand-in server: TDS sessions over SQLite databases, the statement log and the control port."""

import json
import os
import re
import socket
import socketserver
import struct
import threading
import time
import traceback

import wire
from sqlmap import Database, SqlFailure, split_statements

DEFAULT_PACKET_SIZE = 4096
LOGIN_FAILED = 18456
CANNOT_OPEN_DATABASE = 4060
NO_SUCH_PROCEDURE = 2812
FIRST_SPID = 51

# Stored procedures by id, as RPC requests name them.
PROC_IDS = {1: "sp_cursor", 2: "sp_cursoropen", 3: "sp_cursorprepare", 4: "sp_cursorexecute",
            5: "sp_cursorprepexec", 6: "sp_cursorunprepare", 7: "sp_cursorfetch", 8: "sp_cursoroption",
            9: "sp_cursorclose", 10: "sp_executesql", 11: "sp_prepare", 12: "sp_execute",
            13: "sp_prepexec", 14: "sp_prepexecrpc", 15: "sp_unprepare"}

PARAM_DECL = re.compile(r"(@\w+)\s+[\w]+(?:\s*\([^)]*\))?(?:\s+output)?", re.I)
USE = re.compile(r"^\s*use\s+\[?(\w+)\]?\s*$", re.I)
NO_RESULT = re.compile(r"^\s*(set|save\s+tran|if\s+@@trancount)\b", re.I)
XACT_ABORT = re.compile(r"^\s*set\s+xact_abort\s+(on|off)\s*$", re.I)
TRANSACTION = re.compile(r"^\s*(begin|commit|rollback)(?:\s+tran(?:saction)?)?\s*$", re.I)


class Standin:
    """Shared state: the databases, the log, the switches. All statement work holds `lock`."""

    def __init__(self, options):
        self.user = options.user
        self.password = options.password
        self.lock = threading.RLock()
        self.databases = {}
        self.default_database = None
        self.refuse_logins = False
        self.sessions = set()
        self.sessions_lock = threading.Lock()
        self.log_path = options.log
        self.statements = []
        self.drop_after = None
        self.next_spid = FIRST_SPID
        self.open_databases(options.data_dir, options.fixture, getattr(options, "keep_data", False))

    # ---- databases -----------------------------------------------------------------

    def open_databases(self, data_dir, fixtures, keep=False):
        os.makedirs(data_dir, exist_ok=True)
        if isinstance(fixtures, str):
            fixtures = [fixtures]
        sections = []
        by_name = {}
        for fixture in fixtures:
            current = None
            with open(fixture, encoding="utf-8") as handle:
                for line in handle:
                    match = re.match(r"^\s*--\s*database:\s*(\w+)\s*$", line, re.I)
                    if match:
                        current = by_name.get(match.group(1).lower())
                        if current is None:
                            current = [match.group(1), []]
                            by_name[match.group(1).lower()] = current
                            sections.append(current)
                    elif current is not None:
                        current[1].append(line)
        for name, lines in sections:
            path = os.path.join(data_dir, name + ".sqlite")
            if keep and os.path.exists(path):
                database = Database(name, path)
                database.load_types()
            else:
                if os.path.exists(path):
                    os.remove(path)
                database = Database(name, path)
                database.run_script("".join(lines))
            self.databases[name.lower()] = database
            if self.default_database is None:
                self.default_database = name.lower()

    def database(self, name):
        return self.databases.get((name or "").lower())

    # ---- log -----------------------------------------------------------------------

    def record(self, entry):
        entry["time"] = time.time()
        with self.sessions_lock:
            self.statements.append(entry)
            if self.log_path:
                with open(self.log_path, "a", encoding="utf-8") as handle:
                    handle.write(json.dumps(entry, ensure_ascii=False) + "\n")

    # ---- sessions ------------------------------------------------------------------

    def spid(self):
        with self.sessions_lock:
            self.next_spid += 1
            return self.next_spid - 1

    def add(self, session):
        with self.sessions_lock:
            self.sessions.add(session)

    def remove(self, session):
        with self.sessions_lock:
            self.sessions.discard(session)

    def take_drop_after(self, sql):
        """True once for the first statement matching the drop_after pattern."""
        with self.sessions_lock:
            if self.drop_after is None or not self.drop_after.search(sql):
                return False
            self.drop_after = None
            return True

    def drop_connections(self):
        with self.sessions_lock:
            sessions = list(self.sessions)
        for session in sessions:
            session.drop()
        return len(sessions)


class Session(socketserver.BaseRequestHandler):
    """One client connection: PRELOGIN, LOGIN7, then batches and RPCs until it closes."""

    def setup(self):
        self.standin = self.server.standin
        self.packet_size = DEFAULT_PACKET_SIZE
        self.database = None
        self.logged_in = False
        self.spid = self.standin.spid()
        self.prepared = {}
        self.next_handle = 1
        # A transaction lives within one request here: BEGIN takes the server lock (so the
        # SQLite connection it runs on is this session's alone) until COMMIT, ROLLBACK, an
        # error under XACT_ABORT ON (which also ends the request), or the request's end.
        self.transaction = None
        self.xact_abort = False
        self.aborted = False
        self.drop_now = False
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.standin.add(self)

    def finish(self):
        self.end_transaction("ROLLBACK")
        self.standin.remove(self)

    def end_transaction(self, verb):
        if self.transaction is None:
            return
        try:
            self.transaction.connection.execute(verb)
        finally:
            self.transaction = None
            self.standin.lock.release()

    def drop(self):
        try:
            self.request.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    # ---- transport -----------------------------------------------------------------

    def read_exact(self, n):
        data = bytearray()
        while len(data) < n:
            part = self.request.recv(n - len(data))
            if not part:
                return None
            data += part
        return bytes(data)

    def read_message(self):
        kind = None
        payload = bytearray()
        while True:
            header = self.read_exact(wire.HEADER.size)
            if header is None:
                return None, None
            ptype, status, length, _, _, _ = wire.HEADER.unpack(header)
            body = self.read_exact(length - wire.HEADER.size) if length > wire.HEADER.size else b""
            if body is None:
                return None, None
            kind = ptype if kind is None else kind
            payload += body
            if status & wire.STATUS_EOM:
                return kind, bytes(payload)

    def send(self, tokens):
        self.request.sendall(wire.packets(wire.PKT_REPLY, b"".join(tokens), self.packet_size))

    def handle(self):
        try:
            while True:
                kind, payload = self.read_message()
                if kind is None:
                    return
                if kind == wire.PKT_PRELOGIN:
                    self.send([self.prelogin_reply()])
                elif kind == wire.PKT_LOGIN7:
                    if not self.login(payload):
                        return
                elif not self.logged_in:
                    return
                elif kind in (wire.PKT_SQL_BATCH, wire.PKT_RPC):
                    self.aborted = False
                    tokens = self.batch(payload) if kind == wire.PKT_SQL_BATCH else self.rpc(payload)
                    self.end_transaction("ROLLBACK")
                    if self.drop_now:
                        self.drop()
                        return
                    self.send(tokens)
                elif kind == wire.PKT_ATTENTION:
                    self.send([wire.done(wire.TOK_DONE, wire.DONE_ATTN, 0, 0)])
                elif kind == wire.PKT_TRANSACTION:
                    self.send([wire.done(wire.TOK_DONE, wire.DONE_FINAL, 0, 0)])
                else:
                    return
        except OSError:
            return
        except Exception:  # noqa: BLE001 - a session that cannot go on is closed, with the cause on stderr
            traceback.print_exc()
            return

    # ---- PRELOGIN and LOGIN7 -------------------------------------------------------

    def prelogin_reply(self):
        major, minor, build = wire.SERVER_VERSION
        options = [
            (wire.PL_VERSION, bytes([major, minor]) + struct.pack(">H", build) + b"\x00\x00"),
            (wire.PL_ENCRYPTION, bytes([wire.ENCRYPT_NOT_SUP])),
            (wire.PL_INSTOPT, b"\x00"),
            (wire.PL_THREADID, b""),
            (wire.PL_MARS, b"\x00"),
        ]
        offset = len(options) * 5 + 1
        table, data = bytearray(), bytearray()
        for token, value in options:
            table += struct.pack(">BHH", token, offset + len(data), len(value))
            data += value
        return bytes(table) + bytes([wire.PL_TERMINATOR]) + bytes(data)

    def login(self, payload):
        reader = wire.Reader(payload)
        reader.take(4)
        tds_version = reader.u32()
        requested_size = reader.u32()

        def field(offset_at):
            offset, length = struct.unpack_from("<HH", payload, offset_at)
            return payload[offset:offset + length * 2]

        user = field(40).decode("utf-16-le")
        password = bytes(((b ^ 0xA5) >> 4) | (((b ^ 0xA5) & 0x0F) << 4) for b in field(44)).decode("utf-16-le")
        app = field(48).decode("utf-16-le")
        database_name = field(68).decode("utf-16-le")
        self.packet_size = requested_size if 512 <= requested_size <= 32767 else DEFAULT_PACKET_SIZE
        accepted = (not self.standin.refuse_logins and user == self.standin.user and
                    password == self.standin.password)
        self.standin.record({"kind": "login", "db": database_name, "user": user, "app": app,
                             "accepted": accepted, "sql": "", "params": []})
        if not accepted:
            self.send([wire.message(wire.TOK_ERROR, LOGIN_FAILED, 1, 14, "Login failed for user '%s'." % user),
                       wire.done(wire.TOK_DONE, wire.DONE_ERROR, 0, 0)])
            return False
        name = database_name or self.standin.default_database
        if self.standin.database(name) is None:
            self.send([wire.message(wire.TOK_ERROR, CANNOT_OPEN_DATABASE, 1, 11,
                                    'Cannot open database "%s" requested by the login. The login failed.' % name),
                       wire.done(wire.TOK_DONE, wire.DONE_ERROR, 0, 0)])
            return False
        self.database = name
        self.logged_in = True
        version = tds_version if (tds_version >> 24) in (0x70, 0x71, 0x72, 0x73, 0x74) else 0x74000004
        self.send([
            wire.envchange(wire.ENV_DATABASE, name, "master"),
            wire.message(wire.TOK_INFO, 5701, 2, 0, "Changed database context to '%s'." % name),
            wire.envchange(wire.ENV_COLLATION, wire.COLLATION, b""),
            wire.envchange(wire.ENV_LANGUAGE, "us_english", ""),
            wire.loginack(version),
            wire.envchange(wire.ENV_PACKET_SIZE, str(self.packet_size), str(DEFAULT_PACKET_SIZE)),
            wire.done(wire.TOK_DONE, wire.DONE_FINAL, 0, 0),
        ])
        return True

    # ---- statements ----------------------------------------------------------------

    def run(self, sql, params, kind, proc, logged_params, done_token, more_after):
        """Tokens of one statement's outcome; the done token closes it."""
        self.standin.record({"kind": kind, "proc": proc, "db": self.database, "sql": sql, "params": logged_params})
        if self.standin.take_drop_after(sql):
            self.drop_now = True
        more = wire.DONE_MORE if more_after else 0
        use = USE.match(sql)
        if use:
            name = use.group(1)
            if self.standin.database(name) is None:
                return self.failure(SqlFailure(911, "Database '%s' does not exist." % name), done_token, more)
            old, self.database = self.database, name.lower()
            return [wire.envchange(wire.ENV_DATABASE, self.database, old),
                    wire.done(done_token, more, 0, 0)]
        xact = XACT_ABORT.match(sql)
        if xact:
            self.xact_abort = xact.group(1).lower() == "on"
            return [wire.done(done_token, more, 0, 0)]
        if NO_RESULT.match(sql):
            return [wire.done(done_token, more, 0, 0)]
        transaction = TRANSACTION.match(sql)
        if transaction:
            return self.transaction_step(transaction.group(1).lower(), done_token, more)
        with self.standin.lock:
            try:
                columns, rows, count = self.standin.database(self.database).execute(sql, params, self.spid)
            except SqlFailure as failure:
                if self.transaction is not None and self.xact_abort:
                    self.end_transaction("ROLLBACK")
                    self.aborted = True
                    more = more if done_token == wire.TOK_DONEINPROC else 0
                return self.failure(failure, done_token, more)

        if columns is None:
            lowered = sql.lstrip().lower()
            command = (wire.CMD_INSERT if lowered.startswith("insert") else wire.CMD_UPDATE if lowered.startswith("update")
                       else wire.CMD_DELETE if lowered.startswith("delete") else wire.CMD_OTHER)
            status = more | (wire.DONE_COUNT if count >= 0 else 0)
            return [wire.done(done_token, status, command, max(count, 0))]
        tokens = [wire.colmetadata(columns)]
        try:
            tokens.extend(wire.row(columns, list(values)) for values in rows)
        except (ValueError, ArithmeticError, wire.ProtocolError) as failure:
            return self.failure(SqlFailure(245, "Conversion failed: %s" % failure), done_token, more)
        tokens.append(wire.done(done_token, more | wire.DONE_COUNT, wire.CMD_SELECT, count))
        return tokens

    def transaction_step(self, verb, done_token, more):
        if verb == "begin":
            if self.transaction is None:
                self.standin.lock.acquire()
                self.transaction = self.standin.database(self.database)
                self.transaction.connection.execute("BEGIN")
        elif self.transaction is not None:
            self.end_transaction("COMMIT" if verb == "commit" else "ROLLBACK")
        return [wire.done(done_token, more, 0, 0)]

    def failure(self, failure, done_token, more):
        return [wire.message(wire.TOK_ERROR, failure.number, 1, failure.severity, failure.text),
                wire.done(done_token, more | wire.DONE_ERROR, 0, 0)]

    def batch(self, payload):
        reader = wire.Reader(payload)
        wire.skip_all_headers(reader)
        text = payload[reader.pos:].decode("utf-16-le")
        statements = split_statements(text) or [""]
        tokens = []
        for index, sql in enumerate(statements):
            if self.aborted:
                break
            if not sql:
                tokens.append(wire.done(wire.TOK_DONE, 0, 0, 0))
                continue
            tokens.extend(self.run(sql, {}, "batch", "", [], wire.TOK_DONE, index + 1 < len(statements)))
        return tokens

    def rpc(self, payload):
        reader = wire.Reader(payload)
        wire.skip_all_headers(reader)
        tokens = []
        while not reader.at_end():
            name_length = reader.u16()
            if name_length == 0xFFFF:
                proc_id = reader.u16()
                proc = PROC_IDS.get(proc_id, "proc#%d" % proc_id)
            else:
                proc = reader.take(name_length * 2).decode("utf-16-le")
            reader.u16()  # option flags
            params = []
            while not reader.at_end():
                if reader.data[reader.pos] in (0x80, 0xFF):  # next request of the batch
                    reader.take(1)
                    break
                name = reader.b_varchar()
                status = reader.u8()
                info = wire.read_type_info(reader)
                params.append({"name": name, "output": bool(status & 0x01), "type": info["name"],
                               "value": wire.read_value(reader, info)})
            tokens.extend(self.call(proc, params, not reader.at_end()))
        return tokens

    def call(self, proc, params, more_after):
        more = wire.DONE_MORE if more_after else 0
        lowered = proc.lower().split(".")[-1]
        if lowered == "sp_executesql":
            sql = params[0]["value"] if params else ""
            declared = params[1]["value"] if len(params) > 1 else ""
            tokens = self.statement(sql, declared or "", params[2:], "sp_executesql")
            return tokens + [wire.returnstatus(0), wire.done(wire.TOK_DONEPROC, more, 0, 0)]
        if lowered in ("sp_prepare", "sp_prepexec"):
            handle = self.next_handle
            self.next_handle += 1
            declared = params[1]["value"] or ""
            sql = params[2]["value"] or ""
            self.prepared[handle] = (sql, declared)
            tokens = []
            if lowered == "sp_prepexec":
                tokens = self.statement(sql, declared, params[3:], "sp_prepexec")
            return tokens + [wire.returnstatus(0), wire.returnvalue(1, params[0]["name"], handle),
                             wire.done(wire.TOK_DONEPROC, more, 0, 0)]
        if lowered == "sp_execute":
            handle = params[0]["value"] if params else None
            if handle not in self.prepared:
                return self.failure(SqlFailure(8179, "Could not find prepared statement with handle %s." % handle),
                                    wire.TOK_DONEPROC, more)
            sql, declared = self.prepared[handle]
            tokens = self.statement(sql, declared, params[1:], "sp_execute")
            return tokens + [wire.returnstatus(0), wire.done(wire.TOK_DONEPROC, more, 0, 0)]
        if lowered == "sp_unprepare":
            self.prepared.pop(params[0]["value"] if params else None, None)
            return [wire.returnstatus(0), wire.done(wire.TOK_DONEPROC, more, 0, 0)]
        self.standin.record({"kind": "rpc", "proc": proc, "db": self.database, "sql": "",
                             "params": [logged(p) for p in params]})
        return self.failure(SqlFailure(NO_SUCH_PROCEDURE, "Could not find stored procedure '%s'." % proc),
                            wire.TOK_DONEPROC, more)

    def statement(self, sql, declared, values, proc):
        names = [m.group(1)[1:].lower() for m in PARAM_DECL.finditer(declared)]
        bound = {}
        for index, param in enumerate(values):
            name = param["name"][1:].lower() if param["name"] else (names[index] if index < len(names) else "p%d" % (index + 1))
            bound[name] = param["value"]
        statements = split_statements(sql) or [sql]
        tokens = []
        for index, text in enumerate(statements):
            if self.aborted:
                break
            # RETURNSTATUS and DONEPROC always follow, so every DONEINPROC says "more".
            tokens.extend(self.run(text, bound, "rpc", proc, [logged(p) for p in values], wire.TOK_DONEINPROC, True))
        return tokens


def logged(param):
    value = param["value"]
    if isinstance(value, bytes):
        value = value.hex()
    return {"type": param["type"], "value": value}


class TdsServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    # A pool opens its connections at once; a listen queue of socketserver's 5 overflows and
    # the kernel drops the handshakes past it, which the client only retries a second later.
    request_queue_size = 128

    def __init__(self, address, standin):
        self.standin = standin
        super().__init__(address, Session)


# ---- control port ----------------------------------------------------------------------

def escape(value):
    if value is None:
        return "\\N"
    if isinstance(value, bytes):
        value = value.hex()
    text = str(value)
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r")


class Control(socketserver.StreamRequestHandler):
    """One command per line, answered by lines and a last line "ok" or "error <text>".

    refuse_logins on|off     drop_connections     clear_statements
    drop_after <regex>       the next statement whose text matches runs, then its connection
                             is closed before the answer goes out (a lost answer)
    statements               one line per logged statement: kind db proc sql then type/value pairs
    query <db> <sql>         one line per row, values tab-separated, NULL as \\N
    """

    def handle(self):
        standin = self.server.standin
        for raw in self.rfile:
            line = raw.decode("utf-8").rstrip("\r\n")
            command, _, rest = line.partition(" ")
            try:
                lines = self.dispatch(standin, command, rest)
                reply = "".join(l + "\n" for l in lines) + "ok\n"
            except Exception as failure:  # noqa: BLE001 - every failure is reported to the caller
                reply = "error " + escape(str(failure)) + "\n"
            self.wfile.write(reply.encode("utf-8"))
            self.wfile.flush()

    @staticmethod
    def dispatch(standin, command, rest):
        if command == "refuse_logins":
            standin.refuse_logins = rest.strip() == "on"
            return []
        if command == "drop_after":
            with standin.sessions_lock:
                standin.drop_after = re.compile(rest, re.I) if rest else None
            return []
        if command == "drop_connections":
            return [str(standin.drop_connections())]
        if command == "clear_statements":
            with standin.sessions_lock:
                standin.statements = []
            return []
        if command == "statements":
            with standin.sessions_lock:
                entries = list(standin.statements)
            out = []
            for entry in entries:
                fields = [entry["kind"], entry.get("db") or "", entry.get("proc", ""), entry["sql"]]
                for param in entry["params"]:
                    fields += [param["type"], param["value"]]
                out.append("\t".join(escape(f) for f in fields))
            return out
        if command == "query":
            name, _, sql = rest.partition(" ")
            database = standin.database(name)
            if database is None:
                raise ValueError("no database " + name)
            with standin.lock:
                rows = database.query(sql)
            return ["\t".join(escape(v) for v in row) for row in rows]
        raise ValueError("unknown command " + command)


class ControlServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 128

    def __init__(self, address, standin):
        self.standin = standin
        super().__init__(address, Control)
