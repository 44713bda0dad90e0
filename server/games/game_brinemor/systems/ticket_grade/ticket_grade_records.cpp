/*
 * Keeps a player's ticket-room record in step with the calendar and reads it from the database,
 * and writes the room's two daily logs. Quests come into being when first asked for and vanish at
 * the daily reset, which also rolls the recharge days. The dates are compared for equality, so the
 * functions that take a day need a midnight and not a running time. The log writers at the end are
 * free functions that share no state with the records.
 */
#include "game_brinemor/systems/ticket_grade/ticket_grade_records.h"

#include <utility>

#include "game_brinemor/items/item_owner.h"
#include "sshare/tables/m_vipprofitcfg.h"

const std::string tbl_pumpTicketRoom = "pumpTicketRoom";
const std::string tbl_pumpTicketRoomQuest = "pumpTicketRoomQuest";
const std::string tbl_brinemorTicketPlayer = "brinemorTicketPlayer";

namespace fish_ticket_grade {

namespace {

// The recharge days are compared in exact steps of this many seconds.
constexpr time_t kDay = 86400;
// The item whose end time is the player's ticket-room play time.
constexpr int kPlayTimeItem = 244;

}  // namespace

void TicketRoomQuest::init_game_object() { declare_saved_fields(); }

// Only makes the quest and gives it its id; putting it into the map is left to the caller, as
// getQuest does.
boost::shared_ptr<game_object> TicketRoomQuestMap::create_game_object(int32_t id) {
  boost::shared_ptr<TicketRoomQuest> quest = TicketRoomQuest::create();
  if (quest) quest->QuestId->set(id);
  return quest;
}

// The static cast relies on the map holding TicketRoomQuest objects only, the kind
// create_game_object makes.
boost::shared_ptr<TicketRoomQuest> TicketRoomQuestMap::getQuest(int32_t quest_id) {
  if (boost::shared_ptr<game_object> found = find_obj(static_cast<uint32_t>(quest_id))) {
    return boost::static_pointer_cast<TicketRoomQuest>(found);
  }
  boost::shared_ptr<TicketRoomQuest> quest = boost::static_pointer_cast<TicketRoomQuest>(create_game_object(quest_id));
  // Empty when no quest could be made or the map refused it, so a caller has to be ready for an
  // empty pointer.
  if (!quest || !add_obj(quest)) return boost::shared_ptr<TicketRoomQuest>();
  (void)push_object(quest.get());  // unbound: sends nothing
  return quest;
}

void PointsRankPlayer::init_game_object() {
  declare_saved_fields();
  quests().set_collection(tbl_brinemorTicketPlayer);
  quests().set_key_name("player_id");
}

// With 30 on day 9 and 50 on the current day 10, rolling to day 11 gives 30, 50 and 0; rolling to
// day 12 instead gives 50, 0 and 0, and to day 13 three zeros.
void PointsRankPlayer::rollRechargeDays(time_t today) {
  if (curRechargeTime->get() == today) return;
  const time_t yesterday = today - kDay;
  const time_t before_yesterday = today - 2 * kDay;
  // Both counts are worked out before the first set, because the sets below overwrite the fields
  // they are read from.
  const int lastlast = lastRechargeRecordTime->get() == before_yesterday ? lastRechargeRecordCount->get()
                       : curRechargeTime->get() == before_yesterday      ? curRechargeCount->get()
                                                                         : 0;
  const int last = curRechargeTime->get() == yesterday ? curRechargeCount->get() : 0;
  lastlastRechargeRecordCount->set(lastlast);
  lastRechargeRecordCount->set(last);
  lastlastRechargeRecordTime->set(before_yesterday);
  lastRechargeRecordTime->set(yesterday);
  curRechargeTime->set(today);
  curRechargeCount->set(0);
}

// Replaces the remaining seconds instead of adding to them, so the unused rest is dropped. An item
// ending exactly at `now` counts as run out.
void PointsRankPlayer::refreshLeftPlayTime(const fish_space::item_owner& player, time_t now) {
  const int64_t end = player.get_item_end_time(kPlayTimeItem);
  if (end > now) {
    leftPlayTime->set(static_cast<double>(end - now));
    return;
  }
  const M_VIPProfitCFGData* row = M_VIPProfitCFG::instance()->getData(player.get_vip_level());
  leftPlayTime->set(row ? static_cast<double>(row->mGoldenTurtleTime) : 0.0);
}

// Leaves leftPlayTime alone: a caller that wants the new day's play time has to set it itself.
void PointsRankPlayer::dailyReset(time_t today) {
  if (genTime->get() == today) return;
  rollRechargeDays(today);
  dailyTicket->set(0);
  quests().clear();
  // Marked by hand, so that the emptied quest list goes out with the next store.
  questCheck->set_changed(true);
  genTime->set(today);
}

void PointsRankPlayer::load(int32_t player_id, std::function<void(bool loaded)> done) {
  // Drops the reader's first flag and passes on only whether a document was loaded; `done` may be
  // empty.
  auto answer = [done = std::move(done)](bool, bool loaded) {
    if (done) done(loaded);
  };
  // The watch on alive_ ties the answer to this record's life, as the read may finish after the
  // record was dropped.
  read_saved(*this, alive_.watch(), tbl_brinemorTicketPlayer, saved_query(player_id), std::move(answer));
}

}  // namespace fish_ticket_grade

namespace fish_space {

void write_ticket_room(db_log& db, int tombola_outlay, int goldingot_outlay, int gold_income) {
  (void)log_count(db, tbl_pumpTicketRoom, ticket_day{},
                  ticket_room_counts{.tombolaOutlay = tombola_outlay, .goldingotOutlay = goldingot_outlay,
                                     .goldIncome = gold_income},
                  log_zeros::left_out);
}

// The task id is part of the field name, so each quest has its own counter in the day's document.
void write_ticket_room_quest(db_log& db, int task_id) {
  db.push_update_ns(tbl_pumpTicketRoomQuest, log_day_query(), inc_doc().add(log_field_name("task_", task_id), 1).update());
}

}  // namespace fish_space
