/*
 * Turns one event of a known kind into increments of daily or all-time statistics, plus one
 * inserted detail document for a treasure hunt draw. Each writer gets the log database, checks the
 * pointer arguments it needs, reads its ints in payload order and builds records from keys, which
 * say whose total it is, and counts, which are added to it. The classes at the end only forward to
 * these functions. Nothing is kept between calls, but the crab room report empties the map it was
 * given.
 */
#include "game_brinemor/systems/fish_pump/stat_writers.h"

#include <string>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/play/player_identity.h"
#include "game_brinemor/play/statistics_args.h"
#include "game_brinemor/systems/fish_pump/fish_pump_records.h"
#include "sshare/db/db_log.h"
#include "sshare/db/stat_record.h"
#include "sshare/frame/event_manager.h"

namespace fish_pump_writers {

using fish_pump::record;
using fish_space::stat_record;

// Used where the payload has no player id and the player comes as a pointer; the other writers
// take the id they log straight from the payload.
int player_id_of(const play::player_identity& player) { return fish_space::log_player_id(player.get_player_id()); }

// The draw's items with a repeated id summed into its first place: one "$inc" or
// document must not name a key twice.
play::stat_items merged(const play::stat_items& items) {
  play::stat_items out;
  for (const play::stat_item& item : items) {
    bool found = false;
    // Compares the item with those kept so far. Items (5, 2), (7, 1), (5, 3) become (5, 5), (7,
    // 1), so the order of first appearance stays.
    for (play::stat_item& kept : out) {
      if (kept.item_id != item.item_id) continue;
      kept.count += item.count;
      found = true;
      break;
    }
    if (!found) out.push_back(item);
  }
  return out;
}

// Both ends belong to the range: 23 and 27 pass, 22 and 28 do not.
bool is_palace_scale(int32_t item_id) { return item_id >= 23 && item_id <= 27; }

constexpr int kTorpedoAtTable = 1;
constexpr int kFirstVisit = 1;
constexpr int kHuntEntryCost = 16;
// These values arrive in the payload and are compared as they are, so they must stay equal to what
// the fire sites write.
enum palace_sub_kind : int { palace_entry = 0, palace_room_exchange = 5, palace_player_exchange = 6, palace_payout = 15 };
enum crab_sub_kind : int { crab_room_report = 8, crab_lottery = 11, crab_attack = 13 };


int write_torpedo(CMemoryBuffer* payload, void*, void*) {
  fish_space::db_log* db = log_db();
  if (!db) return 0;
  // The ints have no names in the buffer; only the order of these reads tells them apart. Reading
  // them into locals first keeps that order whatever order the records below use them in.
  const int use_type = payload->readInt();
  const int player_id = payload->readInt();
  const int torpedo_id = payload->readInt();
  const int gold = payload->readInt();
  const int tickets = payload->readInt();
  (void)stat_record::all_time()
      .key("torpedoId", torpedo_id)
      .key("useType", use_type)
      .count64("useCount", 1)
      .count64("outlayGold", gold)
      .count("outlayTicket", tickets)
      .push_inc(*db, record::torpedo_totals);
  // Splits the day's use and gold counters between table and bag, while tickets share one counter.
  // Use type 1 with 500 gold adds 1 to "useCount" and 500 to "outlayGold"; another type adds the
  // same to "bagUseCount" and "bagOutlayGold". The same flag picks the per-player collection
  // further down.
  const bool at_table = use_type == kTorpedoAtTable;
  (void)stat_record::today()
      .key("torpedoId", torpedo_id)
      .count64(at_table ? "useCount" : "bagUseCount", 1)
      .count64(at_table ? "outlayGold" : "bagOutlayGold", gold)
      .count("outlayTicket", tickets)
      .push_inc(*db, record::torpedo_daily);
  (void)stat_record::today()
      .key("playerId", player_id)
      .key("torpedoId", torpedo_id)
      .count64("useCount", 1)
      .push_inc(*db, at_table ? record::torpedo_fish_use : record::torpedo_bag_use);
  return 1;
}

int write_dragon_palace(CMemoryBuffer* payload, void*, void* argB) {
  fish_space::db_log* db = log_db();
  if (!db) return 0;
  const int sub_kind = payload->readInt();
  // Read before the switch because each sub-kind handled below has the room id next; the cases go
  // on from the int after it.
  const int room_id = payload->readInt();
  // May be null here: only the two exchange cases use the items, and each tests the pointer
  // itself, so entries and payouts work without it.
  const auto* items = static_cast<const play::stat_counts*>(argB);
  switch (sub_kind) {
    // The level is a key, not a count, so entries by one player at different levels are counted
    // apart.
    case palace_entry: {
      const int player_id = payload->readInt();
      const int level = payload->readInt();
      return stat_record::today()
          .key("playerId", player_id)
          .key("TurretLevel", level)
          .key("roomId", room_id)
          .count("enterCount", 1)
          .push_inc(*db, record::dragon_palace_distribute);
    }
    case palace_room_exchange: {
      if (!items) return 0;
      stat_record r = stat_record::today().key("roomId", room_id);
      r.count("exchangeCount", payload->readInt());
      for (const auto& [item_id, count] : *items) {
        // Item 1 is passed on even with a count of 0, a scale item only when its count is not 0,
        // and other ids are skipped. Items {1: 0, 23: 0, 24: 3, 30: 5} give counters for 1 and 24
        // only.
        if (item_id == 1 || (is_palace_scale(item_id) && count != 0)) r.count("exchangeItem_", item_id, count);
      }
      return r.push_inc(*db, record::dragon_palace);
    }
    case palace_player_exchange: {
      if (!items) return 0;
      stat_record r = stat_record::today().key("playerId", payload->readInt()).key("roomId", room_id);
      for (const auto& [item_id, count] : *items) {
        // Item 1 is left out here, unlike in the room's exchange, so the player's record gets only
        // items 23 to 27.
        if (is_palace_scale(item_id) && count != 0) r.count("exchangeItem_", item_id, count);
      }
      return r.push_inc(*db, record::dragon_palace_player);
    }
    // Goes to the same collection, with the same room key, as the room exchange, so both build up
    // one record per room and day. Fish 12 with dimensity 30 adds 1 to the counter of fish 12 and
    // 30 to "dimensityOutlay".
    case palace_payout: {
      const int fish_id = payload->readInt();
      const int dimensity = payload->readInt();
      return stat_record::today()
          .key("roomId", room_id)
          .count("killFish_", fish_id, 1)
          .count64("dimensityOutlay", dimensity)
          .push_inc(*db, record::dragon_palace);
    }
    default: return 0;
  }
}

int write_legendary_palace(CMemoryBuffer*, void*, void* argB) {
  fish_space::db_log* db = log_db();
  const auto* c = static_cast<const play::legendary_room_counters*>(argB);
  if (!db || !c) return 0;
  // No key is added, so the counters of a day's events go into one total that is not split by room
  // or player.
  stat_record r = stat_record::today().without_zeros();
  r.count64("coinOutlay", c->coinOutlay).count64("coinIncome", c->coinIncome).count64("fishCoinOutlay", c->fishCoinOutlay);
  r.count("callBossDiamondIncome", c->callBossDiamondIncome)
      .count("callBossGoldOutlay", c->callBossGoldOutlay)
      .count("bounsOutlay", c->bounsOutlay)
      .count("hatchCount", c->hatchCount)
      .count("hatchAtOnceCount", c->hatchAtOnceCount);
  // The array counts from 0 and the counter names from 1: element 0 is written under number 1 and
  // element 3 under number 4.
  for (int i = 0; i < 4; ++i) r.count("hatchRewardCount", i + 1, c->hatchRewardCount[i]);
  r.count("hatchOutlayValue", c->hatchOutlayValue)
      .count("HoopTorpedoChipFromGift", c->HoopTorpedoChipFromGift)
      .count("composeHoopTorpedoCount", c->composeHoopTorpedoCount)
      .count("diamondCost", c->diamondCost)
      .count("refreshItemCost", c->refreshItemCost);
  return r.push_inc(*db, record::legendary_fish_room);
}

int write_treasure_hunt(CMemoryBuffer* payload, void*, void* argB) {
  fish_space::db_log* db = log_db();
  if (!db) return 0;
  const int sub_kind = payload->readInt();
  const int player_id = payload->readInt();
  const int room_id = payload->readInt();
  // Each call builds a fresh record with the same keys, so the cost branch and the draw branch
  // can't differ in whose total they add to.
  const auto player_query = [&] { return stat_record::today().key("playerId", player_id).key("roomId", room_id); };
  const auto room_query = [&] { return stat_record::today().key("roomId", room_id); };
  // Handled and left before argB is looked at, because an entry cost brings no items. Any other
  // sub-kind falls through to the draw.
  if (sub_kind == kHuntEntryCost) {
    const int cost_item = payload->readInt();
    const int cost_count = payload->readInt();
    (void)player_query().count("cost_", cost_item, cost_count).push_inc(*db, record::treasure_hunt_player);
    (void)room_query().count("cost_", cost_item, cost_count).push_inc(*db, record::treasure_hunt_room);
    return 1;
  }
  const auto* drawn = static_cast<const play::stat_items*>(argB);
  if (!drawn) return 0;
  // Merged once, since the player total, the detail and the room total all use these items as
  // counter names.
  const play::stat_items items = merged(*drawn);
  // Takes the record by value and hands it back filled, so player and room get the same counters.
  // "joinCount" rises by 1 for each draw event, however many items it brought.
  const auto with_counters = [&](stat_record r) {
    r.count("joinCount", 1);
    for (const play::stat_item& item : items) r.count64("item_", item.item_id, item.count);
    return r;
  };
  (void)with_counters(player_query()).push_inc(*db, record::treasure_hunt_player);
  // Inserted, not incremented: each draw keeps its own document here, while the player and room
  // records add the draws up.
  stat_record detail = stat_record::detail().key("playerId", player_id).key("roomId", room_id);
  for (const play::stat_item& item : items) detail.count("item_", item.item_id, item.count);
  detail.push_insert(*db, record::treasure_hunt_detail);
  (void)with_counters(room_query()).push_inc(*db, record::treasure_hunt_room);
  return 1;
}

int write_kill_crab(CMemoryBuffer* payload, void*, void* argB) {
  fish_space::db_log* db = log_db();
  if (!db) return 0;
  // Reading the sub-kind here leaves the buffer at the first int that belongs to the chosen case.
  switch (payload->readInt()) {
    case crab_lottery: {
      const int player_id = payload->readInt();
      const int lottery_id = payload->readInt();
      // Built once because both records below count under this name. The reward id lies between
      // the lottery id and the outlay, so this read can't move.
      const std::string reward = fish_space::stat_key("reward_", payload->readInt());
      const int outlay = payload->readInt();
      (void)stat_record::today()
          .key("playerId", player_id)
          .key("lotteryId", lottery_id)
          .count(reward, 1)
          .push_inc(*db, record::kill_crab_lottery_player);
      (void)stat_record::today()
          .key("lotteryId", lottery_id)
          .count(reward, 1)
          .count("outlay", outlay)
          .count("lotteryCount", 1)
          .push_inc(*db, record::kill_crab_lottery);
      return 1;
    }
    case crab_attack: {
      const auto* kills = static_cast<const play::stat_counts*>(argB);
      // Without the kills the whole event is dropped, its outlay included.
      if (!kills) return 0;
      const int outlay = payload->readInt();
      stat_record r = stat_record::today();
      for (const auto& [kill_id, count] : *kills) r.count("killId_", kill_id, count);
      return r.count("outlay", outlay).push_inc(*db, record::kill_crab_player_task);
    }
    case crab_room_report: {
      auto* rooms = static_cast<play::crab_room_stats*>(argB);
      if (!rooms) return 0;
      // Collects the push results with a bitwise or, so each room is still pushed after an earlier
      // one succeeded. The answer is 0 for an empty map.
      int queued = 0;
      // The room id comes from the entry's own field; the map key is not used.
      for (const auto& [key, room] : *rooms) {
        queued |= stat_record::today()
                      .key("roomId", room.roomId)
                      .count("income", room.income)
                      .count("killcount", room.killCount)
                      .count("dropCount", room.dropCount)
                      .push_inc(*db, record::kill_crab_room_consume);
      }
      // The figures are added to the day's totals, so entries left in the map would be counted
      // again by the next report. This is why the argument is not const.
      rooms->clear();
      return queued;
    }
    default: return 0;
  }
}

int write_activity_lottery(CMemoryBuffer* payload, void* argA, void* argB) {
  fish_space::db_log* db = log_db();
  const auto* held = static_cast<const fish_space::logic_player*>(argA);
  const auto* items = static_cast<const play::stat_counts*>(argB);
  // All three are tested before the player is dereferenced and before the payload is read; without
  // any one of them the draw is not logged.
  if (!db || !held || !items) return 0;
  const play::player_identity& player = play::identity_of(*held);
  const int activity_id = payload->readInt();
  const int part_a = payload->readInt();
  const int part_b = payload->readInt();
  stat_record r = stat_record::today()
                      .key("activityId", activity_id)
                      .key("playerId", player_id_of(player))
                      .key("nickName", player.get_nickname());
  for (const auto& [item_id, count] : *items) r.count("item_", item_id, count);
  // The two parts together name the counter: parts 2 and 3 add 1 to "2_3".
  return r.count(std::to_string(part_a) + "_" + std::to_string(part_b), 1).push_inc(*db, record::activity_lottery);
}

int write_activity_exchange(CMemoryBuffer* payload, void*, void*) {
  fish_space::db_log* db = log_db();
  if (!db) return 0;
  const int activity_id = payload->readInt();
  const int player_id = payload->readInt();
  const int exchange_id = payload->readInt();
  const int outlay = payload->readInt();
  // The exchange id itself is the counter's name: exchange 7 with an outlay of 100 adds 1 to "7"
  // and 100 to "outlay".
  return stat_record::today()
      .key("activityId", activity_id)
      .key("playerId", player_id)
      .count(std::to_string(exchange_id), 1)
      .count("outlay", outlay)
      .push_inc(*db, record::activity_exchange);
}

int write_room_player(CMemoryBuffer* payload, void* argA, void*) {
  fish_space::db_log* db = log_db();
  const auto* held = static_cast<const fish_space::logic_player*>(argA);
  // The payload holds only the room and the login day, so without the player there is no id or
  // channel to file the seat under.
  if (!db || !held) return 0;
  const play::player_identity& player = play::identity_of(*held);
  const int room_id = payload->readInt();
  const int login_day = payload->readInt();
  return stat_record::today()
      .key("playerId", player_id_of(player))
      .channel(player.get_channel())
      .key("loginDay", login_day)
      .count("room_", room_id, 1)
      .push_inc(*db, record::room_player);
}

int write_first_enter_room(CMemoryBuffer* payload, void*, void*) {
  fish_space::db_log* db = log_db();
  if (!db) return 0;
  const int room_id = payload->readInt();
  const int reason = payload->readInt();
  // One event raises one of the two counters: reason 1 in room 3 adds to the first-visit counter
  // of room 3, another reason to the second one. The names are stored field names, so changing
  // their text would start new counters.
  return stat_record::today()
      .count(reason == kFirstVisit ? "roomFirstEnterCount_" : "roomFirstBorke_", room_id, 1)
      .push_inc(*db, record::first_enter_room);
}

}  // namespace fish_pump_writers

// This and the forwards below drop the event and the third argument, which no writer in this file
// needs. A writer that needs either must have its function's parameters extended too.
int StatTorpedo::write(CMemoryBuffer* payload, CEvent*, void* argA, void* argB, void*) {
  return fish_pump_writers::write_torpedo(payload, argA, argB);
}
int StatDragonPalace::write(CMemoryBuffer* payload, CEvent*, void* argA, void* argB, void*) {
  return fish_pump_writers::write_dragon_palace(payload, argA, argB);
}
int StatLegendaryPalace::write(CMemoryBuffer* payload, CEvent*, void* argA, void* argB, void*) {
  return fish_pump_writers::write_legendary_palace(payload, argA, argB);
}
int StatTreasureHunt::write(CMemoryBuffer* payload, CEvent*, void* argA, void* argB, void*) {
  return fish_pump_writers::write_treasure_hunt(payload, argA, argB);
}
int StatKillCrab::write(CMemoryBuffer* payload, CEvent*, void* argA, void* argB, void*) {
  return fish_pump_writers::write_kill_crab(payload, argA, argB);
}
int StatActivityLottery::write(CMemoryBuffer* payload, CEvent*, void* argA, void* argB, void*) {
  return fish_pump_writers::write_activity_lottery(payload, argA, argB);
}
int StatActivityExchange::write(CMemoryBuffer* payload, CEvent*, void* argA, void* argB, void*) {
  return fish_pump_writers::write_activity_exchange(payload, argA, argB);
}
int StatRoomPlayer::write(CMemoryBuffer* payload, CEvent*, void* argA, void* argB, void*) {
  return fish_pump_writers::write_room_player(payload, argA, argB);
}
int StatFirstEnterRoom::write(CMemoryBuffer* payload, CEvent*, void* argA, void* argB, void*) {
  return fish_pump_writers::write_first_enter_room(payload, argA, argB);
}
