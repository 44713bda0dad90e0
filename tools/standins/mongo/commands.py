"""The command table: one handler per command name, each taking the command
document and returning the reply document. Handlers run under the server's lock."""
import datetime
import random

import mongomock
import mongomock.filtering
from bson import json_util
from bson.int64 import Int64
from pymongo import ReturnDocument
from pymongo.errors import DuplicateKeyError, OperationFailure, PyMongoError, WriteError

from .store import CODE_DUPLICATE_KEY, duplicate_key_message, id_first

MAX_WIRE_VERSION = 13
MAX_BSON_OBJECT_SIZE = 16 * 1024 * 1024
MAX_MESSAGE_SIZE = 48000000
MAX_WRITE_BATCH_SIZE = 100000
SESSION_TIMEOUT_MINUTES = 30
DEFAULT_BATCH_SIZE = 101
SERVER_VERSION = [5, 0, 0, 0]

CODE_BAD_VALUE = 2
CODE_REFUSED_BY_CONTROL = 121
CODE_UNKNOWN_ERROR = 8
CODE_NAMESPACE_NOT_FOUND = 26
CODE_INDEX_NOT_FOUND = 27
CODE_CURSOR_NOT_FOUND = 43
CODE_NAMESPACE_EXISTS = 48
CODE_COMMAND_NOT_FOUND = 59
CODE_INDEX_OPTIONS_CONFLICT = 85
CODE_INDEX_KEY_SPECS_CONFLICT = 86

CODE_NAMES = {
    CODE_BAD_VALUE: 'BadValue', CODE_UNKNOWN_ERROR: 'UnknownError',
    CODE_NAMESPACE_NOT_FOUND: 'NamespaceNotFound', CODE_INDEX_NOT_FOUND: 'IndexNotFound',
    CODE_CURSOR_NOT_FOUND: 'CursorNotFound', CODE_NAMESPACE_EXISTS: 'NamespaceExists',
    CODE_COMMAND_NOT_FOUND: 'CommandNotFound',
    CODE_INDEX_OPTIONS_CONFLICT: 'IndexOptionsConflict',
    CODE_INDEX_KEY_SPECS_CONFLICT: 'IndexKeySpecsConflict',
    CODE_DUPLICATE_KEY: 'DuplicateKey', 14: 'TypeMismatch', 15: 'Overflow',
}

REFUSE_JSON = json_util.JSONOptions(json_mode=json_util.JSONMode.RELAXED)

# Index options kept in the catalog and shown by listIndexes.
INDEX_OPTIONS = ('unique', 'sparse', 'expireAfterSeconds', 'partialFilterExpression')


class CommandError(Exception):
    def __init__(self, code, message):
        super().__init__(message)
        self.code = code


def error_reply(code, message):
    return {'ok': 0.0, 'errmsg': message, 'code': code,
            'codeName': CODE_NAMES.get(code, 'UnknownError')}


def _error_code(exc, default=CODE_UNKNOWN_ERROR):
    code = getattr(exc, 'code', None)
    return code if isinstance(code, int) else default


class Context:
    """What a handler may reach: the store, the open cursors and the connection."""

    def __init__(self, store, connection_id, refusing=None):
        self.store = store
        self.connection_id = connection_id
        # Text that makes a write refused (its write error) when its document holds it.
        self.refusing = refusing


class Cursors:
    """Server-side cursors: the documents a find or aggregate has not handed out yet."""

    def __init__(self):
        self.open = {}

    def first_batch(self, ns, docs, batch_size, single_batch):
        size = DEFAULT_BATCH_SIZE if batch_size is None else batch_size
        batch, rest = docs[:size], docs[size:]
        cursor_id = 0
        if rest and not single_batch:
            cursor_id = random.randint(1, 2 ** 62)
            self.open[cursor_id] = (ns, rest)
        return {'firstBatch': batch, 'id': Int64(cursor_id), 'ns': ns}

    def next_batch(self, cursor_id, batch_size):
        if cursor_id not in self.open:
            raise CommandError(CODE_CURSOR_NOT_FOUND, 'cursor id %d not found' % cursor_id)
        ns, rest = self.open.pop(cursor_id)
        size = len(rest) if not batch_size else batch_size
        batch, rest = rest[:size], rest[size:]
        if rest:
            self.open[cursor_id] = (ns, rest)
        else:
            cursor_id = 0
        return {'nextBatch': batch, 'id': Int64(cursor_id), 'ns': ns}

    def kill(self, cursor_ids):
        killed = [c for c in cursor_ids if self.open.pop(c, None) is not None]
        return killed, [c for c in cursor_ids if c not in killed]


CURSORS = Cursors()


def _ns(cmd, name):
    return '%s.%s' % (cmd['$db'], name)


def _sort_spec(sort):
    return list(sort.items()) if sort else None


def _projection(fields):
    return dict(fields) if fields else None


def _coll(ctx, cmd, name):
    return ctx.store.collection(cmd['$db'], name)


def _written(ctx, cmd, name, touched_ids=None):
    ctx.store.saved(cmd['$db'], name, touched_ids)


def _matching_ids(coll, query, multi):
    """The _ids a write with this query is going to touch (taken before it runs)."""
    if multi:
        return [d['_id'] for d in coll.find(query, {'_id': 1})]
    first = coll.find_one(query, {'_id': 1})
    return [] if first is None else [first['_id']]


def _query_docs(ctx, cmd, name, filter_, sort=None, projection=None, skip=0, limit=0):
    if not ctx.store.exists(cmd['$db'], name):
        return []
    cursor = _coll(ctx, cmd, name).find(filter_ or {}, _projection(projection))
    if sort:
        cursor = cursor.sort(_sort_spec(sort))
    if skip:
        cursor = cursor.skip(int(skip))
    if limit:
        cursor = cursor.limit(abs(int(limit)))
    return [id_first(d) for d in cursor]


# --- handshake and server information -------------------------------------------

def cmd_hello(ctx, cmd):
    reply = {
        'helloOk': True,
        'ismaster' if cmd_name(cmd).lower() == 'ismaster' else 'isWritablePrimary': True,
        'maxBsonObjectSize': MAX_BSON_OBJECT_SIZE,
        'maxMessageSizeBytes': MAX_MESSAGE_SIZE,
        'maxWriteBatchSize': MAX_WRITE_BATCH_SIZE,
        'localTime': datetime.datetime.utcnow(),
        'logicalSessionTimeoutMinutes': SESSION_TIMEOUT_MINUTES,
        'connectionId': ctx.connection_id,
        'minWireVersion': 0,
        'maxWireVersion': MAX_WIRE_VERSION,
        'readOnly': False,
        'ok': 1.0,
    }
    return reply


def cmd_ok(ctx, cmd):
    return {'ok': 1.0}


def cmd_build_info(ctx, cmd):
    return {'version': '.'.join(str(v) for v in SERVER_VERSION[:3]),
            'versionArray': SERVER_VERSION, 'bits': 64, 'debug': False,
            'maxBsonObjectSize': MAX_BSON_OBJECT_SIZE, 'ok': 1.0}


def cmd_get_last_error(ctx, cmd):
    return {'n': 0, 'err': None, 'ok': 1.0}


def cmd_list_databases(ctx, cmd):
    names = ctx.store.database_names()
    if cmd.get('nameOnly'):
        return {'databases': [{'name': n} for n in names], 'ok': 1.0}
    return {'databases': [{'name': n, 'sizeOnDisk': 0, 'empty': False} for n in names],
            'totalSize': 0, 'ok': 1.0}


# --- reads ------------------------------------------------------------------------

def cmd_find(ctx, cmd):
    name = cmd['find']
    limit = int(cmd.get('limit', 0) or 0)
    single = bool(cmd.get('singleBatch')) or limit < 0
    docs = _query_docs(ctx, cmd, name, cmd.get('filter'), cmd.get('sort'),
                       cmd.get('projection'), cmd.get('skip', 0), limit)
    batch = cmd.get('batchSize')
    return {'cursor': CURSORS.first_batch(_ns(cmd, name), docs,
                                          None if batch is None else int(batch), single),
            'ok': 1.0}


def cmd_get_more(ctx, cmd):
    batch = cmd.get('batchSize')
    return {'cursor': CURSORS.next_batch(int(cmd['getMore']), int(batch) if batch else 0),
            'ok': 1.0}


def cmd_kill_cursors(ctx, cmd):
    killed, not_found = CURSORS.kill([int(c) for c in cmd.get('cursors', [])])
    return {'cursorsKilled': [Int64(c) for c in killed],
            'cursorsNotFound': [Int64(c) for c in not_found],
            'cursorsAlive': [], 'cursorsUnknown': [], 'ok': 1.0}


def cmd_count(ctx, cmd):
    docs = _query_docs(ctx, cmd, cmd['count'], cmd.get('query'),
                       skip=cmd.get('skip', 0), limit=cmd.get('limit', 0))
    return {'n': len(docs), 'ok': 1.0}


def cmd_distinct(ctx, cmd):
    name = cmd['distinct']
    values = []
    if ctx.store.exists(cmd['$db'], name):
        values = _coll(ctx, cmd, name).distinct(cmd['key'], cmd.get('query') or {})
    return {'values': values, 'ok': 1.0}


def cmd_aggregate(ctx, cmd):
    name = cmd['aggregate']
    docs = []
    if ctx.store.exists(cmd['$db'], name):
        docs = [id_first(d) for d in _coll(ctx, cmd, name).aggregate(cmd.get('pipeline', []))]
    batch = (cmd.get('cursor') or {}).get('batchSize')
    return {'cursor': CURSORS.first_batch(_ns(cmd, name), docs,
                                          None if batch is None else int(batch), False),
            'ok': 1.0}


# --- writes -----------------------------------------------------------------------

def _write_error(index, exc):
    return {'index': index, 'code': _error_code(exc), 'errmsg': str(exc)}


def _checked_insert(coll, doc):
    # The store is keyed by _id (dicts hashed), so this is the server's _id index lookup;
    # 1, Int64(1) and 1.0 are one key there too.
    key = doc.get('_id')
    if isinstance(key, dict):
        key = mongomock.helpers.hashdict(key)
    if '_id' in doc and key in coll._store:
        raise DuplicateKeyError(duplicate_key_message(coll.full_name, '_id_', {'_id': doc['_id']}),
                                CODE_DUPLICATE_KEY)
    coll.insert_one(doc)


def _run_writes(ctx, cmd, name, ops, apply_one):
    """Applies ops in order; an ordered batch stops at its first error."""
    coll = _coll(ctx, cmd, name)
    ordered = cmd.get('ordered', True)
    reply = {'n': 0}
    errors = []
    touched = []
    created = not ctx.store.exists(cmd['$db'], name)
    for index, op in enumerate(ops):
        try:
            if ctx.refusing is not None and ctx.refusing in json_util.dumps(op, json_options=REFUSE_JSON):
                raise CommandError(CODE_REFUSED_BY_CONTROL, 'write refused by the stand-in control')
            apply_one(coll, index, op, reply, touched)
        except (PyMongoError, CommandError, ValueError, TypeError) as exc:
            errors.append(_write_error(index, exc))
            if ordered:
                break
    _written(ctx, cmd, name, None if created else touched)
    if errors:
        reply['writeErrors'] = errors
    reply['ok'] = 1.0
    return reply


def cmd_insert(ctx, cmd):
    def apply_one(coll, index, doc, reply, touched):
        _checked_insert(coll, doc)
        touched.append(doc['_id'])
        reply['n'] += 1
    return _run_writes(ctx, cmd, cmd['insert'], cmd.get('documents', []), apply_one)


def _is_replacement(update):
    return isinstance(update, dict) and not any(k.startswith('$') for k in update)


def cmd_update(ctx, cmd):
    def apply_one(coll, index, op, reply, touched):
        query, update = op.get('q', {}), op.get('u', {})
        upsert, multi = bool(op.get('upsert')), bool(op.get('multi'))
        touched.extend(_matching_ids(coll, query, multi))
        if isinstance(update, list):
            raise CommandError(CODE_BAD_VALUE, 'update pipelines are not supported')
        if op.get('arrayFilters'):
            raise CommandError(CODE_BAD_VALUE, 'arrayFilters are not supported')
        if _is_replacement(update):
            if multi:
                raise CommandError(CODE_BAD_VALUE, 'multi update is not supported for replacement-style update')
            result = coll.replace_one(query, update, upsert=upsert)
        elif multi:
            result = coll.update_many(query, update, upsert=upsert)
        else:
            result = coll.update_one(query, update, upsert=upsert)
        reply.setdefault('nModified', 0)
        reply['nModified'] += result.modified_count
        if result.upserted_id is not None:
            touched.append(result.upserted_id)
            reply['n'] += 1
            reply.setdefault('upserted', []).append({'index': index, '_id': result.upserted_id})
        else:
            reply['n'] += result.matched_count
    reply = _run_writes(ctx, cmd, cmd['update'], cmd.get('updates', []), apply_one)
    reply.setdefault('nModified', 0)
    return reply


def cmd_delete(ctx, cmd):
    def apply_one(coll, index, op, reply, touched):
        touched.extend(_matching_ids(coll, op.get('q', {}), int(op.get('limit', 0)) != 1))
        if int(op.get('limit', 0)) == 1:
            result = coll.delete_one(op.get('q', {}))
        else:
            result = coll.delete_many(op.get('q', {}))
        reply['n'] += result.deleted_count
    return _run_writes(ctx, cmd, cmd['delete'], cmd.get('deletes', []), apply_one)


def cmd_find_and_modify(ctx, cmd):
    name = cmd.get('findAndModify') or cmd.get('findandmodify')
    coll = _coll(ctx, cmd, name)
    query = cmd.get('query') or {}
    sort = _sort_spec(cmd.get('sort'))
    fields = _projection(cmd.get('fields'))
    created = not ctx.store.exists(cmd['$db'], name)
    before = None if created else coll.find_one(query, sort=sort)
    touched = [] if before is None else [before['_id']]
    if cmd.get('remove'):
        value = coll.find_one_and_delete(query, projection=fields, sort=sort) if before else None
        last = {'n': 1 if before else 0}
    else:
        update = cmd.get('update')
        if update is None:
            raise CommandError(CODE_BAD_VALUE, 'Either an update or remove=true must be specified')
        which = ReturnDocument.AFTER if cmd.get('new') else ReturnDocument.BEFORE
        upsert = bool(cmd.get('upsert'))
        if _is_replacement(update):
            value = coll.find_one_and_replace(query, update, projection=fields, sort=sort,
                                              upsert=upsert, return_document=which)
        else:
            value = coll.find_one_and_update(query, update, projection=fields, sort=sort,
                                             upsert=upsert, return_document=which)
        last = {'n': 1 if before or upsert else 0, 'updatedExisting': before is not None}
        if before is None and upsert:
            upserted = coll.find_one(query, sort=sort) if value is None else value
            if upserted is not None and '_id' in upserted:
                last['upserted'] = upserted['_id']
                touched.append(upserted['_id'])
    _written(ctx, cmd, name, None if created else touched)
    return {'lastErrorObject': last, 'value': id_first(value), 'ok': 1.0}


# --- collections and indexes ------------------------------------------------------

def default_index_name(key):
    return '_'.join('%s_%s' % (k, v) for k, v in key.items())


def _index_catalog(ctx, cmd, name):
    indexes = {'_id_': {'key': {'_id': 1}}}
    for index_name, spec in _coll(ctx, cmd, name)._store.indexes.items():
        entry = {'key': dict(spec['key'])}
        entry.update((o, spec[o]) for o in INDEX_OPTIONS if o in spec)
        indexes[index_name] = entry
    return indexes


def _index_options(spec):
    return {o: spec[o] for o in INDEX_OPTIONS if o in spec and spec[o] is not False}


def cmd_create_indexes(ctx, cmd):
    db, name = cmd['$db'], cmd['createIndexes']
    created = not ctx.store.exists(db, name)
    if created:
        ctx.store.client[db].create_collection(name)
    catalog = _index_catalog(ctx, cmd, name)
    before = len(catalog)
    coll = _coll(ctx, cmd, name)
    for spec in cmd.get('indexes', []):
        key = dict(spec['key'])
        index_name = spec.get('name') or default_index_name(key)
        options = _index_options(spec)
        existing = catalog.get(index_name)
        if existing is not None:
            if existing['key'] != key or _index_options(existing) != options:
                raise CommandError(CODE_INDEX_KEY_SPECS_CONFLICT,
                                   'An existing index has the same name as the requested index. '
                                   'Requested index: %s, existing index: %s' % (spec, existing))
            continue
        same_key = [n for n, e in catalog.items() if e['key'] == key]
        if same_key:
            raise CommandError(CODE_INDEX_OPTIONS_CONFLICT,
                               'Index already exists with a different name: %s' % same_key[0])
        try:
            coll.create_index(list(key.items()), name=index_name, **options)
        except DuplicateKeyError:
            raise CommandError(CODE_DUPLICATE_KEY, _first_duplicate(coll, index_name, key))
        catalog[index_name] = dict(options, key=key)
    _written(ctx, cmd, name)
    reply = {'createdCollectionAutomatically': created, 'numIndexesBefore': before,
             'numIndexesAfter': len(catalog), 'ok': 1.0}
    if before == len(catalog):
        reply['note'] = 'all indexes already exist'
    return reply


def _first_duplicate(coll, index_name, key):
    seen = []
    for doc in coll.find({}):
        values = {k: mongomock.helpers.get_value_by_dot(doc, k) if _has_path(doc, k) else None
                  for k in key}
        if values in seen:
            return duplicate_key_message(coll.full_name, index_name, values)
        seen.append(values)
    return duplicate_key_message(coll.full_name, index_name, {})


def _has_path(doc, path):
    try:
        mongomock.helpers.get_value_by_dot(doc, path)
        return True
    except KeyError:
        return False


def _require_collection(ctx, cmd, name, message):
    if not ctx.store.exists(cmd['$db'], name):
        raise CommandError(CODE_NAMESPACE_NOT_FOUND, message)


def cmd_list_indexes(ctx, cmd):
    name = cmd['listIndexes']
    _require_collection(ctx, cmd, name, 'ns does not exist: %s' % _ns(cmd, name))
    docs = [dict({'v': 2, 'key': e['key'], 'name': n}, **{k: v for k, v in e.items() if k != 'key'})
            for n, e in _index_catalog(ctx, cmd, name).items()]
    batch = (cmd.get('cursor') or {}).get('batchSize')
    return {'cursor': CURSORS.first_batch(_ns(cmd, name), docs,
                                          None if batch is None else int(batch), False),
            'ok': 1.0}


def cmd_drop_indexes(ctx, cmd):
    name = cmd.get('dropIndexes') or cmd.get('deleteIndexes')
    _require_collection(ctx, cmd, name, 'ns not found')
    catalog = _index_catalog(ctx, cmd, name)
    coll = _coll(ctx, cmd, name)
    target = cmd.get('index')
    if target == '*':
        coll.drop_indexes()
    else:
        targets = target if isinstance(target, list) else [target]
        for one in targets:
            if isinstance(one, dict):
                matches = [n for n, e in catalog.items() if e['key'] == dict(one)]
                if not matches:
                    raise CommandError(CODE_INDEX_NOT_FOUND, "can't find index with key: %s" % one)
                one = matches[0]
            if one == '_id_':
                raise CommandError(72, 'cannot drop _id index')
            if one not in catalog:
                raise CommandError(CODE_INDEX_NOT_FOUND, 'index not found with name [%s]' % one)
            coll.drop_index(one)
    _written(ctx, cmd, name)
    return {'nIndexesWas': len(catalog), 'ok': 1.0}


def cmd_create(ctx, cmd):
    db, name = cmd['$db'], cmd['create']
    if ctx.store.exists(db, name):
        raise CommandError(CODE_NAMESPACE_EXISTS, 'Collection already exists. NS: %s' % _ns(cmd, name))
    ctx.store.client[db].create_collection(name)
    _written(ctx, cmd, name)
    return {'ok': 1.0}


def cmd_drop(ctx, cmd):
    name = cmd['drop']
    _require_collection(ctx, cmd, name, 'ns not found')
    was = len(_index_catalog(ctx, cmd, name))
    ctx.store.drop_collection(cmd['$db'], name)
    return {'nIndexesWas': was, 'ns': _ns(cmd, name), 'ok': 1.0}


def cmd_list_collections(ctx, cmd):
    db = cmd['$db']
    docs = []
    for name in sorted(ctx.store.collection_names(db)):
        entry = {'name': name, 'type': 'collection'}
        if not cmd.get('nameOnly'):
            entry.update({'options': {}, 'info': {'readOnly': False},
                          'idIndex': {'v': 2, 'key': {'_id': 1}, 'name': '_id_'}})
        if mongomock.filtering.filter_applies(cmd.get('filter') or {}, entry):
            docs.append(entry)
    batch = (cmd.get('cursor') or {}).get('batchSize')
    return {'cursor': CURSORS.first_batch('%s.$cmd.listCollections' % db, docs,
                                          None if batch is None else int(batch), False),
            'ok': 1.0}


def cmd_drop_database(ctx, cmd):
    ctx.store.drop_database(cmd['$db'])
    return {'dropped': cmd['$db'], 'ok': 1.0}


def cmd_rename_collection(ctx, cmd):
    source_db, _, source = cmd['renameCollection'].partition('.')
    target_db, _, target = cmd['to'].partition('.')
    if source_db != target_db:
        raise CommandError(CODE_BAD_VALUE, 'renaming across databases is not supported')
    if not ctx.store.exists(source_db, source):
        raise CommandError(CODE_NAMESPACE_NOT_FOUND, 'Source collection %s does not exist'
                           % cmd['renameCollection'])
    if ctx.store.exists(target_db, target):
        if not cmd.get('dropTarget'):
            raise CommandError(CODE_NAMESPACE_EXISTS, 'target namespace exists')
        ctx.store.drop_collection(target_db, target)
    ctx.store.collection(source_db, source).rename(target)
    ctx.store.saved(source_db, source)
    ctx.store.saved(target_db, target)
    return {'ok': 1.0}


# Command names compared case-sensitively, as the server does, plus the legacy spellings.
COMMANDS = {
    'hello': cmd_hello, 'isMaster': cmd_hello, 'ismaster': cmd_hello,
    'ping': cmd_ok, 'endSessions': cmd_ok, 'killAllSessions': cmd_ok,
    'buildInfo': cmd_build_info, 'buildinfo': cmd_build_info,
    'getLastError': cmd_get_last_error, 'listDatabases': cmd_list_databases,
    'find': cmd_find, 'getMore': cmd_get_more, 'killCursors': cmd_kill_cursors,
    'count': cmd_count, 'distinct': cmd_distinct, 'aggregate': cmd_aggregate,
    'insert': cmd_insert, 'update': cmd_update, 'delete': cmd_delete,
    'findAndModify': cmd_find_and_modify, 'findandmodify': cmd_find_and_modify,
    'createIndexes': cmd_create_indexes, 'listIndexes': cmd_list_indexes,
    'dropIndexes': cmd_drop_indexes, 'deleteIndexes': cmd_drop_indexes,
    'create': cmd_create, 'drop': cmd_drop, 'listCollections': cmd_list_collections,
    'dropDatabase': cmd_drop_database, 'renameCollection': cmd_rename_collection,
}


def cmd_name(cmd):
    return next(iter(cmd), '')


def execute(ctx, cmd):
    """The reply to one command document; never raises."""
    name = cmd_name(cmd)
    handler = COMMANDS.get(name)
    if handler is None:
        return error_reply(CODE_COMMAND_NOT_FOUND, "no such command: '%s'" % name)
    try:
        return handler(ctx, cmd)
    except CommandError as exc:
        return error_reply(exc.code, str(exc))
    except DuplicateKeyError as exc:
        return error_reply(CODE_DUPLICATE_KEY, str(exc))
    except (OperationFailure, WriteError) as exc:
        return error_reply(_error_code(exc, CODE_BAD_VALUE), str(exc))
    except Exception as exc:  # noqa: BLE001 - a stand-in answers every command
        return error_reply(CODE_UNKNOWN_ERROR, '%s: %s' % (type(exc).__name__, exc))
