// The statistics pump's log records: one line per record, its type code and the
// collection that db_log's code table maps the code to. The writers queue by code;
// the collection names the record where it is read. Game thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>

// R(name, type code, collection)
#define BRINE_PUMP_RECORDS(R)                                   \
  R(torpedo_totals, 24, "pumpTorpedo")                          \
  R(torpedo_daily, 25, "pumpTorpedoDaily")                      \
  R(torpedo_fish_use, 26, "pumpTorpedoFishUse")                 \
  R(torpedo_bag_use, 27, "pumpTorpedoBagUse")                   \
  R(dragon_palace, 35, "pumpDragonPalace")                      \
  R(dragon_palace_player, 36, "pumpDragonPalacePlayer")         \
  R(dragon_palace_distribute, 37, "pumpDragonPalaceDistribute") \
  R(treasure_hunt_player, 43, "pumpTreasureHuntPlayer")         \
  R(treasure_hunt_detail, 44, "pumpTreasureHuntPlayerDetail")   \
  R(treasure_hunt_room, 45, "pumpTreasureHuntRoom")             \
  R(new_guide_lose_point, 46, "pumpNewGuildLosePoint")          \
  R(kill_crab_room_consume, 51, "pumpKillCrabRoomConsume")      \
  R(kill_crab_lottery_player, 53, "pumpKillCrabLotteryPlayer")  \
  R(kill_crab_lottery, 54, "pumpKillCrabLottery")               \
  R(kill_crab_player_task, 55, "pumpKillCrabPlayerTask")        \
  R(activity_lottery, 56, "pumpActivityLottery")                \
  R(activity_exchange, 57, "pumpActivityExchange")              \
  R(room_player, 58, "pumpRoomPlayer")                          \
  R(first_enter_room, 76, "pumpFirstEnterRoom")                 \
  R(legendary_fish_room, 77, "pumpLegendaryFishRoom")

namespace fish_pump {

#define BRINE_PUMP_RECORD_CODE(name, code, collection) name = code,
enum record : uint16_t { BRINE_PUMP_RECORDS(BRINE_PUMP_RECORD_CODE) };
#undef BRINE_PUMP_RECORD_CODE

struct record_line {
  record type;
  const char* collection;
};
// Every record of the pump, in list order.
std::span<const record_line> records();
// The records' collections, in list order: the pump's collections in its declaration.
std::span<const std::string* const> collections();

}  // namespace fish_pump
