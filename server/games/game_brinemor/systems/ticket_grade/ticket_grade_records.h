// The ticket room's records: the player's record (PointsRankPlayer, a document of
// brinemorTicketPlayer) with its day quests (TicketRoomQuestMap); and its log records
// with their collections: the daily outlay and income counters and the daily quest
// counter. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "sshare/db/bson_doc.h"
#include "sshare/db/db_log.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/db/game_object_map.h"
#include "sshare/db/log_record.h"
#include "sshare/db/saved_record.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/enable_obj_pool.h"

class i_game_player;

namespace fish_space {
class item_owner;
}

// Its collections in the log database.
extern const std::string tbl_pumpTicketRoom;
extern const std::string tbl_pumpTicketRoomQuest;

// Its collections in the game database.
extern const std::string tbl_brinemorTicketPlayer;

namespace fish_ticket_grade {

// One room quest of the day: the Fish_GoldenTurtleTaskCFG row's Id, a count (never changed
// here) and whether its reward was paid.
#define TicketRoomQuest_FIELDS(F) F(Int, QuestId) F(Int16, Count) F(Bool, Received)
class TicketRoomQuest : public game_object, public EnableObjPool<TicketRoomQuest> {
 public:
  TicketRoomQuest() { init_game_object(); }
  void init_game_object() override;
  uint32_t get_id() override { return static_cast<uint32_t>(QuestId->get()); }

  BRINE_SAVED_RECORD(TicketRoomQuest_FIELDS)
};

// The record's quests by "QuestId", stored as "questCheck" inside the record's document.
// Never bound to an owner key, so its element writes send nothing: the quests reach the
// database with the whole record.
class TicketRoomQuestMap : public game_object_container, public EnableObjPool<TicketRoomQuestMap> {
 public:
  TicketRoomQuestMap() { set_array_name("QuestCheck"); }
  std::string get_id_name() override { return "QuestId"; }
  boost::shared_ptr<game_object> create_game_object(int32_t id) override;
  std::string get_collection() override { return tbl_brinemorTicketPlayer; }
  // The quest of the id; a new open one (count 0) is added when absent.
  boost::shared_ptr<TicketRoomQuest> getQuest(int32_t quest_id);
};

#define PointsRankPlayer_FIELDS(F)                                                                              \
  F(Int, playerId) F(Double, leftPlayTime) F(Int, dailyTicket) F(Time, lastlastRechargeRecordTime)             \
  F(Int, lastlastRechargeRecordCount) F(Time, lastRechargeRecordTime) F(Int, lastRechargeRecordCount)          \
  F(Time, curRechargeTime) F(Int, curRechargeCount) F(Time, genTime) F(MapOf<TicketRoomQuestMap>, questCheck) \
  F(Text, nickName)
#define PointsRankPlayer_KEY(F) F(Int, playerId)

// A player's ticket-room record, one document of brinemorTicketPlayer keyed by
// "playerId": the seconds the player may still play there, the day's tombola, the
// recharge totals of the record's last three days, the day it was last reset on, the
// day's quests and the nickname. Fields in their declaration order; every set marks the
// field for the next store. Unsaved: whether the player sits in the room, and a handle
// of the seated host player.
class PointsRankPlayer : public game_object, public EnableObjPool<PointsRankPlayer> {
 public:
  PointsRankPlayer() { init_game_object(); }
  void init_game_object() override;

  double getRemainTime() const { return leftPlayTime->get(); }
  void setRemainTime(double seconds) { leftPlayTime->set(seconds); }
  TicketRoomQuestMap& quests() const { return *questCheck->get<TicketRoomQuestMap>(); }
  boost::shared_ptr<TicketRoomQuest> getQuest(int32_t quest_id) const { return quests().getQuest(quest_id); }

  // Shifts the three recharge days so that the current one is `today`: the counts of the
  // two days before today stay (whatever day the record was last rolled on), a day out of
  // reach counts 0. A record already rolled to today is left as it is.
  void rollRechargeDays(time_t today);
  // "leftPlayTime" from the player's item 244 while it lasts (its end less `now`), else
  // the "GoldenTurtleTime" of the player's VIP level (0 without a M_VIPProfitCFG row).
  void refreshLeftPlayTime(const fish_space::item_owner& player, time_t now);
  // The record's new day: the recharge days rolled, the day's tombola 0, every quest open
  // again and "genTime" today. A record already reset today is left as it is.
  void dailyReset(time_t today);

  // Reads the player's document through the game database's worker (at once without one);
  // `done` runs on the game thread with true when a document was found and loaded (the
  // record then holds it, without change marks), false when none was found, the read
  // failed or the document did not load. Nothing runs once the record is gone.
  void load(int32_t player_id, std::function<void(bool loaded)> done);

  // The recharge days and genTime are dates: local midnights.
  BRINE_SAVED_RECORD(PointsRankPlayer_FIELDS)
  BRINE_SAVED_KEY(PointsRankPlayer_KEY)

  bool inRoom = false;  // set through TicketGradeSys::setInRoom
  boost::weak_ptr<i_game_player> host;

 private:
  alive_guard alive_;
};

}  // namespace fish_ticket_grade

namespace fish_space {

#define ticket_day_FIELDS(F) F(Day, genTime)
BRINE_LOG_RECORD(ticket_day, ticket_day_FIELDS)
#define ticket_room_counts_FIELDS(F) F(Int, tombolaOutlay) F(Int, goldingotOutlay) F(Int, goldIncome)
BRINE_LOG_RECORD(ticket_room_counts, ticket_room_counts_FIELDS)

// The day's counters; non-zero ones only, nothing when all are 0.
void write_ticket_room(db_log& db, int tombola_outlay, int goldingot_outlay, int gold_income);
// "$inc" of "task_<id>" by 1.
void write_ticket_room_quest(db_log& db, int task_id);

}  // namespace fish_space
