// The armed-shark room's records: the player's daily record (ArmedSharkPlayer, a document
// of brinemorArmedSharkPlayer), the day rank list's entry (PointsRank) and its settled
// document, the three-card hand and the card and lottery histories the palace shows; and
// its log records with their collections: the bomb counter and detail, the bomb point
// record, the daily lottery counters and the players' energy drops. Game thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sshare/db/bson_doc.h"
#include "sshare/db/db_log.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/db/log_record.h"
#include "sshare/db/saved_record.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/enable_obj_pool.h"

// Its collections in the log database.
extern const std::string tbl_pumpSharkRoomBomb;
extern const std::string tbl_pumpSharkRoomBombDetail;
extern const std::string tbl_pumpSharkRoomBombPoint;
extern const std::string tbl_pumpSharkRoomLottery;
extern const std::string tbl_pumpSharkRoomEnergyDrop;

// Its collections in the game database.
extern const std::string tbl_brinemorArmedSharkPlayer;
extern const std::string tbl_brinemorArmedSharkRoomRank;

namespace fish_armedshark_grade {

// One card of a hand.
struct SharkCard {
  uint8_t value = 0;
  uint8_t colour = 0;
};

// The three-card hand a giant-shark kill deals; a new hand is all zero.
struct SharkCardHand {
  std::array<SharkCard, 3> cards{};
  int32_t packedCards = 0;
  int32_t cardType = 0;
  uint32_t basePoints = 0;
  uint32_t exPoints = 0;
  uint8_t flag = 0;  // carried, neither set nor read by the room
  int32_t exGold = 0;
  uint32_t giftPoints = 0;
  int32_t count = 0;  // the kill's gold multiple
};

// A hand dealt in the room, newest last in the card history.
struct SharkCardHistoryItem {
  std::string nickName;
  int32_t playerId = 0;
  uint16_t fishId = 0;  // Fish_FishCFG ID of the killed fish
  SharkCardHand hand;
};

// A key lottery won in the room, newest last in the lottery history.
struct SharkLotteryHistoryItem {
  std::string nickName;
  int32_t playerId = 0;
  int32_t keyId = 0;
  int32_t gold = 0;
};

// The outcome of one bomb call, every field zero until the call fills it.
struct SharkBombResult {
  int32_t wonGold = 0;
  int32_t bombPoints = 0;      // the gift points included
  int32_t bombGiftPoints = 0;
  std::vector<int32_t> killedFishIds;  // instance ids of the scene's fish the bomb counted
};

// One entry of a day's rank list.
struct PointsRank {
  int64_t genTime = 0;  // local midnight of the list's day
  std::string nickName;
  int32_t playerId = 0;
  uint8_t rank = 0;  // place, from 1
  uint8_t vip = 0;
  int32_t dailyTopCards = 0;
  int32_t dailyTopCardType = 0;
  int32_t dailyTopCardCount = 0;
  int32_t dailyTopBomb = 0;
  int32_t dailyBasePoints = 0;
  int32_t dailyExPoints = 0;
  int32_t dailyTotalPoints = 0;
  bool isRobot = false;
  int16_t headid = 0;
  int16_t frameid = 0;
};

// The settled rank document of an entry (brinemorArmedSharkRoomRank): "genTime" (the day
// as a date), "playerId", "nickName", "rank", "vip", "headid", "frameid",
// "dailyTotalPoints", "dailyBasePoints", "dailyExPoints", "dailyTopBomb", "dailyTopCards",
// numbers as int32.
bson_doc settled_rank_doc(const PointsRank& entry, int64_t day);

#define ArmedSharkPlayer_FIELDS(F)                                                                          \
  F(Time, genTime)                                                                                           \
  F(Int, playerId) F(Int, dailyTopCards) F(Int, dailyTopCardType) F(Int, dailyTopCardCount) F(Int, dailyTopBomb) \
  F(Int, dailyBasePoints) F(Int, dailyExPoints) F(Int, dailyTotalPoints) F(Int, lotteryCardCount)             \
  F(Time, pointModifyTime) F(Bool, isRobot) F(Int8, vip) F(Int16, headid) F(Int16, frameid) F(Text, nickName)
#define ArmedSharkPlayer_KEY(F) F(Int, playerId)

// A player's record of the day in the giant-shark room, one document of
// brinemorArmedSharkPlayer keyed by "playerId". Fields in their declaration order; every
// set marks the field for the next store.
class ArmedSharkPlayer : public game_object, public EnableObjPool<ArmedSharkPlayer> {
 public:
  ArmedSharkPlayer() { init_game_object(); }
  void init_game_object() override;

  // Reads the player's document through the game database's worker (at once without one);
  // `done` runs on the game thread with true when a document was found and loaded (the
  // record then holds it as stored, its genTime included, with no change marks), false
  // when none was found, the read failed or the document did not load (the record is
  // unchanged). Nothing runs once the record is gone.
  void loadByPlayerId(int32_t player_id, std::function<void(bool loaded)> done);
  // Writes the changed fields ("$set", upsert, by "playerId"); nothing while no field is
  // changed or dailyTotalPoints is 0. A failed write is logged and keeps its marks, so the
  // next store writes those fields again. Always true.
  bool store_game_object(bool all = false) override;

  // genTime: local midnight of the record's day; dailyTotalPoints: base + extra + top
  // bomb, the ranking value; pointModifyTime: when the total last rose.
  BRINE_SAVED_RECORD(ArmedSharkPlayer_FIELDS)
  BRINE_SAVED_KEY(ArmedSharkPlayer_KEY)

  // The record as a rank entry (its rank 0).
  PointsRank as_rank_entry() const;

 private:
  alive_guard alive_;
};

}  // namespace fish_armedshark_grade

namespace fish_space {

#define shark_bomb_day_FIELDS(F) F(Day, genTime) F(Int, type) F(Int, bombtype)
BRINE_LOG_RECORD(shark_bomb_day, shark_bomb_day_FIELDS)
#define shark_bomb_counts_FIELDS(F) F(Int, count) F(Int, outlay)
BRINE_LOG_RECORD(shark_bomb_counts, shark_bomb_counts_FIELDS)
#define shark_bomb_detail_FIELDS(F) F(Day, genTime) F(Int, playerId) F(Int, type) F(Int, bombtype)
BRINE_LOG_RECORD(shark_bomb_detail, shark_bomb_detail_FIELDS)
#define shark_bomb_point_record_FIELDS(F) F(Day, genTime) F(Int, playerId) F(Int, point)
BRINE_LOG_RECORD(shark_bomb_point_record, shark_bomb_point_record_FIELDS)
#define shark_day_FIELDS(F) F(Day, genTime)
BRINE_LOG_RECORD(shark_day, shark_day_FIELDS)
#define shark_lottery_counts_FIELDS(F) \
  F(Int, outlay1) F(Int, outlay2) F(Int, outlay3) F(Int, key1Count) F(Int, key2Count) F(Int, key3Count)
BRINE_LOG_RECORD(shark_lottery_counts, shark_lottery_counts_FIELDS)
#define shark_energy_day_FIELDS(F) F(Day, genTime) F(Int, playerId)
BRINE_LOG_RECORD(shark_energy_day, shark_energy_day_FIELDS)
#define shark_energy_counts_FIELDS(F) F(Int, energyDrop) F(Int, killCount) F(Long, goldOutlay)
BRINE_LOG_RECORD(shark_energy_counts, shark_energy_counts_FIELDS)

// A called bomb: the day's counter {count 1, outlay} and the detail record.
void write_shark_room_bomb(db_log& db, int type, int bomb_type, int outlay, int player_id);
void write_shark_room_bomb_point(db_log& db, int player_id, int point);
// The day's lottery counters; non-zero ones only, nothing when all are 0.
void write_shark_room_lottery(db_log& db, int outlay1, int outlay2, int outlay3, int key1, int key2, int key3);
// The player's day counter {energyDrop, killCount, goldOutlay = its "sharkOutlay"}, which
// then goes back to 0 (saved with the player). Nothing without a player.
void write_shark_room_energy_drop(db_log& db, log_player* player, int energy_drop, int kill_count);

}  // namespace fish_space
