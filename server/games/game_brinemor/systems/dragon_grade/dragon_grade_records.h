// The dragon palace's records: the player's record of the week (DragonPlayer, a document
// of brinemorDragonPalacePlayer) with its exchange counters and daily reward checks, the
// week rank list's entry (PointsRank) and its settled document; and its log records with
// their collections: the daily dimensity exchange counter per player and the execute
// counter and detail record. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game_brinemor/base/saved_rows.h"
#include "game_brinemor/player/check_map.h"
#include "sshare/db/bson_doc.h"
#include "sshare/db/db_log.h"
#include "sshare/db/field.h"
#include "sshare/db/game_object.h"
#include "sshare/db/game_object_map.h"
#include "sshare/db/log_record.h"
#include "sshare/db/saved_record.h"
#include "sshare/frame/alive_guard.h"
#include "sshare/frame/enable_obj_pool.h"

namespace fish_space {
class item_owner;
}

// Its collections in the log database.
extern const std::string tbl_pumpDimensitySlayer;
extern const std::string tbl_pumpExcute;
extern const std::string tbl_pumpExcuteDetail;

// Its collections in the game database.
extern const std::string tbl_brinemorDragonPalacePlayer;
extern const std::string tbl_brinemorDragonRoomRank;

namespace fish_dragon_grade {

// One exchange row's count of the day.
class DragonScaleExchangeItem : public fish_space::row_object, public EnableObjPool<DragonScaleExchangeItem> {
 public:
  enum : std::size_t { exchangeId, count };
  DragonScaleExchangeItem();
};

// The day's per-exchange counters, stored as "exchangeInfoList" of {exchangeId, count}.
class DragonScaleExchangeArray : public game_object_array, public EnableObjPool<DragonScaleExchangeArray> {
 public:
  std::string get_array_name() override { return "exchangeInfoList"; }
  std::string get_id_name() override { return "exchangeId"; }
  boost::shared_ptr<game_object> create_game_object(int32_t id) override;
  bool always_full() override { return true; }
  // The element of the exchange id; empty when none.
  boost::shared_ptr<DragonScaleExchangeItem> findItem(int32_t exchange_id) const;
};

// One entry of a week rank list.
struct PointsRank {
  int64_t genTime = 0;  // the list's week index (the rank list's key)
  bool isRobot = false;
  int rank = 0;  // place, from 1
  uint8_t vipLevel = 0;
  int16_t weekCount = 0;
  int32_t playerId = 0;
  int32_t dimensity = 0;
  int32_t points = 0;  // the week points (weekDimensityHistory, settled as gainDimensity)
  std::string nickName;
  int16_t headid = 0;
  int16_t frameid = 0;
};

// The settled rank document of an entry (brinemorDragonRoomRank), keys in this order:
// "balanceTime" (the date of `balance_day`), "weekCount", "playerId", "nickName", "rank",
// "gainDimensity", "vipLevel", "headid", "frameid", numbers as int32.
bson_doc settled_rank_doc(const PointsRank& entry, int64_t balance_day);
// A settled or ranked document read back as an entry: every key present is taken ("isRobot"
// false when absent); points from "gainDimensity" (settled) or "weekDimensityHistory".
PointsRank rank_entry_of(const bson_doc& doc);

#define DragonPlayer_FIELDS(F)                                                                            \
  F(Time, genTime)                                                                                        \
  F(Time, modifyTime) F(Int, playerId) F(Int, dimensity) F(Int, todayDimensity) F(Int, weekDimensityHistory) \
  F(Int16, weekCount) F(Int16, headid) F(Int16, frameid) F(Int, todayExchangeCount)                       \
  F(Int, m_todayExchangeCountEx) F(Int, todayExchangeCountLv) F(Int8, vipLevel) F(Bool, isRobot)          \
  F(Text, nickName) F(ArrayOf<DragonScaleExchangeArray>, exchangeInfoList)                                \
  F(MapOf<fish_space::check_map>, dragonSlayer_checks)
// One document per player, its week overwritten: the read asks for the current week's.
#define DragonPlayer_KEY(F) F(Int, playerId)
#define DragonPlayer_PERIOD(F) F(Int16, weekCount)

// A player's dragon-palace record of the week, one document of brinemorDragonPalacePlayer
// keyed by "playerId". Fields in their declaration order; every set marks the field for
// the next store. The daily reward checks are written at once to the player's document.
class DragonPlayer : public game_object, public EnableObjPool<DragonPlayer> {
 public:
  DragonPlayer() { init_game_object(); }
  void init_game_object() override;

  // Reads the player's document of `week` through the game database's worker (at once
  // without one); `done` runs on the game thread with true when a document was found and
  // loaded (the record then holds it with no change marks, its check map bound), false when
  // none was found, the read failed (`ok` false) or the document did not load (the record
  // unchanged). Nothing runs once the record is gone.
  void load(int32_t player_id, int64_t week, std::function<void(bool ok, bool loaded)> done);
  // Writes every field ("$set", upsert, by "playerId") when a field changed; nothing
  // otherwise. A failed write is logged with "DragonPlayer::store_game_object : %s" and
  // keeps its marks, so the next store writes again. Always true.
  bool store_game_object(bool all = true) override;
  // The daily reset: genTime today's midnight, the day's counters 0, the exchange list and
  // the checks emptied (each marked only when it held something). Not stored here.
  void resetDaily();
  // One more exchange beyond the day's own (not stored).
  void addExchangeCountEx();
  // The record half of a gain (or, amount negative, of spending): when amount or
  // *weekPoints is positive the week points are boosted (the player's skill 5 and, unless
  // `boosted` or without a source, the first held of items 229, 87 and 90: its "Parameter"
  // percent; a held item without its row adds no points) and added, the week current;
  // dimensity += amount (today's gain too when positive); modifyTime now. Not stored here.
  // weekPoints may be null (no points). Returns the week points.
  int addDimensity(const fish_space::item_owner* player, int amount, int* weekPoints, bool boosted, int source);
  // Binds the check map to the player's document (its writes go there at once).
  void bind_checks(int32_t player_id);

  // The record as a rank entry of `week` (its rank 0).
  PointsRank as_rank_entry(int64_t week) const;

  DragonScaleExchangeArray& exchanges() const { return *exchangeInfoList->get<DragonScaleExchangeArray>(); }
  fish_space::check_map& checks() const { return *dragonSlayer_checks->get<fish_space::check_map>(); }

  // genTime: local midnight of the record's day; modifyTime: the last change of dimensity
  // or points; weekDimensityHistory: the week's rank points.
  BRINE_SAVED_RECORD(DragonPlayer_FIELDS)
  BRINE_SAVED_KEY_READ(DragonPlayer_KEY, DragonPlayer_PERIOD)

 private:
  alive_guard alive_;
};

}  // namespace fish_dragon_grade

namespace fish_space {

// An execute of the dragon palace.
struct ExecuteStat {
  int32_t fishId = 0, roomId = 0, playerId = 0;
  std::string nickName;
  int32_t bulletRate = 0, gold = 0, income = 0;
};

#define dragon_player_day_FIELDS(F) F(Day, genTime) F(Int, playerId)
BRINE_LOG_RECORD(dragon_player_day, dragon_player_day_FIELDS)
#define execute_fish_day_FIELDS(F) F(Day, genTime) F(Int, roomId) F(Int, fishid)
BRINE_LOG_RECORD(execute_fish_day, execute_fish_day_FIELDS)
#define execute_counts_FIELDS(F) F(Int, outlay) F(Int, income)
BRINE_LOG_RECORD(execute_counts, execute_counts_FIELDS)
#define execute_detail_FIELDS(F) \
  F(Day, genTime) F(Int, playerId) F(Text, nickName) F(Int, fishId) F(Int, roomId) F(Int, gold) F(Int, bulletrate)
BRINE_LOG_RECORD(execute_detail, execute_detail_FIELDS)

// The daily exchange: "$inc" of "index_<i>" by how often i is in the list (nothing for
// an empty list).
void write_dimensity_slayer(db_log& db, int player_id, const std::vector<int>& indexes);
// The fish's counter {outlay: gold, income} when the income is not 0, then the detail.
void write_execute(db_log& db, ExecuteStat stat);

}  // namespace fish_space
