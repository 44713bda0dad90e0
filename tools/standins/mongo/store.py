"""Databases and collections held in mongomock, with the corrections the C driver
needs (exact numeric types under $inc, full duplicate-key messages), and optional
persistence. Per collection there is a snapshot (<coll>.bson: its indexes, then its
documents), replaced atomically, and a journal (<coll>.journal) to which each write
appends the final state of every document it touched; the journal is folded into a
new snapshot once it outgrows the collection. Loading replays the journal over the
snapshot and ignores a record cut short at its end."""
import os
import shutil
import urllib.parse

import mongomock
import mongomock.collection as mcoll
from bson.int64 import Int64
from pymongo.errors import DuplicateKeyError, WriteError

from . import lookup  # noqa: F401  (equality lookups through indexes of their own)
from . import wire

INT32_MIN = -2 ** 31
INT32_MAX = 2 ** 31 - 1
INT64_MIN = -2 ** 63
INT64_MAX = 2 ** 63 - 1

CODE_TYPE_MISMATCH = 14
CODE_OVERFLOW = 15
CODE_DUPLICATE_KEY = 11000
FILE_SUFFIX = '.bson'
JOURNAL_SUFFIX = '.journal'
JOURNAL_MIN_RECORDS = 1000


def _is_number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def typed_add(old, inc):
    """old + inc with the server's result type: double if either is a double, else
    int64 if either is an int64 or the int32 sum overflows, else int32."""
    if not _is_number(inc):
        raise WriteError('Cannot increment with non-numeric argument', CODE_TYPE_MISMATCH)
    if not _is_number(old):
        raise WriteError('Cannot apply $inc to a value of non-numeric type', CODE_TYPE_MISMATCH)
    if isinstance(old, float) or isinstance(inc, float):
        return float(old) + float(inc)
    total = int(old) + int(inc)
    if isinstance(old, Int64) or isinstance(inc, Int64) or not INT32_MIN <= total <= INT32_MAX:
        if not INT64_MIN <= total <= INT64_MAX:
            raise WriteError('Failed to apply $inc operations to current value: overflow',
                             CODE_OVERFLOW)
        return Int64(total)
    return total


def _inc_updater(doc, field_name, value):
    if isinstance(doc, dict):
        if field_name in doc:
            doc[field_name] = typed_add(doc[field_name], value)
        else:
            doc[field_name] = typed_add(0, value) if not isinstance(value, Int64) else value
    elif isinstance(doc, list):
        index = int(field_name)
        if index < 0:
            raise WriteError('Negative index provided', CODE_TYPE_MISMATCH)
        if index < len(doc) and doc[index] is not None:
            doc[index] = typed_add(doc[index], value)
        else:
            doc.extend([None] * (index + 1 - len(doc)))
            doc[index] = value


def _render(value):
    if isinstance(value, str):
        return '"%s"' % value
    if isinstance(value, dict):
        return '{ %s }' % ', '.join('%s: %s' % (k, _render(v)) for k, v in value.items())
    if isinstance(value, list):
        return '[ %s ]' % ', '.join(_render(v) for v in value)
    if value is None:
        return 'null'
    if isinstance(value, bool):
        return 'true' if value else 'false'
    return str(value)


def duplicate_key_message(ns, index_name, key_values):
    return 'E11000 duplicate key error collection: %s index: %s dup key: %s' % (
        ns, index_name, _render(key_values))


def _ensure_uniques(self, new_data):
    # new_data is already in the store: a second match is a duplicate.
    for name, index in self._store.indexes.items():
        if not index.get('unique'):
            continue
        values = {}
        for key, _ in index['key']:
            try:
                values[key] = mongomock.helpers.get_value_by_dot(new_data, key)
            except KeyError:
                values[key] = None
        if index.get('sparse') and set(values.values()) == {None}:
            continue
        query = values
        if index.get('partialFilterExpression') is not None:
            query = {'$and': [index['partialFilterExpression'], values]}
        if len(list(self._iter_documents(query))) > 1:
            raise DuplicateKeyError(
                duplicate_key_message(self.full_name, name, values), CODE_DUPLICATE_KEY)


mcoll._updaters['$inc'] = _inc_updater
mcoll.Collection._ensure_uniques = _ensure_uniques


def id_first(doc):
    """The server keeps _id as the first field of every stored document."""
    if isinstance(doc, dict) and '_id' in doc and next(iter(doc)) != '_id':
        reordered = {'_id': doc['_id']}
        reordered.update((k, v) for k, v in doc.items() if k != '_id')
        return reordered
    return doc


def _quote(name):
    return urllib.parse.quote(name, safe='')


def store_key(doc_id):
    """The key mongomock files a document under."""
    return mongomock.helpers.hashdict(doc_id) if isinstance(doc_id, dict) else doc_id


def _bson_records(data):
    """The documents of a file of concatenated BSON, up to a record cut short at its end."""
    docs = []
    pos = 0
    while pos + 4 <= len(data):
        size = int.from_bytes(data[pos:pos + 4], 'little', signed=True)
        if size < 5 or pos + size > len(data):
            break
        docs.append(wire.decode(data[pos:pos + size]))
        pos += size
    return docs


class Store:
    """All databases. Not thread-safe: the server holds one lock around every command."""

    def __init__(self, data_dir=None):
        self.client = mongomock.MongoClient()
        self.data_dir = data_dir
        self.journal_records = {}  # (db, collection) -> records in its journal
        if data_dir:
            os.makedirs(data_dir, exist_ok=True)
            self._load()

    def collection(self, db, name):
        return self.client[db][name]

    def exists(self, db, name):
        return name in self.client[db].list_collection_names()

    def database_names(self):
        return [d for d in self.client.list_database_names()
                if self.client[d].list_collection_names()]

    def collection_names(self, db):
        return self.client[db].list_collection_names()

    def drop_collection(self, db, name):
        self.client[db].drop_collection(name)
        self.saved(db, name)

    def drop_database(self, db):
        self.client.drop_database(db)
        if self.data_dir:
            shutil.rmtree(os.path.join(self.data_dir, _quote(db)), ignore_errors=True)

    def _paths(self, db, name):
        folder = os.path.join(self.data_dir, _quote(db))
        base = os.path.join(folder, _quote(name))
        return folder, base + FILE_SUFFIX, base + JOURNAL_SUFFIX

    def saved(self, db, name, touched_ids=None):
        """Records the collection's new state in the data dir (if any): the documents
        with the given _ids as they are now (present or gone), or, without ids, all of
        it (indexes, creation, removal)."""
        if not self.data_dir:
            return
        folder, snapshot, journal = self._paths(db, name)
        if not self.exists(db, name):
            for path in (snapshot, journal):
                if os.path.exists(path):
                    os.remove(path)
            self.journal_records.pop((db, name), None)
            return
        coll = self.collection(db, name)
        if touched_ids is not None:
            records = 0
            chunks = []
            seen = set()
            for doc_id in touched_ids:
                key = store_key(doc_id)
                if key in seen:
                    continue
                seen.add(key)
                if key in coll._store:
                    chunks.append(wire.encode({'put': coll._store[key]}))
                else:
                    chunks.append(wire.encode({'del': doc_id}))
                records += 1
            count = self.journal_records.get((db, name), 0) + records
            if os.path.exists(snapshot) and count <= max(JOURNAL_MIN_RECORDS, len(coll._store)):
                if chunks:
                    with open(journal, 'ab') as out:
                        out.write(b''.join(chunks))
                self.journal_records[(db, name)] = count
                return
        os.makedirs(folder, exist_ok=True)
        indexes = [{'name': n, 'spec': dict(spec, key=[list(k) for k in spec['key']])}
                   for n, spec in coll._store.indexes.items()]
        tmp = snapshot + '.tmp'
        with open(tmp, 'wb') as out:
            out.write(wire.encode({'indexes': indexes}))
            for doc in coll._store.documents:
                out.write(wire.encode(doc))
        # The rename keeps the file whole if the process dies mid-write; surviving a
        # machine crash (fsync) is not this stand-in's job and would cost every write.
        os.replace(tmp, snapshot)
        if os.path.exists(journal):
            os.remove(journal)
        self.journal_records[(db, name)] = 0

    def _load(self):
        for db_entry in sorted(os.listdir(self.data_dir)):
            folder = os.path.join(self.data_dir, db_entry)
            if not os.path.isdir(folder):
                continue
            db = urllib.parse.unquote(db_entry)
            for file_name in sorted(os.listdir(folder)):
                if file_name.endswith(FILE_SUFFIX):
                    name = urllib.parse.unquote(file_name[:-len(FILE_SUFFIX)])
                    self._load_collection(db, name)

    def _load_collection(self, db, name):
        _, snapshot, journal = self._paths(db, name)
        with open(snapshot, 'rb') as src:
            docs = _bson_records(src.read())
        if not docs:
            return
        self.client[db].create_collection(name)
        coll = self.collection(db, name)
        for doc in docs[1:]:
            coll._store[store_key(doc['_id'])] = doc
        for index in docs[0]['indexes']:
            spec = dict(index['spec'], key=[tuple(k) for k in index['spec']['key']])
            coll._store.create_index(index['name'], spec)
        records = []
        if os.path.exists(journal):
            with open(journal, 'rb') as src:
                records = _bson_records(src.read())
        for record in records:
            if 'put' in record:
                coll._store[store_key(record['put']['_id'])] = record['put']
            elif store_key(record['del']) in coll._store:
                del coll._store[store_key(record['del'])]
        self.journal_records[(db, name)] = len(records)
