"""Message framing of the MongoDB wire protocol: OP_QUERY/OP_REPLY for the
handshake, OP_MSG (with payload-type-1 document sequences) for everything else."""
import struct

import bson
from bson.binary import UuidRepresentation
from bson.codec_options import CodecOptions

OP_REPLY = 1
OP_QUERY = 2004
OP_COMPRESSED = 2012
OP_MSG = 2013

HEADER = struct.Struct('<iiii')
MSG_CHECKSUM_PRESENT = 1 << 0
MSG_MORE_TO_COME = 1 << 1
MAX_MESSAGE_BYTES = 48000000

# Binary subtypes 3 and 4 must come back as they went in, so UUIDs stay Binary.
CODEC = CodecOptions(document_class=dict, uuid_representation=UuidRepresentation.UNSPECIFIED)


class ProtocolError(Exception):
    pass


def decode(data):
    return bson.decode(data, codec_options=CODEC)


def encode(doc):
    return bson.encode(doc, codec_options=CODEC)


def _cstring(buf, pos):
    end = buf.index(b'\x00', pos)
    return buf[pos:end].decode('utf-8'), end + 1


def _bson_at(buf, pos):
    (size,) = struct.unpack_from('<i', buf, pos)
    if size < 5 or pos + size > len(buf):
        raise ProtocolError('truncated document')
    return decode(bytes(buf[pos:pos + size])), pos + size


class Request:
    """One decoded client message: the command document (with its document
    sequences merged in) and whether the client expects an answer."""

    def __init__(self, op, request_id, command, db, more_to_come=False):
        self.op = op
        self.request_id = request_id
        self.command = command
        self.db = db
        self.more_to_come = more_to_come


def parse(op, request_id, body):
    if op == OP_MSG:
        return _parse_msg(request_id, body)
    if op == OP_QUERY:
        return _parse_query(request_id, body)
    raise ProtocolError('unsupported opcode %d' % op)


def _parse_msg(request_id, body):
    (flags,) = struct.unpack_from('<I', body, 0)
    end = len(body) - (4 if flags & MSG_CHECKSUM_PRESENT else 0)
    pos = 4
    command = None
    sequences = []
    while pos < end:
        kind = body[pos]
        pos += 1
        if kind == 0:
            command, pos = _bson_at(body, pos)
        elif kind == 1:
            (size,) = struct.unpack_from('<i', body, pos)
            section_end = pos + size
            ident, doc_pos = _cstring(body, pos + 4)
            docs = []
            while doc_pos < section_end:
                doc, doc_pos = _bson_at(body, doc_pos)
                docs.append(doc)
            sequences.append((ident, docs))
            pos = section_end
        else:
            raise ProtocolError('unknown OP_MSG section kind %d' % kind)
    if command is None:
        raise ProtocolError('OP_MSG without a body section')
    for ident, docs in sequences:
        command[ident] = docs
    db = command.get('$db', 'admin')
    return Request(OP_MSG, request_id, command, db, bool(flags & MSG_MORE_TO_COME))


def _parse_query(request_id, body):
    pos = 4  # flags
    full_name, pos = _cstring(body, pos)
    pos += 8  # numberToSkip, numberToReturn
    query, pos = _bson_at(body, pos)
    db, _, coll = full_name.partition('.')
    if coll != '$cmd':
        raise ProtocolError('legacy OP_QUERY on %s is not served' % full_name)
    if '$query' in query:
        query = query['$query']
    command = dict(query)
    command['$db'] = db
    return Request(OP_QUERY, request_id, command, db)


def reply(request, doc, my_request_id):
    """The answer to `request` carrying `doc`, in the form the request came in."""
    payload = encode(doc)
    if request.op == OP_QUERY:
        body = struct.pack('<iqii', 0, 0, 0, 1) + payload
        op = OP_REPLY
    else:
        body = struct.pack('<I', 0) + b'\x00' + payload
        op = OP_MSG
    return HEADER.pack(HEADER.size + len(body), my_request_id, request.request_id, op) + body
