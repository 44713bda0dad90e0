"""TDS wire format: packets, the server's tokens, and the client's typed values."""

import datetime
import decimal
import struct

# Packet types
PKT_SQL_BATCH = 0x01
PKT_RPC = 0x03
PKT_REPLY = 0x04
PKT_ATTENTION = 0x06
PKT_TRANSACTION = 0x0E
PKT_LOGIN7 = 0x10
PKT_PRELOGIN = 0x12

STATUS_EOM = 0x01
HEADER = struct.Struct(">BBHHBB")

# Tokens
TOK_COLMETADATA = 0x81
TOK_ERROR = 0xAA
TOK_INFO = 0xAB
TOK_RETURNVALUE = 0xAC
TOK_LOGINACK = 0xAD
TOK_ROW = 0xD1
TOK_NBCROW = 0xD2
TOK_ENVCHANGE = 0xE3
TOK_RETURNSTATUS = 0x79
TOK_DONE = 0xFD
TOK_DONEPROC = 0xFE
TOK_DONEINPROC = 0xFF

DONE_FINAL = 0x00
DONE_MORE = 0x01
DONE_ERROR = 0x02
DONE_COUNT = 0x10
DONE_ATTN = 0x20

CMD_SELECT = 0xC1
CMD_INSERT = 0xC3
CMD_DELETE = 0xC4
CMD_UPDATE = 0xC5
CMD_OTHER = 0x00

ENV_DATABASE = 1
ENV_LANGUAGE = 2
ENV_PACKET_SIZE = 4
ENV_COLLATION = 7

# PRELOGIN options
PL_VERSION = 0x00
PL_ENCRYPTION = 0x01
PL_INSTOPT = 0x02
PL_THREADID = 0x03
PL_MARS = 0x04
PL_TERMINATOR = 0xFF
ENCRYPT_NOT_SUP = 0x02

# Latin1_General_CI_AS, code page 1252.
COLLATION = bytes([0x09, 0x04, 0xD0, 0x00, 0x34])
TEXT_CODEC = "cp1252"
SERVER_VERSION = (15, 0, 2000)
SERVER_NAME = "tds-standin"

# Data types
T_NULL = 0x1F
T_INT1 = 0x30
T_BIT = 0x32
T_INT2 = 0x34
T_INT4 = 0x38
T_DATETIM4 = 0x3A
T_FLT4 = 0x3B
T_MONEY = 0x3C
T_DATETIME = 0x3D
T_FLT8 = 0x3E
T_MONEY4 = 0x7A
T_INT8 = 0x7F
T_GUID = 0x24
T_INTN = 0x26
T_DATEN = 0x28
T_TIMEN = 0x29
T_DATETIME2N = 0x2A
T_DATETIMEOFFSETN = 0x2B
T_BITN = 0x68
T_DECIMALN = 0x6A
T_NUMERICN = 0x6C
T_FLTN = 0x6D
T_MONEYN = 0x6E
T_DATETIMN = 0x6F
T_BIGVARBIN = 0xA5
T_BIGVARCHR = 0xA7
T_BIGBINARY = 0xAD
T_BIGCHAR = 0xAF
T_NVARCHAR = 0xE7
T_NCHAR = 0xEF
T_TEXT = 0x23
T_IMAGE = 0x22
T_NTEXT = 0x63

FIXED_SIZES = {T_INT1: 1, T_BIT: 1, T_INT2: 2, T_INT4: 4, T_DATETIM4: 4, T_FLT4: 4, T_MONEY: 8,
               T_DATETIME: 8, T_FLT8: 8, T_MONEY4: 4, T_INT8: 8}
BYTELEN_TYPES = {T_GUID, T_INTN, T_BITN, T_DECIMALN, T_NUMERICN, T_FLTN, T_MONEYN, T_DATETIMN}
USHORTLEN_TYPES = {T_BIGVARBIN, T_BIGVARCHR, T_BIGBINARY, T_BIGCHAR, T_NVARCHAR, T_NCHAR}
COLLATED_TYPES = {T_BIGVARCHR, T_BIGCHAR, T_NVARCHAR, T_NCHAR, T_TEXT, T_NTEXT}
PLP_NULL = 0xFFFFFFFFFFFFFFFF
EPOCH_1900 = datetime.datetime(1900, 1, 1)
EPOCH_DATE = datetime.date(1, 1, 1)


class ProtocolError(Exception):
    pass


def ucs2(text):
    return text.encode("utf-16-le")


def b_varchar(text):
    data = ucs2(text)
    return bytes([len(data) // 2]) + data


def us_varchar(text):
    data = ucs2(text)
    return struct.pack("<H", len(data) // 2) + data


def packets(kind, payload, size):
    """Splits payload into packets of at most `size` bytes."""
    chunk = max(size - HEADER.size, 512)
    out = []
    pos = 0
    number = 1
    while True:
        part = payload[pos:pos + chunk]
        pos += len(part)
        last = pos >= len(payload)
        out.append(HEADER.pack(kind, STATUS_EOM if last else 0, len(part) + HEADER.size, 0, number & 0xFF, 0) + part)
        number += 1
        if last:
            return b"".join(out)


# ---- column types the server sends ---------------------------------------------------

class ColumnType:
    """A SQL Server type of a result column: name, TYPE_INFO and value encoding."""

    def __init__(self, name, length=0, precision=0, scale=0):
        self.name = name            # int bigint smallint tinyint bit decimal numeric float real
        self.length = length        # nvarchar varchar varbinary: declared length (0 = max)
        self.precision = precision  # datetime
        self.scale = scale

    def __repr__(self):
        return "ColumnType(%s,%s,%s,%s)" % (self.name, self.length, self.precision, self.scale)

    INT_SIZES = {"tinyint": 1, "smallint": 2, "int": 4, "bigint": 8}

    def decimal_size(self):
        p = self.precision
        return 5 if p <= 9 else 9 if p <= 19 else 13 if p <= 28 else 17

    def type_info(self):
        n = self.name
        if n in self.INT_SIZES:
            return bytes([T_INTN, self.INT_SIZES[n]])
        if n == "bit":
            return bytes([T_BITN, 1])
        if n in ("decimal", "numeric"):
            return bytes([T_DECIMALN if n == "decimal" else T_NUMERICN, self.decimal_size(), self.precision, self.scale])
        if n == "float":
            return bytes([T_FLTN, 8])
        if n == "real":
            return bytes([T_FLTN, 4])
        if n == "datetime":
            return bytes([T_DATETIMN, 8])
        if n == "nvarchar":
            return bytes([T_NVARCHAR]) + struct.pack("<H", self.max_bytes()) + COLLATION
        if n == "varchar":
            return bytes([T_BIGVARCHR]) + struct.pack("<H", self.max_bytes()) + COLLATION
        if n == "varbinary":
            return bytes([T_BIGVARBIN]) + struct.pack("<H", self.max_bytes())
        raise ProtocolError("no TYPE_INFO for " + n)

    def max_bytes(self):
        length = self.length if 0 < self.length <= 4000 else 4000
        return length * 2 if self.name == "nvarchar" else (self.length if 0 < self.length <= 8000 else 8000)

    def encode(self, value):
        """The value as it follows TYPE_INFO in a ROW (None is NULL)."""
        n = self.name
        if n in ("nvarchar", "varchar", "varbinary"):
            if value is None:
                return b"\xff\xff"
            if n == "varbinary":
                data = value if isinstance(value, (bytes, bytearray)) else str(value).encode()
            elif n == "nvarchar":
                data = ucs2(to_text(value))
            else:
                data = to_text(value).encode(TEXT_CODEC, "replace")
            data = data[:self.max_bytes()]
            return struct.pack("<H", len(data)) + data
        if value is None:
            return b"\x00"
        if n in self.INT_SIZES:
            size = self.INT_SIZES[n]
            fmt = {1: "<B", 2: "<h", 4: "<i", 8: "<q"}[size]
            return bytes([size]) + struct.pack(fmt, int(value))
        if n == "bit":
            return b"\x01" + bytes([1 if to_number(value) else 0])
        if n in ("decimal", "numeric"):
            amount = decimal.Decimal(str(value)).quantize(decimal.Decimal(1).scaleb(-self.scale))
            unscaled = int(amount.scaleb(self.scale))
            size = self.decimal_size()
            return bytes([size, 1 if unscaled >= 0 else 0]) + abs(unscaled).to_bytes(size - 1, "little")
        if n == "float":
            return b"\x08" + struct.pack("<d", float(value))
        if n == "real":
            return b"\x04" + struct.pack("<f", float(value))
        if n == "datetime":
            moment = to_datetime(value)
            delta = moment - EPOCH_1900
            days = delta.days
            ticks = round((delta.seconds + delta.microseconds / 1e6) * 300)
            return b"\x08" + struct.pack("<iI", days, ticks)
        raise ProtocolError("cannot encode " + n)


def to_text(value):
    if isinstance(value, bytes):
        return value.decode("utf-8", "replace")
    if isinstance(value, float) and value.is_integer():
        return str(value)
    return str(value)


def to_number(value):
    if isinstance(value, str):
        try:
            return decimal.Decimal(value)
        except decimal.InvalidOperation:
            return 0
    return value


def to_datetime(value):
    if isinstance(value, datetime.datetime):
        return value
    text = str(value).strip().replace("T", " ")
    for fmt in ("%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S", "%Y-%m-%d"):
        try:
            return datetime.datetime.strptime(text, fmt)
        except ValueError:
            pass
    raise ProtocolError("not a datetime: %r" % (value,))


# ---- tokens --------------------------------------------------------------------------

def done(token, status, command, count):
    return struct.pack("<BHHQ", token, status, command, count)


def envchange(kind, new, old):
    if kind == ENV_COLLATION:
        body = bytes([kind, len(new)]) + new + bytes([len(old)]) + old
    else:
        body = bytes([kind]) + b_varchar(new) + b_varchar(old)
    return struct.pack("<BH", TOK_ENVCHANGE, len(body)) + body


def message(token, number, state, severity, text, line=1):
    body = (struct.pack("<iBB", number, state, severity) + us_varchar(text) + b_varchar(SERVER_NAME) +
            b_varchar("") + struct.pack("<i", line))
    return struct.pack("<BH", token, len(body)) + body


def loginack(tds_version):
    body = (bytes([1]) + struct.pack(">I", tds_version) + b_varchar("Microsoft SQL Server") +
            bytes([SERVER_VERSION[0], SERVER_VERSION[1], SERVER_VERSION[2] >> 8, SERVER_VERSION[2] & 0xFF]))
    return struct.pack("<BH", TOK_LOGINACK, len(body)) + body


def colmetadata(columns):
    out = [struct.pack("<BH", TOK_COLMETADATA, len(columns))]
    for name, ctype in columns:
        out.append(struct.pack("<IH", 0, 0x0001 | 0x0008) + ctype.type_info() + b_varchar(name))
    return b"".join(out)


def row(columns, values):
    if any(v is None for v in values):
        bitmap = bytearray((len(values) + 7) // 8)
        parts = []
        for i, ((_, ctype), value) in enumerate(zip(columns, values)):
            if value is None:
                bitmap[i // 8] |= 1 << (i % 8)
            else:
                parts.append(ctype.encode(value))
        return bytes([TOK_NBCROW]) + bytes(bitmap) + b"".join(parts)
    return bytes([TOK_ROW]) + b"".join(ctype.encode(v) for (_, ctype), v in zip(columns, values))


def returnstatus(value):
    return struct.pack("<Bi", TOK_RETURNSTATUS, value)


def returnvalue(ordinal, name, value):
    ctype = ColumnType("int")
    return (struct.pack("<BH", TOK_RETURNVALUE, ordinal) + b_varchar(name) + bytes([0x01]) +
            struct.pack("<IH", 0, 0x0001) + ctype.type_info() + ctype.encode(value))


# ---- reading what the client sends ---------------------------------------------------

class Reader:
    def __init__(self, data, pos=0):
        self.data = data
        self.pos = pos

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ProtocolError("message ends early")
        part = self.data[self.pos:self.pos + n]
        self.pos += n
        return part

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def b_varchar(self):
        return self.take(self.u8() * 2).decode("utf-16-le")

    def at_end(self):
        return self.pos >= len(self.data)


def skip_all_headers(reader):
    """Skips the ALL_HEADERS block that TDS 7.2+ puts before a batch or an RPC."""
    total = struct.unpack("<I", reader.data[reader.pos:reader.pos + 4])[0] if len(reader.data) - reader.pos >= 4 else 0
    if 4 <= total <= len(reader.data) - reader.pos:
        reader.take(total)


TYPE_NAMES = {T_INT1: "tinyint", T_BIT: "bit", T_INT2: "smallint", T_INT4: "int", T_INT8: "bigint",
              T_FLT4: "real", T_FLT8: "float", T_DATETIME: "datetime", T_DATETIM4: "smalldatetime",
              T_MONEY: "money", T_MONEY4: "smallmoney", T_BITN: "bit", T_DECIMALN: "decimal",
              T_NUMERICN: "numeric", T_MONEYN: "money", T_DATETIMN: "datetime", T_GUID: "uniqueidentifier",
              T_BIGVARBIN: "varbinary", T_BIGVARCHR: "varchar", T_BIGBINARY: "binary", T_BIGCHAR: "char",
              T_NVARCHAR: "nvarchar", T_NCHAR: "nchar", T_TEXT: "text", T_NTEXT: "ntext", T_IMAGE: "image",
              T_DATEN: "date", T_TIMEN: "time", T_DATETIME2N: "datetime2", T_DATETIMEOFFSETN: "datetimeoffset",
              T_NULL: "null"}


def read_type_info(reader):
    kind = reader.u8()
    info = {"type": kind}
    if kind in FIXED_SIZES or kind == T_NULL:
        info["size"] = FIXED_SIZES.get(kind, 0)
    elif kind in BYTELEN_TYPES:
        info["size"] = reader.u8()
        if kind in (T_DECIMALN, T_NUMERICN):
            info["precision"] = reader.u8()
            info["scale"] = reader.u8()
    elif kind in USHORTLEN_TYPES:
        info["size"] = reader.u16()
        if kind in COLLATED_TYPES:
            reader.take(5)
    elif kind in (T_TEXT, T_NTEXT, T_IMAGE):
        info["size"] = reader.u32()
        if kind in COLLATED_TYPES:
            reader.take(5)
    elif kind in (T_TIMEN, T_DATETIME2N, T_DATETIMEOFFSETN):
        info["scale"] = reader.u8()
    elif kind == T_DATEN:
        pass
    else:
        raise ProtocolError("parameter type 0x%02x not supported" % kind)
    name = TYPE_NAMES.get(kind, "0x%02x" % kind)
    if kind == T_INTN:
        name = {1: "tinyint", 2: "smallint", 4: "int", 8: "bigint"}.get(info["size"], "int")
    elif kind == T_FLTN:
        name = "real" if info["size"] == 4 else "float"
    info["name"] = name
    return info


def read_plp(reader):
    total = reader.u64()
    if total == PLP_NULL:
        return None
    parts = []
    while True:
        size = reader.u32()
        if size == 0:
            break
        parts.append(reader.take(size))
    return b"".join(parts)


def decode_datetime(days, ticks):
    return EPOCH_1900 + datetime.timedelta(days=days, seconds=ticks / 300.0)


def read_value(reader, info):
    kind = info["type"]
    if kind == T_NULL:
        return None
    if kind in FIXED_SIZES:
        raw = reader.take(FIXED_SIZES[kind])
        return decode_fixed(kind, raw)
    if kind in BYTELEN_TYPES:
        size = reader.u8()
        if size == 0:
            return None
        raw = reader.take(size)
        if kind == T_INTN:
            return int.from_bytes(raw, "little", signed=size > 1)
        if kind == T_BITN:
            return 1 if raw[0] else 0
        if kind == T_FLTN:
            return struct.unpack("<f" if size == 4 else "<d", raw)[0]
        if kind in (T_DECIMALN, T_NUMERICN):
            unscaled = int.from_bytes(raw[1:], "little")
            if raw[0] == 0:
                unscaled = -unscaled
            return str(decimal.Decimal(unscaled).scaleb(-info["scale"]))
        if kind == T_MONEYN:
            return decode_fixed(T_MONEY if size == 8 else T_MONEY4, raw)
        if kind == T_DATETIMN:
            return decode_fixed(T_DATETIME if size == 8 else T_DATETIM4, raw)
        if kind == T_GUID:
            return raw.hex()
    if kind in USHORTLEN_TYPES:
        if info["size"] == 0xFFFF:
            raw = read_plp(reader)
        else:
            size = reader.u16()
            raw = None if size == 0xFFFF else reader.take(size)
        return decode_bytes(kind, raw)
    if kind in (T_TEXT, T_NTEXT, T_IMAGE):
        # In an RPC parameter the value has a 4-byte length and no text pointer.
        size = reader.u32()
        return None if size == 0xFFFFFFFF else decode_bytes(kind, reader.take(size))
    if kind == T_DATEN:
        size = reader.u8()
        if size == 0:
            return None
        days = int.from_bytes(reader.take(3), "little")
        return (EPOCH_DATE + datetime.timedelta(days=days)).isoformat()
    if kind in (T_TIMEN, T_DATETIME2N, T_DATETIMEOFFSETN):
        size = reader.u8()
        if size == 0:
            return None
        raw = reader.take(size)
        scale = info["scale"]
        time_len = 3 if scale <= 2 else 4 if scale <= 4 else 5
        units = int.from_bytes(raw[:time_len], "little")
        seconds = units / (10 ** scale)
        if kind == T_TIMEN:
            return str(datetime.timedelta(seconds=seconds))
        days = int.from_bytes(raw[time_len:time_len + 3], "little")
        moment = datetime.datetime(1, 1, 1) + datetime.timedelta(days=days, seconds=seconds)
        return moment.strftime("%Y-%m-%d %H:%M:%S.%f")[:-3]
    raise ProtocolError("parameter type 0x%02x not supported" % kind)


def decode_fixed(kind, raw):
    if kind == T_INT1:
        return raw[0]
    if kind == T_BIT:
        return 1 if raw[0] else 0
    if kind == T_INT2:
        return struct.unpack("<h", raw)[0]
    if kind == T_INT4:
        return struct.unpack("<i", raw)[0]
    if kind == T_INT8:
        return struct.unpack("<q", raw)[0]
    if kind == T_FLT4:
        return struct.unpack("<f", raw)[0]
    if kind == T_FLT8:
        return struct.unpack("<d", raw)[0]
    if kind == T_MONEY:
        high, low = struct.unpack("<iI", raw)
        return str(decimal.Decimal((high << 32) | low).scaleb(-4))
    if kind == T_MONEY4:
        return str(decimal.Decimal(struct.unpack("<i", raw)[0]).scaleb(-4))
    if kind == T_DATETIME:
        days, ticks = struct.unpack("<iI", raw)
        return decode_datetime(days, ticks).strftime("%Y-%m-%d %H:%M:%S.%f")[:-3]
    if kind == T_DATETIM4:
        days, minutes = struct.unpack("<HH", raw)
        return (EPOCH_1900 + datetime.timedelta(days=days, minutes=minutes)).strftime("%Y-%m-%d %H:%M:%S")
    raise ProtocolError("fixed type 0x%02x" % kind)


def decode_bytes(kind, raw):
    if raw is None:
        return None
    if kind in (T_NVARCHAR, T_NCHAR, T_NTEXT):
        return raw.decode("utf-16-le")
    if kind in (T_BIGVARCHR, T_BIGCHAR, T_TEXT):
        return raw.decode(TEXT_CODEC, "replace")
    return bytes(raw)
