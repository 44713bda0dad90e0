/*
 * Moves grand prix points between memory and the database. A GrandPrixPlayer is filled from its
 * document by loadByPlayerId and written back by store_game_object, both keyed by playerId.
 * as_rank_entry copies it into a plain GrandPrixRank, and the two document functions turn such an
 * entry into a settled place. The load answers later, so the record's alive guard keeps the answer
 * from touching a record that is gone.
 */
#include "game_brinemor/systems/grand_prix/grand_prix_records.h"

#include <utility>

#include "sshare/db/db_game.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/logger.h"

const std::string tbl_grandprix_activity = "grandprix_activity";
const std::string tbl_grandprixDailyRank = "grandprixDailyRank";
const std::string tbl_grandprixSeasonRank = "grandprixSeasonRank";

namespace fish_grand_prix {

namespace {

// Shared by the load and the store, so a record is written to the same document it was read from.
bson_doc player_query(int32_t player_id) { return bson_doc().add("playerId", player_id); }

}  // namespace

int64_t GrandPrixRank::getPoints(int kind) const {
  return kind == kDaily ? dailyPoints : kind == kSeason ? seasonPoints : 0;
}

void GrandPrixRank::setPoints(int kind, int64_t points) {
  if (kind == kDaily) dailyPoints = points;
  if (kind == kSeason) seasonPoints = points;
}

bson_doc daily_rank_doc(const GrandPrixRank& entry, int64_t day) {
  bson_doc doc;
  // The day is in seconds and a BSON date in milliseconds: 1700000000 becomes 1700000000000. The
  // narrow fields below are widened to int32, so the stored types do not follow the member widths.
  doc.add("genTime", bson_date{day * 1000})
      .add("playerId", entry.playerId)
      .add("nickName", entry.nickName)
      .add("rank", entry.rank)
      .add("vip", static_cast<int32_t>(entry.vip))
      .add("headid", static_cast<int32_t>(entry.headid))
      .add("frameid", static_cast<int32_t>(entry.frameid))
      .add("dailyPoints", static_cast<long long>(entry.dailyPoints))
      .add("seasonPoints", static_cast<long long>(entry.seasonPoints));
  return doc;
}

// Carries no daily total, and adds the season number. storePlaces puts the same kSettledSeason
// into its key, so key and document have to keep agreeing.
bson_doc season_rank_doc(const GrandPrixRank& entry, int64_t day) {
  bson_doc doc;
  doc.add("genTime", bson_date{day * 1000})
      .add("season", kSettledSeason)
      .add("playerId", entry.playerId)
      .add("nickName", entry.nickName)
      .add("rank", entry.rank)
      .add("vip", static_cast<int32_t>(entry.vip))
      .add("headid", static_cast<int32_t>(entry.headid))
      .add("frameid", static_cast<int32_t>(entry.frameid))
      .add("seasonPoints", static_cast<long long>(entry.seasonPoints));
  return doc;
}

// Runs from the constructor, where the virtual call resolves to this class, so an override in a
// derived class would not be reached.
void GrandPrixPlayer::init_game_object() { declare_saved_fields(); }

void GrandPrixPlayer::loadByPlayerId(int32_t player_id, std::function<void(bool loaded)> done) {
  auto answer = [this, alive = alive_.watch(), done = std::move(done)](bool ok, const bson_doc& found) {
    if (alive.expired()) return;
    // The document is parsed only after a good read that found one. The caller gets the same false
    // for a failed read as for a missing document.
    const bool loaded = ok && !found.empty() && from_bson(found);
    if (done) done(loaded);
  };
  read_later(*db_game::get_instance(), tbl_grandprix_activity, player_query(player_id), std::nullopt,
             std::move(answer));
}

bool GrandPrixPlayer::store_game_object(bool all) {
  // A player who entered but earned nothing leaves no document. The change marks are untouched, so
  // the profile fields go out with the first store after points are earned.
  if (dailyPoints->get() == 0 && seasonPoints->get() == 0) return true;
  db_game* db = db_game::get_instance();
  if (!save_set(*db, tbl_grandprix_activity, player_query(playerId->get()), all)) {
    get_logger()->errorFmt("GrandPrixPlayer::store_game_object : %s", db->get_last_error().c_str());
  }
  return true;
}

int64_t GrandPrixPlayer::getPoints(int kind) const {
  return kind == kDaily ? dailyPoints->get() : kind == kSeason ? seasonPoints->get() : 0;
}

GrandPrixRank GrandPrixPlayer::as_rank_entry() const {
  // A detached copy: later changes to the record do not reach it, which is why the system carries
  // points and VIP level over to its rank entries itself.
  GrandPrixRank e;
  e.playerId = playerId->get();
  e.genTime = genTime->get();
  e.nickName = nickName->get();
  e.vip = static_cast<int8_t>(vip->get());
  e.headid = headid->get();
  e.frameid = frameid->get();
  e.dailyPoints = dailyPoints->get();
  e.seasonPoints = seasonPoints->get();
  return e;
}

}  // namespace fish_grand_prix
