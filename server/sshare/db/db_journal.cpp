/*
 * Keeps database writes in a file so that a later run can carry them out. The file is a row of
 * BSON documents, one per write in order, closed by a document with their count, and read accepts
 * it only as a whole. keep puts new writes behind the ones already stored; replay carries them out
 * from the front and stores what it could not deliver. Both read the file and then replace it
 * through store, with no lock, so calls on one path must not overlap.
 */
#include "sshare/db/db_journal.h"

#include <bson/bson.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <utility>

#include "sshare/db/db_base.h"
#include "sshare/frame/logger.h"

namespace db_journal {

namespace {

// Marks the closing document: read takes a document with this key for the count and any other for
// a write, so entry_of must not use it.
constexpr const char* kCountKey = "journal_writes";

// These names are the stored form of a kind; changing one makes journals that hold it unreadable.
// "?" matches no kind when read back.
const char* kind_name(db_worker::write::kind kind) {
  switch (kind) {
    case db_worker::write::kind::update: return "update";
    case db_worker::write::kind::insert: return "insert";
    case db_worker::write::kind::remove: return "remove";
  }
  return "?";
}

// Tries the name of each kind, so a new kind must join this list as well as kind_name. *kind is
// left alone when nothing matches.
bool kind_of(const std::string& name, db_worker::write::kind* kind) {
  for (auto k : {db_worker::write::kind::update, db_worker::write::kind::insert, db_worker::write::kind::remove}) {
    if (name == kind_name(k)) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// Writes all fields whatever the kind, because write_of insists on both query and update, even for
// a remove or an insert without a key.
bson_doc entry_of(const db_worker::write& w) {
  return bson_doc()
      .add("kind", std::string(kind_name(w.what)))
      .add("collection", w.collection)
      .add("query", w.query)
      .add("update", w.update)
      .add("upsert", w.upsert)
      .add("just_one", w.just_one)
      .add("multi", w.multi);
}

// Refuses an entry when a required field is missing or has another type. *w may be partly filled
// by then, so the caller must discard it on false.
bool write_of(const bson_doc& entry, db_worker::write* w) {
  auto kind = entry.get("kind");
  auto collection = entry.get("collection");
  auto query = entry.get("query");
  auto update = entry.get("update");
  auto upsert = entry.get("upsert");
  auto just_one = entry.get("just_one");
  if (!kind || kind->type() != BSON_TYPE_UTF8 || !kind_of(kind->utf8(), &w->what)) return false;
  if (!collection || collection->type() != BSON_TYPE_UTF8 || collection->utf8().empty()) return false;
  if (!query || query->type() != BSON_TYPE_DOCUMENT || !update || update->type() != BSON_TYPE_DOCUMENT) return false;
  if (!upsert || upsert->type() != BSON_TYPE_BOOL || !just_one || just_one->type() != BSON_TYPE_BOOL) return false;
  w->collection = collection->utf8();
  w->query = query->sub_doc();
  w->update = update->sub_doc();
  w->upsert = upsert->boolean();
  w->just_one = just_one->boolean();
  // A journal written before updates of many documents has no "multi".
  auto multi = entry.get("multi");
  w->multi = multi && multi->type() == BSON_TYPE_BOOL && multi->boolean();
  return true;
}

bool write_file(const std::string& path, const std::string& bytes, std::string* error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  size_t done = 0;
  // write may take fewer bytes than offered: if 4096 of 10000 are taken, the next round offers the
  // remaining 5904. An interrupted call is simply repeated.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      *error = "cannot write " + path + ": " + std::strerror(errno);
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // The data is flushed before store renames the file into place. close runs even when the flush
  // failed, so the descriptor is not leaked.
  const bool synced = ::fsync(fd) == 0;
  if (::close(fd) != 0 || !synced) {
    *error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

// Replaces the journal at path with `writes` (removes it when there are none).
bool store(const std::string& path, const std::vector<db_worker::write>& writes, std::string* error) {
  if (writes.empty()) {
    // A file that is already missing counts as removed.
    if (std::remove(path.c_str()) != 0 && errno != ENOENT) {
      *error = "cannot remove " + path + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }
  std::string bytes;
  // No separator is needed: a BSON document begins with its own length, and read steps by it.
  auto append = [&](const bson_doc& doc) {
    bytes.append(reinterpret_cast<const char*>(bson_get_data(doc.raw())), doc.raw()->len);
  };
  for (const db_worker::write& w : writes) append(entry_of(w));
  // The cast matters, since read accepts the count only as a 64-bit integer.
  append(bson_doc().add(kCountKey, static_cast<long long>(writes.size())));
  // Written beside the journal and then renamed over it, so a process that dies midway leaves
  // either the old journal or the complete new one at path.
  const std::string fresh = path + ".new";
  if (!write_file(fresh, bytes, error)) {
    std::remove(fresh.c_str());
    return false;
  }
  if (std::rename(fresh.c_str(), path.c_str()) != 0) {
    *error = "cannot rename " + fresh + " to " + path + ": " + std::strerror(errno);
    std::remove(fresh.c_str());
    return false;
  }
  return true;
}

}  // namespace

// *writes is filled only when the whole file is good; otherwise it stays empty. *error is set only
// for unreadable. A file of zero bytes is unreadable, not none, as it has no count.
read_result read(const std::string& path, std::vector<db_worker::write>* writes, std::string* error) {
  writes->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (errno == ENOENT) return read_result::none;
    *error = "cannot open it: " + std::string(std::strerror(errno));
    return read_result::unreadable;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    *error = "cannot read it";
    return read_result::unreadable;
  }
  std::vector<db_worker::write> found;
  size_t at = 0;
  bool counted = false;
  while (at < bytes.size()) {
    if (counted) {
      *error = "bytes after its count";
      return read_result::unreadable;
    }
    uint32_t length = 0;
    if (bytes.size() - at < sizeof length) {
      *error = "a cut document at byte " + std::to_string(at);
      return read_result::unreadable;
    }
    std::memcpy(&length, bytes.data() + at, sizeof length);  // BSON lengths are little-endian
    bson_t view;
    // 5 bytes is the smallest BSON document: the length and a closing zero. The upper bound keeps
    // the view inside the buffer: at byte 60 of 100, a length of 50 is refused because 40 bytes
    // remain.
    if (length < 5 || length > bytes.size() - at ||
        !bson_init_static(&view, reinterpret_cast<const uint8_t*>(bytes.data() + at), length) ||
        !bson_validate(&view, BSON_VALIDATE_UTF8, nullptr)) {
      *error = "a bad document at byte " + std::to_string(at);
      return read_result::unreadable;
    }
    const bson_doc doc = bson_doc::copy_of(&view);
    at += length;
    if (auto count = doc.get(kCountKey)) {
      if (count->type() != BSON_TYPE_INT64 || count->int64() != static_cast<int64_t>(found.size())) {
        *error = "its count does not match its " + std::to_string(found.size()) + " writes";
        return read_result::unreadable;
      }
      counted = true;
      continue;
    }
    db_worker::write w;
    if (!write_of(doc, &w)) {
      *error = "a document that is not a write at byte " + std::to_string(at - length);
      return read_result::unreadable;
    }
    found.push_back(std::move(w));
  }
  // A file cut exactly between two documents parses without an error up to here; only the missing
  // count shows that writes are lost.
  if (!counted) {
    *error = "no count at its end";
    return read_result::unreadable;
  }
  *writes = std::move(found);
  return read_result::read;
}

// Older writes stay in front, so replay carries them out first: 2 stored writes and 3 new ones
// become a journal of 5. With no journal yet, the new writes form one.
bool keep(const std::string& path, const std::vector<db_worker::write>& writes, std::string* error) {
  std::vector<db_worker::write> all;
  std::string why;
  if (read(path, &all, &why) == read_result::unreadable) {
    // Kept as it is; the new writes go into a journal of their own.
    const std::string aside = path + ".unreadable." + std::to_string(std::time(nullptr));
    // When the move fails, nothing is stored, since store would replace the unreadable file and
    // lose its content.
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
      *error = "the journal " + path + " is unreadable (" + why + ") and cannot be moved aside";
      return false;
    }
    get_logger()->errorFmt("db_journal: %s is unreadable (%s), kept as %s", path.c_str(), why.c_str(), aside.c_str());
    all.clear();
  }
  all.insert(all.end(), writes.begin(), writes.end());
  return store(path, all, error);
}

// True means that nothing is left to carry out: no journal, or every write written or dropped.
// False means an unreadable journal or writes kept for later.
bool replay(db_base& db, const std::string& path) {
  std::vector<db_worker::write> writes;
  std::string error;
  const read_result result = read(path, &writes, &error);
  if (result == read_result::none) return true;
  if (result == read_result::unreadable) {
    const std::string aside = path + ".unreadable." + std::to_string(std::time(nullptr));
    const bool moved = std::rename(path.c_str(), aside.c_str()) == 0;
    get_logger()->errorFmt("db_journal: %s is unreadable (%s), not applied; kept as %s", path.c_str(), error.c_str(),
                           moved ? aside.c_str() : path.c_str());
    return false;
  }
  size_t written = 0;
  size_t dropped = 0;
  size_t next = 0;
  // Stops at the first write that finds the server out of reach, so later writes never overtake
  // it. Dropped writes do not stop the loop.
  for (; next < writes.size(); ++next) {
    const db_worker::write& w = writes[next];
    std::string failure;
    bool out_of_reach = false;
    for (int tries = 0; tries < db_worker::kMostTries; ++tries) {
      failure = db.write_one(w);
      // A refusal by the server ends the tries at once, as repeating it would not help. After a
      // transport failure the ping decides: an answer allows another try, up to kMostTries, and no
      // answer keeps the write instead of dropping it.
      if (failure.empty() || !db.last_failure_was_transport()) break;
      // A write that fails on its way while the server answers is this write's fault.
      out_of_reach = !db.ping();
      if (out_of_reach) break;
    }
    if (out_of_reach) break;
    if (failure.empty()) {
      ++written;
    } else {
      ++dropped;
      get_logger()->errorFmt("db_journal: %s dropped %s %s %s: %s", path.c_str(), w.collection.c_str(),
                             w.query.to_json().c_str(), w.update.to_json().c_str(), failure.c_str());
    }
  }
  // next still points at the write that could not be delivered, so it is kept too: if the third of
  // 5 writes finds no server, next is 2 and 3 writes are left. After a full pass the list is empty
  // and store removes the journal.
  const std::vector<db_worker::write> left(writes.begin() + static_cast<std::ptrdiff_t>(next), writes.end());
  if (!store(path, left, &error)) get_logger()->errorFmt("db_journal: %s", error.c_str());
  if (!left.empty()) {
    get_logger()->errorFmt("db_journal: %s: %zu writes written, %zu kept for the next start: %s", path.c_str(),
                           written, left.size(), db.get_last_error().c_str());
    return false;
  }
  get_logger()->infoFmt("db_journal: %s: %zu writes written, %zu dropped", path.c_str(), written, dropped);
  return true;
}

}  // namespace db_journal
