#include "game_brinemor/systems/freedom_match/freedom_ranks.h"

#include <optional>

#include "game_brinemor/systems/freedom_match/freedom_match_proxy.h"

namespace fish_freedom_match {

using Freedom = fish_space::FishPlayerFreedomMatchProxy;

namespace {

}  // namespace

void top_score_policy::read_points(const bson_doc& doc, entry& e) { read_number(doc, "rankScore", e.score); }

bool top_score_policy::read_rest(const bson_doc& doc, entry& e) {
  if (!doc.has_field("player_id")) return false;
  read_number(doc, "player_id", e.playerId);
  if (const std::optional<bson_elem> nick = doc.get("nickName"); nick && nick->type() == BSON_TYPE_UTF8) {
    e.nickName = nick->utf8();
  }
  read_number(doc, "viplv", e.vip);
  read_number(doc, "headid", e.headid);
  read_number(doc, "frameid", e.frameid);
  read_number(doc, "roomId", e.roomId);
  read_number(doc, "state", e.stage);
  return true;
}

void top_score_policy::refresh(entry& listed, const entry& fresh) {
  listed.score = fresh.score;
  listed.vip = fresh.vip;
  listed.headid = fresh.headid;
  listed.frameid = fresh.frameid;
}

FreedomMatchRank row_of(const Freedom& record) {
  FreedomMatchRank row;
  row.playerId = static_cast<int32_t>(record.get_int(Freedom::player_id));
  row.nickName = record.get_text(Freedom::nickName);
  row.vip = static_cast<int32_t>(record.get_int(Freedom::viplv));
  row.headid = static_cast<int32_t>(record.get_int(Freedom::headid));
  row.frameid = static_cast<int32_t>(record.get_int(Freedom::frameid));
  row.roomId = static_cast<int32_t>(record.get_int(Freedom::roomId));
  row.stage = static_cast<int32_t>(record.get_int(Freedom::state));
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
