"""T-SQL of the service's statements, run on SQLite, with the declared column types kept."""

import re
import sqlite3

from wire import ColumnType

# Text outside literals: T-SQL spelling -> SQLite spelling.
FUNCTION_MAP = [
    (re.compile(r"\bgetdate\s*\(\s*\)", re.I), "datetime('now','localtime')"),
    (re.compile(r"\bgetutcdate\s*\(\s*\)", re.I), "datetime('now')"),
    (re.compile(r"\bsysdatetime\s*\(\s*\)", re.I), "strftime('%Y-%m-%d %H:%M:%f','now','localtime')"),
    (re.compile(r"\bscope_identity\s*\(\s*\)", re.I), "last_insert_rowid()"),
    (re.compile(r"\bisnull\s*\(", re.I), "ifnull("),
    (re.compile(r"\blen\s*\(", re.I), "length("),
]
SCHEMA_QUALIFIER = re.compile(r"\b(?:\w+\.)?dbo\.", re.I)
TOP = re.compile(r"^(\s*select\s+(?:distinct\s+)?)top\s*(?:\(\s*(\d+)\s*\)|(\d+))\s+", re.I)
PARAM = re.compile(r"(?<![@\w])@(\w+)")
GLOBAL_VAR = re.compile(r"@@(\w+)")
TABLE_REFS = re.compile(r"\b(?:from|join|into|update)\s+\"?(\w+)\"?((?:\s*,\s*\"?\w+\"?)*)", re.I)
UPDATE_TARGET = re.compile(r"^\s*update\s+\"?(\w+)\"?", re.I)
IDENTITY = re.compile(r"\bidentity\s*(\(\s*\d+\s*,\s*\d+\s*\))?", re.I)
DECLARED = re.compile(r"^\s*(\w+)\s*(?:\(\s*(max|\d+)\s*(?:,\s*(\d+)\s*)?\))?", re.I)

GLOBAL_VALUES = {
    "version": "'Microsoft SQL Server 2019 (stand-in)'",
    "servername": "'tds-standin'",
    "trancount": "0",
    "language": "'us_english'",
    "max_precision": "38",
    "textsize": "2147483647",
    "options": "0",
    "error": "0",
    "rowcount": "0",
    "identity": "last_insert_rowid()",
}

TYPE_WORDS = {
    "int": ("int",), "integer": ("int",), "bigint": ("bigint",), "smallint": ("smallint",),
    "tinyint": ("tinyint",), "bit": ("bit",), "decimal": ("decimal",), "numeric": ("numeric",),
    "money": ("decimal", 19, 4), "smallmoney": ("decimal", 10, 4), "float": ("float",), "real": ("real",),
    "double": ("float",), "datetime": ("datetime",), "datetime2": ("datetime",), "smalldatetime": ("datetime",),
    "date": ("datetime",), "nvarchar": ("nvarchar",), "nchar": ("nvarchar",), "ntext": ("nvarchar",),
    "varchar": ("varchar",), "char": ("varchar",), "text": ("varchar",), "varbinary": ("varbinary",),
    "binary": ("varbinary",), "image": ("varbinary",), "blob": ("varbinary",),
}


class SqlFailure(Exception):
    """A statement the server rejects: number, severity and text of the ERROR token."""

    def __init__(self, number, text, severity=16):
        super().__init__(text)
        self.number = number
        self.severity = severity
        self.text = text


def declared_type(text):
    match = DECLARED.match(text or "")
    if not match:
        return ColumnType("nvarchar", 4000)
    word = match.group(1).lower()
    entry = TYPE_WORDS.get(word)
    if entry is None:
        return ColumnType("nvarchar", 4000)
    name = entry[0]
    size, scale = match.group(2), match.group(3)
    if name in ("decimal", "numeric"):
        precision = int(size) if size and size.isdigit() else (entry[1] if len(entry) > 1 else 18)
        return ColumnType(name, precision=precision, scale=int(scale) if scale else (entry[2] if len(entry) > 2 else 0))
    if name in ("nvarchar", "varchar", "varbinary"):
        length = 0 if (size or "").lower() == "max" else int(size) if size else (1 if word in ("char", "nchar", "binary") else 4000)
        return ColumnType(name, length)
    return ColumnType(name)


def inferred_type(values):
    for value in values:
        if value is None:
            continue
        if isinstance(value, bool):
            return ColumnType("bit")
        if isinstance(value, int):
            return ColumnType("int") if -2**31 <= value < 2**31 else ColumnType("bigint")
        if isinstance(value, float):
            return ColumnType("float")
        if isinstance(value, bytes):
            return ColumnType("varbinary", 0)
        return ColumnType("nvarchar", 4000)
    return ColumnType("int")


def split_literals(sql):
    """Splits sql into (is_code, text) parts; string literals and comments are not code."""
    parts = []
    i = 0
    start = 0
    n = len(sql)
    while i < n:
        c = sql[i]
        if c in "'" or (c in "Nn" and i + 1 < n and sql[i + 1] == "'" and (i == 0 or not (sql[i - 1].isalnum() or sql[i - 1] == "_"))):
            parts.append((True, sql[start:i]))
            j = i + (2 if c != "'" else 1)
            while j < n:
                if sql[j] == "'":
                    if j + 1 < n and sql[j + 1] == "'":
                        j += 2
                        continue
                    break
                j += 1
            literal = sql[i:j + 1]
            if literal[0] != "'":
                literal = literal[1:]
            parts.append((False, literal))
            i = j + 1
            start = i
            continue
        if c == "[":
            j = sql.find("]", i)
            j = n if j < 0 else j
            parts.append((True, sql[start:i] + '"' + sql[i + 1:j].replace('"', '""') + '"'))
            i = j + 1
            start = i
            continue
        if c == "-" and sql.startswith("--", i):
            parts.append((True, sql[start:i]))
            j = sql.find("\n", i)
            i = n if j < 0 else j
            start = i
            continue
        if c == "/" and sql.startswith("/*", i):
            parts.append((True, sql[start:i]))
            j = sql.find("*/", i)
            i = n if j < 0 else j + 2
            start = i
            continue
        i += 1
    parts.append((True, sql[start:]))
    return [(code, text) for code, text in parts if text]


def split_statements(sql):
    """Splits a batch at semicolons outside literals."""
    statements = []
    current = []
    for code, text in split_literals(sql):
        if not code:
            current.append(text)
            continue
        pieces = text.split(";")
        current.append(pieces[0])
        for piece in pieces[1:]:
            statements.append("".join(current))
            current = [piece]
    statements.append("".join(current))
    return [s for s in (s.strip() for s in statements) if s]


def translate(sql, spid):
    """One T-SQL statement -> (SQLite text, referenced tables)."""
    parts = split_literals(sql)
    code_text = " ".join(text for code, text in parts if code)
    update = UPDATE_TARGET.match(SCHEMA_QUALIFIER.sub("", code_text))
    limit = None
    out = []
    first_code = True
    for code, text in parts:
        if not code:
            out.append(text)
            continue
        text = GLOBAL_VAR.sub(lambda m: str(spid) if m.group(1).lower() == "spid"
                              else GLOBAL_VALUES.get(m.group(1).lower(), "NULL"), text)
        text = PARAM.sub(lambda m: ":" + m.group(1).lower(), text)
        text = SCHEMA_QUALIFIER.sub("", text)
        for pattern, replacement in FUNCTION_MAP:
            text = pattern.sub(replacement, text)
        if update:
            text = re.sub(r'(?<![\w.])"?%s"?\.' % re.escape(update.group(1)), "", text, flags=re.I)
        if first_code:
            top = TOP.match(text)
            if top:
                limit = top.group(2) or top.group(3)
                text = top.group(1) + text[top.end():]
            first_code = False
        out.append(text)
    translated = "".join(out)
    if limit is not None:
        translated = translated.rstrip() + " LIMIT " + limit
    tables = []
    for match in TABLE_REFS.finditer(SCHEMA_QUALIFIER.sub("", code_text)):
        tables.append(match.group(1).lower())
        for extra in re.findall(r"\w+", match.group(2) or ""):
            tables.append(extra.lower())
    return translated, tables


class Database:
    """One SQLite file standing for one SQL Server database. Callers hold the server lock."""

    def __init__(self, name, path):
        self.name = name
        self.connection = sqlite3.connect(path, isolation_level=None, check_same_thread=False)
        self.types = {}

    def load_types(self):
        self.types = {}
        tables = self.connection.execute("select name from sqlite_master where type='table'").fetchall()
        for (table,) in tables:
            columns = self.connection.execute('pragma table_info("%s")' % table.replace('"', '""')).fetchall()
            self.types[table.lower()] = {col[1].lower(): declared_type(col[2]) for col in columns}

    def run_script(self, sql):
        for statement in split_statements(sql):
            translated, _ = translate(IDENTITY.sub("", statement) if statement.lower().lstrip().startswith("create")
                                      else statement, 0)
            self.connection.execute(translated)
        self.load_types()

    def execute(self, sql, params, spid):
        """Runs one statement. Returns (columns, rows, rowcount): columns is None for no result set."""
        lowered = sql.lstrip().lower()
        if lowered.startswith("create") or lowered.startswith("alter") or lowered.startswith("drop"):
            sql = IDENTITY.sub("", sql)
        translated, tables = translate(sql, spid)
        try:
            cursor = self.connection.execute(translated, params)
            rows = cursor.fetchall() if cursor.description else []
        except sqlite3.IntegrityError as failure:
            raise SqlFailure(2627, "Violation of constraint: %s" % failure, 14)
        except sqlite3.Error as failure:
            text = str(failure)
            if "no such table" in text:
                raise SqlFailure(208, "Invalid object name '%s'." % text.split(":", 1)[-1].strip())
            if "no such column" in text:
                raise SqlFailure(207, "Invalid column name '%s'." % text.split(":", 1)[-1].strip())
            raise SqlFailure(102, "Incorrect syntax: %s" % text, 15)
        if lowered.startswith(("create", "alter", "drop")):
            self.load_types()
        if cursor.description is None:
            return None, [], cursor.rowcount
        columns = []
        for index, description in enumerate(cursor.description):
            name = description[0]
            ctype = None
            for table in tables:
                ctype = self.types.get(table, {}).get(name.lower())
                if ctype:
                    break
            if ctype is None:
                ctype = inferred_type(row[index] for row in rows)
            columns.append((name if re.match(r"^\w+$", name) else "", ctype))
        return columns, rows, len(rows)

    def query(self, sql):
        cursor = self.connection.execute(sql)
        return cursor.fetchall() if cursor.description else []
