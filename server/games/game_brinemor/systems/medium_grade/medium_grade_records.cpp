/*
 * Translates between the medium-grade room's objects and their database documents. A player's
 * record of a day is loaded asynchronously, stored only when it holds something new, and copied
 * into a list entry for ranking; settled entries become documents of their own. The exchange log
 * writers instead add to counters, folding a request's parallel lists by exchange id first so that
 * each document gets one update.
 */
#include "game_brinemor/systems/medium_grade/medium_grade_records.h"

#include <map>
#include <utility>

#include "sshare/db/log_record.h"

const std::string tbl_pumpMiddleRoomExchange = "pumpMiddleRoomExchange";
const std::string tbl_brinemorMiddlePlayer = "brinemorMiddlePlayer";
const std::string tbl_brinemorMiddleRoomRank = "brinemorMiddleRoomRank";

namespace fish_medium_grade {

namespace {

// Selects the score in settled_rank_doc, which receives the list type from its caller as a plain
// number; the two must agree.
constexpr int kLuckyRankType = 2;

}  // namespace

bson_doc settled_rank_doc(int rank_type, const PointsRank& entry, int64_t day) {
  bson_doc doc;
  // Days are kept in seconds and dates in milliseconds, hence the factor: 86400 becomes 86400000.
  doc.add("genTime", bson_date{day * 1000})
      .add("rankType", rank_type)
      .add("playerId", entry.playerId)
      .add("nickName", entry.nickName)
      .add("rank", entry.rank)
      .add("score", rank_type == kLuckyRankType ? entry.singleMax : entry.points)
      .add("vipLevel", entry.vip);
  return doc;
}

void PointsRankPlayer::init_game_object() { declare_saved_fields(); }

// The read is tied to alive_, so a record destroyed while it is pending gets no callback.
void PointsRankPlayer::loadDay(int64_t day, int32_t player_id, std::function<void(bool loaded)> done) {
  // The first flag of the read is dropped, so the caller cannot tell a failed read from a missing
  // document. An empty `done` is allowed.
  auto answer = [done = std::move(done)](bool, bool loaded) {
    if (done) done(loaded);
  };
  read_saved(*this, alive_.watch(), tbl_brinemorMiddlePlayer, saved_query(day, player_id), std::move(answer));
}

bool PointsRankPlayer::store_game_object(bool /*all*/) {
  // A record without any score is reported as stored, so a player who earned nothing leaves no
  // document for the day.
  if (points->get() == 0 && singleMax->get() == 0) return true;
  if (peek_bson(false).empty()) return true;  // nothing changed since the last write
  return write_saved(*this, tbl_brinemorMiddlePlayer, saved_selector(), true,
                     "MediumGradeSys::store_game_object");
}

// The day comes from the caller, not from the record's own genTime, and the place is left for the
// list to assign.
PointsRank PointsRankPlayer::as_rank_entry(int64_t day) const {
  PointsRank e;
  e.genTime = day;
  e.nickName = nickName->get();
  e.playerId = playerId->get();
  e.points = points->get();
  e.singleMax = singleMax->get();
  e.vip = viplv->get();
  e.headid = headid->get();
  e.frameid = frameid->get();
  return e;
}

}  // namespace fish_medium_grade

namespace fish_space {

void write_medium_exchange(db_log& db, log_player* player, const std::vector<int>& ids, const std::vector<int>& second,
                           const std::vector<int>& third) {
  struct folded {
    int entries = 0;
    int second_sum = 0;
    int third_sum = 0;
  };
  // Repeated ids are summed: ids {5, 5, 8} with second {10, 20, 0} and third {1, 0, 2} give 5 two
  // entries with sums 30 and 1, and 8 one entry with sums 0 and 2. Where second or third is
  // shorter than ids, the missing values count as 0.
  std::map<int, folded> by_id;
  for (size_t i = 0; i < ids.size(); ++i) {
    folded& f = by_id[ids[i]];
    ++f.entries;
    f.second_sum += i < second.size() ? second[i] : 0;
    f.third_sum += i < third.size() ? third[i] : 0;
  }
  // Without ids there is nothing to count, so no update is sent.
  if (by_id.empty()) return;
  inc_doc daily(log_zeros::left_out);
  inc_doc personal(log_zeros::left_out);
  for (const auto& [id, f] : by_id) {
    // The third sum goes into both documents under different names: "exgoldvalue_" for the day and
    // "exCount_" for the player.
    daily.add(log_field_name("exchange_", id), f.entries)
        .add(log_field_name("giftgoldlv1_", id), f.second_sum)
        .add(log_field_name("exgoldvalue_", id), f.third_sum);
    personal.add(log_field_name("exchange_", id), f.entries).add(log_field_name("exCount_", id), f.third_sum);
  }
  db.push_update(e_log_middle_room_exchange, log_day_query(), daily.update());
  if (!player) return;
  // The channel is part of the selector, so one player's exchanges through two channels on a day
  // are counted in separate documents.
  db.push_update(e_log_middle_room_exchange_detail,
                 log_day_query()
                     .add("playerId", log_player_id(player->get_player_id()))
                     .add("channel", log_channel(player->get_channel())),
                 personal.update());
}

void write_medium_exchange_outlay(db_log& db, int gold_outlay) {
  db.push_update_ns(tbl_pumpMiddleRoomExchange, log_day_query(), inc_doc().add("goldOutlay", gold_outlay).update());
}

}  // namespace fish_space
