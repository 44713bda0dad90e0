/*
 * Loads a game_object through the database's asynchronous read and stores it with a direct save.
 */
#include "sshare/db/saved_record.h"

#include <utility>

#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"

void read_saved(game_object& record, std::weak_ptr<char> alive, const std::string& collection, const bson_doc& query,
                std::function<void(bool ok, bool loaded)> done) {
  auto answer = [&record, alive = std::move(alive), done = std::move(done)](bool ok, const bson_doc& found) {
    // Checked before record is touched, since the captured reference dangles once its owner is
    // gone.
    if (alive.expired()) return;
    // No match is not an error: done then gets ok true and loaded false.
    const bool loaded = ok && !found.empty() && record.from_bson(found);
    if (done) done(ok, loaded);
  };
  read_later(*db_game::get_instance(), collection, query, std::nullopt, std::move(answer));
}

bool write_saved(game_object& record, const std::string& collection, const bson_doc& query, bool all,
                 const char* who) {
  db_game* db = db_game::get_instance();
  if (record.save_set(*db, collection, query, all)) return true;
  get_logger()->errorFmt("%s : %s", who, db->get_last_error().c_str());
  return false;
}
