/*
 * Loads, changes and stores one player's scores of the day, and writes the room's log records. A
 * record is read by player id and day but saved by player id alone, so a new day's write lands on
 * the same document. Raising or correcting scores ends in put_total, which keeps the total equal
 * to the sum of the three; store_game_object then looks at that total to decide whether a write is
 * due. The log functions do not touch the player's record and work on the db_log handed in.
 */
#include "game_brinemor/systems/mythical_grade/mythical_grade_records.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "sshare/frame/tool_helper.h"

const std::string tbl_pumpMythicalBoss = "pumpMythicalBoss";
const std::string tbl_pumpMythicalRoomFishRate = "pumpMythicalRoomFishRate";
const std::string tbl_pumpMythicalRoomEventTrigger = "pumpMythicalRoomEventTrigger";
const std::string tbl_brinemorMythicalPlayer = "brinemorMythicalPlayer";
const std::string tbl_brinemorMythicalRoomRank = "brinemorMythicalRoomRank";

namespace fish_mythical_grade {

namespace {

// A settled place's fields after its day.
constexpr auto kSettledFields = std::make_tuple(
    saved_entry::field{"playerId", &PointsRank::playerId},
    saved_entry::field{"nickName", &PointsRank::nickName},
    saved_entry::field{"rank", &PointsRank::rank},
    saved_entry::field{"vip", &PointsRank::vip},
    saved_entry::field{"totalPoints", &PointsRank::totalPoints});

}  // namespace

bson_doc settled_rank_doc(const PointsRank& entry, int64_t day) {
  bson_doc doc;
  // Days are counted in seconds and bson_date in milliseconds: day 86400 is stored as 86400000.
  // The date comes from `day`, not from the entry's own genTime.
  doc.add("genTime", bson_date{day * 1000});
  return saved_entry::write(doc, entry, kSettledFields);
}

void PointsRankPlayer::init_game_object() { declare_saved_fields(); }

void PointsRankPlayer::loadDay(int64_t day, int32_t player_id, std::function<void(bool loaded)> done) {
  // The first flag of the answer is dropped, so `done` learns just whether a document was loaded.
  // An empty `done` is allowed.
  auto answer = [done = std::move(done)](bool, bool loaded) {
    if (done) done(loaded);
  };
  read_saved(*this, alive_.watch(), tbl_brinemorMythicalPlayer,
             saved_query(player_id, day), std::move(answer));
}

bool PointsRankPlayer::store_game_object(bool all) {
  // A total of 0 counts as success without a write, so a player who merely entered the room leaves
  // no document. Changed looks wait with it until there is a score.
  if (totalPoints->get() == 0) return true;
  if (!write_saved(*this, tbl_brinemorMythicalPlayer, saved_selector(), all || !written_,
                   "MythicalGradeSys::store_game_object")) {
    return false;
  }
  // Set after the write was accepted; a failed first write returns above and is repeated with
  // every field.
  written_ = true;
  return true;
}

// Comparing first keeps an unchanged total from being marked for the next store.
void PointsRankPlayer::put_total() {
  const int total = zhuQuePoints->get() + caiShenPoints->get() + baiHuPoints->get();
  set_if_changed(*totalPoints, total);
}

bool PointsRankPlayer::updatePoints(int zhuQue, int baiHu, int caiShen) {
  bool changed = false;
  // The pairs hold pointers, so set() reaches the record's own fields. Example: bests zhuQue 50,
  // baiHu 20, caiShen 0 offered 40, 30, 0 raise baiHu alone, and the total goes from 70 to 80.
  for (auto [field, offered] : {std::pair{&zhuQuePoints, zhuQue}, std::pair{&baiHuPoints, baiHu},
                                std::pair{&caiShenPoints, caiShen}}) {
    if ((*field)->get() < offered) {
      (*field)->set(offered);
      changed = true;
    }
  }
  if (changed) put_total();
  return changed;
}

// Unlike updatePoints this can also lower a score, and the change time is set even when the three
// values were the same already.
void PointsRankPlayer::setPoints(int zhuQue, int baiHu, int caiShen) {
  set_if_changed(*zhuQuePoints, zhuQue);
  set_if_changed(*baiHuPoints, baiHu);
  set_if_changed(*caiShenPoints, caiShen);
  put_total();
  pointModifyTime->set(ToolHelper::get_instance()->getTime());
}

// The place stays at its default 0 here, since a record does not know its position in the list.
PointsRank PointsRankPlayer::as_rank_entry() const {
  PointsRank e;
  e.genTime = genTime->get();
  e.nickName = nickName->get();
  e.playerId = playerId->get();
  e.zhuQuePoints = zhuQuePoints->get();
  e.caiShenPoints = caiShenPoints->get();
  e.baiHuPoints = baiHuPoints->get();
  e.totalPoints = totalPoints->get();
  e.vip = static_cast<uint8_t>(viplv->get());
  e.headid = headid->get();
  e.frameid = frameid->get();
  return e;
}

}  // namespace fish_mythical_grade

namespace fish_space {

// The parameters take the turret rate before the boss rate, the record the other way round.
// Designated initializers must follow the record's field order, and their names keep the two ints
// from being swapped.
void write_mythical_boss(db_log& db, int player_id, int boss_id, int turret_rate, int boss_rate, int points) {
  log_insert(db, tbl_pumpMythicalBoss,
             mythical_boss_record{.playerId = player_id, .bossId = boss_id, .bossRate = boss_rate,
                                  .turretRate = turret_rate, .points = points});
}

void write_mythical_events(db_log& db, const std::map<int, int>& events, const int& event4_gold,
                           const int& escape_gold, const int& normal_torpedo_outlay, const int& silver_torpedo_outlay,
                           const int& gift_lottery_count) {
  inc_doc inc(log_zeros::left_out);
  // An event with id 2 and count 5 becomes "event_2" raised by 5. The amounts are added to the
  // day's document, so a caller has to pass what was counted since its last write, not a running
  // total.
  for (const auto& [event_id, count] : events) inc.add(log_field_name("event_", event_id), count);
  inc.add("event_4_gold", event4_gold)
      .add("escape_gold", escape_gold)
      .add("normal_torpedo_outlay", normal_torpedo_outlay)
      .add("silver_torpedo_outlay", silver_torpedo_outlay)
      .add("gift_lottery_count", gift_lottery_count);
  if (inc.empty()) return;
  db.push_update_ns(tbl_pumpMythicalRoomEventTrigger, log_day_query(), inc.update());
}

void write_mythical_fish_rate(db_log& db, int fish_id, int rate) {
  log_insert(db, tbl_pumpMythicalRoomFishRate, mythical_fish_rate_record{.fishId = fish_id, .rate = rate});
}

}  // namespace fish_space
