/*
 * Chooses a player's weight gear from its room, total recharge, tickets, gift items and saved
 * counters. init reads the limits from Fish_BaseInfo and declares the counters on the player
 * document, and must run before the counters can hold anything. getWeightGear tries the gears in a
 * fixed order and raises a counter when it grants one of the two new-player gears, so it is not a
 * plain query: calling it twice can use up two grants. count_room_item feeds the pack counter that
 * the gift gear tests, and on_new_day clears the daily outlay alone.
 */
#include "game_brinemor/player/room_weight_mgr.h"

#include <iterator>

#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/player/player_document.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/tables/fish_baseinfo.h"
#include "sshare/frame/logger.h"

namespace {
// Row order is the index order that field() and the room table use; moving a row makes the
// counters swap meaning.
const fish_space::saved_row kWeightRows[] = {
    {"DailyOutlay", e_field_int32, nullptr},
    {"MediumGiftRechargedCount", e_field_int32, nullptr},
    {"SharkGiftRechargedCount", e_field_int32, nullptr},
    {"MythicalGiftRechargedCount", e_field_int32, nullptr},
    {"SharkPlayFishNewplayerGiftCount", e_field_int32, nullptr},
    {"SharkPlayFishNewplayerCount", e_field_int32, nullptr},
    {"MythicalPointsNewplayerGiftCount", e_field_int32, nullptr},
    {"MythicalPointsNewplayerCount", e_field_int32, nullptr},
    {"MediumExchangeNewplayerGiftTimes", e_field_int32, nullptr},
    {"MediumExchangeNewplayerTimes", e_field_int32, nullptr},
};
// Positions here are the indexes of parameters_. The static_assert in init checks the number of
// keys but not their order, so a swapped pair would exchange two limits unnoticed.
const char* const kParameterKeys[] = {
    "IntermeNewWeight",     "TherionNewWeight",     "GiantSharkNewWeight",
    "IntermeNewGiftWeight", "TherionNewGiftWeight", "GiantSharkNewGiftWeight",
    "IntermeCom",           "TherionCom",           "GiantSharkCom",
};
constexpr int32_t kLeastRecharge = 100;
// A recharge of 100 allows 5000 tickets; 5001 puts the player in the off-list gear.
constexpr int32_t kTicketsPerRecharge = 50;
}  // namespace

// One special room: its counters, the parameters that limit them, its gift items and the
// line it logs with (gift counter, plain counter, "DailyOutlay").
struct RoomWeightMgr::room_line {
  int32_t room_id;
  std::size_t gift_counter;
  std::size_t plain_counter;
  // Index of the counter that count_room_item raises; the new-player gift gear needs it to be
  // exactly 1.
  std::size_t gift_packs;
  parameter gift_limit;
  parameter plain_limit;
  parameter outlay_limit;
  int32_t gift_items[3];
  const char* text;
};

// The table is static, so the returned pointer stays valid; rooms other than 2, 6 and 9 give null.
// A line's text must keep three %d, filled in the order gift counter, plain counter, outlay.
const RoomWeightMgr::room_line* RoomWeightMgr::line_of(int32_t room_id) {
  static const room_line kRooms[] = {
      {2, MediumExchangeNewplayerGiftTimes, MediumExchangeNewplayerTimes, MediumGiftRechargedCount, IntermeNewWeight,
       IntermeNewGiftWeight, IntermeCom, {50, 51, 220},
       "获取玩家权重挡位 中级场新手礼包权重兑换次数:%d 中级场新手权重兑换次数:%d 每日消耗:%d"},
      {6, SharkPlayFishNewplayerGiftCount, SharkPlayFishNewplayerCount, SharkGiftRechargedCount, GiantSharkNewWeight,
       GiantSharkNewGiftWeight, GiantSharkCom, {75, 84, 225},
       "获取玩家权重挡位 巨鲨场玩法鱼新手礼包权重击杀次数:%d 巨鲨场玩法鱼新手权重击杀次数:%d 每日消耗:%d"},
      {9, MythicalPointsNewplayerGiftCount, MythicalPointsNewplayerCount, MythicalGiftRechargedCount, TherionNewWeight,
       TherionNewGiftWeight, TherionCom, {115, 116, 222},
       "获取玩家权重挡位 神话场新手礼包权重积分次数:%d 神话场新手权重积分次数:%d 每日消耗:%d"},
  };
  for (const room_line& line : kRooms) {
    if (line.room_id == room_id) return &line;
  }
  return nullptr;
}

void RoomWeightMgr::init() {
  static_assert(std::size(kParameterKeys) == parameter_count);
  for (std::size_t i = 0; i < parameter_count; ++i) {
    const Fish_BaseInfoData* row = Fish_BaseInfo::instance()->requireData(kParameterKeys[i]);
    // A missing row leaves a limit of 0: a new-player gear with that limit is never granted, as a
    // counter of 0 is not below it, and as an outlay limit any positive outlay passes.
    parameters_[i] = row ? row->mValue : 0;
  }
  declare_on_player(*this, kWeightRows, std::size(kWeightRows));
}

// An index without a declared field reads as 0, so a system without a player does not throw.
int32_t RoomWeightMgr::get(std::size_t index) {
  return index < field_count() ? static_cast<int32_t>(fish_space::field_int(field(index))) : 0;
}

// Adds in 64 bits, so the sum itself cannot overflow int32.
void RoomWeightMgr::raise(std::size_t index) {
  if (index < field_count()) fish_space::set_field_int(field(index), static_cast<int64_t>(get(index)) + 1);
}

void RoomWeightMgr::on_new_day() {
  if (DailyOutlay < field_count()) fish_space::set_field_int(field(DailyOutlay), 0);
}

void RoomWeightMgr::count_room_item(room_item which) {
  // Ordered by the values of room_item, and repeated in get_room_item_count; both lists must
  // change together.
  static constexpr std::size_t kCounters[room_item_kinds] = {MediumGiftRechargedCount, SharkGiftRechargedCount,
                                                             MythicalGiftRechargedCount};
  if (which < room_item_kinds) raise(kCounters[which]);
}

int32_t RoomWeightMgr::get_room_item_count(room_item which) {
  static constexpr std::size_t kCounters[room_item_kinds] = {MediumGiftRechargedCount, SharkGiftRechargedCount,
                                                             MythicalGiftRechargedCount};
  return which < room_item_kinds ? get(kCounters[which]) : 0;
}

// Order matters: the off-list test, the room, then new-player gift, new-player, outlay and plain
// gift gears, with the default last. The first match wins.
int32_t RoomWeightMgr::getWeightGear() {
  fish_space::logic_player* player = sys_logic(*this);
  const fish_space::item_owner* owner = fish_space::item_owner_or_null(player);
  const int32_t room = owner ? owner->get_room_id() : 0;
  const int32_t recharge = owner ? owner->get_total_recharge() : 0;
  const int32_t tickets = player ? fish_space::player_doc::TotalGetTicket(*player).get() : 0;
  CLOG* log = get_logger();
  log->infoFmt("玩家充值总金额:%d 玩家历史话费:%d", recharge, tickets);
  // Multiplied as unsigned because signed overflow would be undefined.
  const int32_t ticket_limit = static_cast<int32_t>(static_cast<uint32_t>(recharge) * kTicketsPerRecharge);
  // Without an owner the recharge is 0, so this return is also what allows owner to be used
  // unchecked below.
  if (recharge < kLeastRecharge || tickets > ticket_limit) {
    log->info("玩家档位: 不上榜档位");
    return kOffListGear;
  }
  const room_line* line = line_of(room);
  if (!line) return kDefaultGear;
  bool has_gift = false;
  // Holding one of the three items is enough.
  for (int32_t item : line->gift_items) has_gift = has_gift || owner->get_item_count(item) != 0;
  const int32_t outlay = get(DailyOutlay);
  log->infoFmt(line->text, get(line->gift_counter), get(line->plain_counter), outlay);
  // With a limit of 3 and a counter at 2, this call grants the gear and raises the counter to 3;
  // the next call falls through. A second counted pack also closes this gear, whatever uses are
  // left.
  if (get(line->gift_counter) < parameters_[line->gift_limit] && has_gift && get(line->gift_packs) == 1) {
    raise(line->gift_counter);
    log->info("最终权重挡位: 新手礼包权重");
    return kNewPlayerGiftGear;
  }
  // Needs no gift item, so it also serves a player whose gift grants are used up.
  if (get(line->plain_counter) < parameters_[line->plain_limit]) {
    raise(line->plain_counter);
    log->info("最终权重挡位: 新手权重");
    return kNewPlayerGear;
  }
  // Strictly above the limit: an outlay equal to it gets the plain gift gear below.
  if (has_gift && outlay > parameters_[line->outlay_limit]) {
    log->info("最终权重挡位: 消耗权重");
    return kOutlayGear;
  }
  if (has_gift) {
    log->info("最终权重挡位: 礼包权重");
    return kGiftGear;
  }
  return kDefaultGear;
}
