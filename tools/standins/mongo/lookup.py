"""Equality lookups: a find, count, update or delete whose filter starts with a top-level
field equal to a plain value (a number, a string, an ObjectId) takes its candidates from an
index of that field (value -> the documents holding it) instead of testing every document
of the collection. The whole filter is still applied to each candidate, in the collection's
order, so the answer is the scan's: the index only leaves out documents that cannot match
the first field (those without it, or holding null or another plain value); documents
whose field holds anything else (an array, a document, a date...) are always candidates.

A collection gets its index of a field the first time such a filter names that field. The
collection's own writes keep it true: a document stored or removed is filed again at once,
and the documents an update goes through (changed in place) are filed again at its next
lookup and after it."""
import itertools

import mongomock.collection as mcoll
import mongomock.helpers
import mongomock.store as mstore
from bson.int64 import Int64
from bson.objectid import ObjectId
from mongomock.filtering import filter_applies

# Values equal exactly when they hash alike, as the filter compares them (==).
PLAIN_TYPES = frozenset((int, Int64, float, bool, str, ObjectId))
_ABSENT = object()  # a document without the field, or holding null: no plain value matches it
_OTHER = object()   # a value that is not plain: its document is a candidate for every value


def is_plain(value):
    return type(value) in PLAIN_TYPES and value == value  # NaN equals nothing


def indexed_field(search_filter):
    """The field whose index answers this filter, or None when it must scan."""
    if not isinstance(search_filter, dict) or not search_filter:
        return None
    field = next(iter(search_filter))
    if not isinstance(field, str) or not field or field[0] == '$' or '.' in field:
        return None
    return field if is_plain(search_filter[field]) else None


def _key(doc_id):
    """The key the collection files a document under."""
    return mongomock.helpers.hashdict(doc_id) if isinstance(doc_id, dict) else doc_id


class FieldIndex:
    """One field of one collection: its plain values -> the keys of the documents holding
    them, and the keys of the documents holding something else."""

    def __init__(self, field):
        self.field = field
        self.by_value = {}  # value -> {key: None}
        self.others = {}    # key -> None
        self.filed = {}     # key -> the value it is filed under, or _OTHER

    def file(self, key, doc):
        self.unfile(key)
        value = doc.get(self.field, _ABSENT) if isinstance(doc, dict) else _ABSENT
        if value is _ABSENT or value is None:
            return
        if is_plain(value):
            self.by_value.setdefault(value, {})[key] = None
            self.filed[key] = value
        else:
            self.others[key] = None
            self.filed[key] = _OTHER

    def unfile(self, key):
        value = self.filed.pop(key, _ABSENT)
        if value is _ABSENT:
            return
        if value is _OTHER:
            del self.others[key]
            return
        keys = self.by_value[value]
        del keys[key]
        if not keys:
            del self.by_value[value]

    def candidates(self, value):
        keys = list(self.by_value.get(value, ()))
        keys.extend(self.others)
        return keys


class Indexes:
    """A collection's field indexes and each document's place in its order (the order a
    scan yields them in: the order of first storing, kept when a document is replaced)."""

    def __init__(self, documents):
        self.documents = documents  # the collection's mapping they describe
        self.place = {key: n for n, key in enumerate(documents)}
        self.next_place = itertools.count(len(self.place))
        self.fields = {}

    def field(self, name):
        index = self.fields.get(name)
        if index is None:
            index = self.fields[name] = FieldIndex(name)
            for key, doc in self.documents.items():
                index.file(key, doc)
        return index

    def stored(self, key, doc, fresh):
        if fresh:
            self.place[key] = next(self.next_place)
        for index in self.fields.values():
            index.file(key, doc)

    def removed(self, key):
        self.place.pop(key, None)
        for index in self.fields.values():
            index.unfile(key)

    def refile(self, key):
        doc = self.documents.get(key, _ABSENT)
        if doc is _ABSENT:
            self.removed(key)
        else:
            self.stored(key, doc, False)


def indexes_of(store):
    """The store's indexes while they still describe its documents (a dropped collection
    has a new mapping), else None."""
    indexes = store.__dict__.get('_lookup_indexes')
    if indexes is not None and indexes.documents is not store._documents:
        indexes = store._lookup_indexes = None
    return indexes


def _made_indexes(store):
    indexes = indexes_of(store)
    if indexes is None:
        indexes = store._lookup_indexes = Indexes(store._documents)
    return indexes


_store_set = mstore.CollectionStore.__setitem__
_store_del = mstore.CollectionStore.__delitem__
_scan = mcoll.Collection._iter_documents
_update = mcoll.Collection._update


def _set_document(self, key, val):
    indexes = indexes_of(self)
    if indexes is None:
        return _store_set(self, key, val)
    fresh = key not in self._documents
    _store_set(self, key, val)
    indexes.stored(key, val, fresh)


def _del_document(self, key):
    _store_del(self, key)
    indexes = indexes_of(self)
    if indexes is not None:
        indexes.removed(key)


def _looked_up(store, search_filter, field):
    if store.is_empty:
        # As the scan: the filter is checked even when no document can match.
        filter_applies(search_filter, {})
    indexes = _made_indexes(store)
    # Within an update, the documents it went through so far may have changed already.
    for key in store.__dict__.get('_lookup_passed') or ():
        indexes.refile(key)
    keys = indexes.field(field).candidates(search_filter[field])
    with store._rwlock.reader():
        docs = store._documents
        keys = [k for k in keys if k in docs]
        if len(keys) > 1:
            keys.sort(key=indexes.place.__getitem__)
        found = [docs[k] for k in keys]
    return (doc for doc in found if filter_applies(search_filter, doc))


def _recorded(docs, passed):
    for doc in docs:
        passed.append(_key(doc.get('_id')))
        yield doc


def _iter_documents(self, search_filter):
    store = self._store
    field = indexed_field(search_filter)
    docs = _scan(self, search_filter) if field is None else _looked_up(store, search_filter, field)
    passed = store.__dict__.get('_lookup_passed')
    return docs if passed is None else _recorded(docs, passed)


def _recording_update(self, *args, **kwargs):
    # An update changes the documents it goes through in place: file them again after it.
    store = self._store
    outer = store.__dict__.get('_lookup_passed')
    passed = store._lookup_passed = []
    try:
        return _update(self, *args, **kwargs)
    finally:
        store._lookup_passed = outer
        if outer is not None:
            outer.extend(passed)
        indexes = indexes_of(store)
        if indexes is not None:
            for key in passed:
                indexes.refile(key)


mstore.CollectionStore.__setitem__ = _set_document
mstore.CollectionStore.__delitem__ = _del_document
mcoll.Collection._iter_documents = _iter_documents
mcoll.Collection._update = _recording_update
