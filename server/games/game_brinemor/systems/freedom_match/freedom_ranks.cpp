/*
 * Converts between the freedom match's player records and its ranking rows. A row comes either
 * from a stored player document or, through row_of, from a record in memory, and both ways rank by
 * the day's top score. rank_doc turns a placed row into the document of a settled stage.
 */
#include "game_brinemor/systems/freedom_match/freedom_ranks.h"

#include <optional>

#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"
#include "game_brinemor/systems/match_room.h"

namespace fish_freedom_match {

using Freedom = fish_space::FishPlayerFreedomMatchProxy;

void top_score_policy::read_points(const bson_doc& doc, entry& e) { read_number(doc, "rankScore", e.score); }

// False means the profile could not be read; room and stage are then not read either.
bool top_score_policy::read_rest(const bson_doc& doc, entry& e) {
  if (!match::read_row_profile(doc, e)) return false;
  read_number(doc, "roomId", e.roomId);
  read_number(doc, "state", e.stage);
  return true;
}

void top_score_policy::refresh(entry& listed, const entry& fresh) { match::refresh_row(listed, fresh); }

FreedomMatchRank row_of(const Freedom& record) {
  FreedomMatchRank row;
  match::take_row_profile(row, record);
  row.roomId = static_cast<int32_t>(record.get_int(Freedom::roomId));
  row.stage = static_cast<int32_t>(record.get_int(Freedom::state));
  // Takes the top score, not the running one, so a run shows up here only once settlePoints has
  // counted it.
  row.score = static_cast<int32_t>(record.get_int(Freedom::rankScore));
  return row;
}

bson_doc rank_doc(const FreedomMatchRank& row, int64_t day, int32_t stage) {
  return bson_doc()
      .add("genTime", bson_date{day * 1000})
      .add("player_id", row.playerId)
      .add("nickName", row.nickName)
      .add("roomId", row.roomId)
      .add("rank", row.rank)
      .add("viplv", row.vip)
      .add("frameid", row.frameid)
      .add("headid", row.headid)
      .add("score", row.score)
      .add("state", stage);
}

}  // namespace fish_freedom_match
