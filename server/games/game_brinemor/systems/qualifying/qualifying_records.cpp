/*
 * Moves qualifying data between memory and the database: a player's record is loaded through the
 * worker and saved by its changed fields, ranked documents become entries, and entries become
 * history documents. The reading side tolerates absent or mistyped values, leaving the target
 * field as it was.
 */
#include "game_brinemor/systems/qualifying/qualifying_records.h"

#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"

const std::string tbl_qualifying_activity = "qualifying_activity";
const std::string tbl_qualifyingRank = "qualifyingRank";

namespace fish_qualifying {
namespace {

// Keeps a 64-bit score whole and cuts a double's fraction, so 12.9 gives 12; other types are read
// as int32. The caller has already checked that the value is a number.
int64_t int64_of(const bson_elem& value) {
  switch (value.type()) {
    case BSON_TYPE_INT64:
      return value.int64();
    case BSON_TYPE_DOUBLE:
      return static_cast<int64_t>(value.dbl());
    default:
      return value.number_as_int32();
  }
}

}  // namespace

void QualifyingPlayer::init_game_object() {
  declare_saved_fields();
  seasonNorRecvIds = regedit_intlist("seasonNorRecvIds");
  seasonAdvRecvIds = regedit_intlist("seasonAdvRecvIds");
  nickName = regedit_string("nickName");
}

void QualifyingPlayer::load(int32_t player_id, std::function<void(bool ok, bool loaded)> done) {
  auto answer = [this, alive = alive_.watch(), done = std::move(done)](bool ok, const bson_doc& found) {
    // The answer may come after the record is destroyed, so this test precedes any use of `this`,
    // and `done` is then not called.
    if (alive.expired()) return;
    // A player without a document gives ok true and loaded false, which lets the caller tell a new
    // player from a failed read.
    const bool loaded = ok && !found.empty() && from_bson(found);
    if (done) done(ok, loaded);
  };
  read_later(*db_game::get_instance(), tbl_qualifying_activity, bson_doc().add("playerId", player_id), std::nullopt,
             std::move(answer));
}

void QualifyingPlayer::save() {
  if (peek_bson(false).empty()) return;
  // Keeps players who never scored or claimed out of the collection: a changed nickname alone,
  // with score 0 and both lists empty, writes nothing.
  if (score->get() == 0 && seasonNorRecvIds->size() == 0 && seasonAdvRecvIds->size() == 0) return;
  db_game* db = db_game::get_instance();
  if (!save_set(*db, tbl_qualifying_activity, bson_doc().add("playerId", playerId->get()), false)) {
    get_logger()->errorFmt("QualifyingPlayer::save :%s", db->get_last_error().c_str());
  }
}

bool rank_entry_of(const bson_doc& doc, int season, int rank, QualifyingRank& entry) {
  // Tested before anything is filled, so a refused document leaves `entry` untouched. Pass a fresh
  // entry, since values the document lacks are not reset.
  if (!doc.has_field("playerId")) return false;
  read_number(doc, "playerId", entry.playerId);
  if (const std::optional<bson_elem> value = doc.get("score"); value && value->is_number()) {
    entry.score = int64_of(*value);
  }
  read_number(doc, "vip", entry.vip);
  read_number(doc, "headid", entry.headid);
  read_number(doc, "frameid", entry.frameid);
  if (const std::optional<bson_elem> name = doc.get("nickName"); name && name->type() == BSON_TYPE_UTF8) {
    entry.nickName = name->utf8();
  }
  // Season and place come from the caller, who knows the document's position in the ranking.
  entry.season = season;
  entry.rank = rank;
  return true;
}

bson_doc history_doc(const QualifyingRank& entry, int64_t day) {
  // `day` is in seconds and a BSON date in milliseconds, so 86400 becomes 86400000.
  return bson_doc()
      .add("genTime", bson_date{day * 1000})
      .add("season", entry.season)
      .add("playerId", entry.playerId)
      .add("nickName", entry.nickName)
      .add("rank", entry.rank)
      .add("vip", static_cast<int>(entry.vip))
      .add("score", static_cast<long long>(entry.score));
}

}  // namespace fish_qualifying
