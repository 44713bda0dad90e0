#include "game_brinemor/player/player_stat_writers.h"

#include <string>

#include "game_brinemor/player/logic_player.h"
#include "sshare/db/db_log.h"
#include "sshare/db/stat_record.h"

namespace fish_space {

namespace {

using counters = logic_player::play_counters;

// A counter of the play counters under the key a record writes it.
struct counter_key {
  const char* key;
  int64_t counters::*counter;
};

// The channels' field sets, in writing order.
constexpr counter_key kFullSet[] = {
    {"room_01_wingold", &counters::room_01_wingold},   {"room_02_wingold", &counters::room_02_wingold},
    {"room_03_wingold", &counters::room_03_wingold},   {"role_get_dimensity", &counters::role_get_dimensity},
    {"role_get_Telephone", &counters::role_get_Telephone}, {"time_payamount", &counters::time_payamount},
};
constexpr counter_key kShortSet[] = {
    {"win_gold", &counters::room_01_wingold},
    {"payamount", &counters::time_payamount},
};
constexpr counter_key kInnerSet[] = {
    {"income", &counters::income},
    {"outlay", &counters::outlay},
    {"exchange_gold", &counters::exchange_gold},
    {"exchange_dimensity", &counters::exchange_dimensity},
    {"bomb_gold", &counters::bomb_gold},
    {"shark_lottery_gold", &counters::shark_lottery_gold},
    {"torpedo_gold", &counters::torpedo_gold},
    {"crab_gold", &counters::crab_gold},
    {"get_torpedo", &counters::get_torpedo},
};

// The channels that keep a record: code, statistics type, field set.
struct channel_row {
  const char* code;
  uint16_t type;
  bool full;
};
constexpr channel_row kChannels[] = {
    {"000971", 61, true},  {"100003", 62, false}, {"100006", 63, true},  {"100009", 64, false},
    {"100010", 65, false}, {"100011", 66, false}, {"100012", 67, false}, {"100013", 68, false},
    {"100014", 69, false}, {"100015", 70, false}, {"100016", 71, true},  {"100017", 72, true},
    {"100018", 73, true},
};
constexpr uint16_t kTypeInnerPlayer = 74;
constexpr uint16_t kTypeTurretProperty = 48;
constexpr uint16_t kTypeTurretItems = 49;
constexpr uint16_t kTypeNewPlayerTurretLevel = 47;
constexpr uint16_t kTypeTurretLevel = 50;

// The held counts of the day's items record, in writing order.
constexpr int kSnapshotItems[] = {27, 26, 25, 24, 23, 52, 21, 20, 19, 18, 72, 17, 16, 9, 8, 5};

int player_id_of(const logic_player& player) { return log_player_id(player.get_player_id()); }

// The player's record of the day: {"genTime", "playerId", "channel"}.
stat_record player_day_record(const logic_player& player, int64_t day) {
  return stat_record::of_day(day).key("playerId", player_id_of(player)).channel(player.get_channel());
}

// The non-zero counters of the set, as int64, in the set's order.
template <std::size_t N>
stat_record& add_non_zero(stat_record& record, const counter_key (&set)[N], const counters& values) {
  record.without_zeros();
  for (const counter_key& c : set) record.count64(c.key, values.*c.counter);
  return record;
}

}  // namespace

void write_channel_player_stats(db_log& log, const logic_player& player, int64_t day) {
  const std::string channel = log_channel(player.get_channel());
  for (const channel_row& row : kChannels) {
    if (channel != row.code) continue;
    const counters& values = player.get_play_counters();
    stat_record record = player_day_record(player, day);
    if (row.full) {
      add_non_zero(record, kFullSet, values);
    } else {
      add_non_zero(record, kShortSet, values);
    }
    (void)record.push_inc(log, row.type);
    return;
  }
}

void write_inner_player_stats(db_log& log, const logic_player& player, int64_t day) {
  (void)player_day_record(player, day)
      .count64("total_gold", player.get_gold())
      .count("store", player.get_item_value())
      .push_set(log, kTypeInnerPlayer);
  stat_record counts = player_day_record(player, day);
  (void)add_non_zero(counts, kInnerSet, player.get_play_counters()).push_inc(log, kTypeInnerPlayer);
}

void write_daily_gold_item_value(db_log& log, int32_t player_id, int32_t turret_level, int64_t day, int type,
                                 int64_t gold, int item_value) {
  (void)stat_record::of_day(day)
      .key("type", type)
      .key("playerId", player_id)
      .key("turretLevel", turret_level)
      .count64("gold", gold)
      .count("itemValue", item_value)
      .push_set(log, kTypeTurretProperty);
}

void write_daily_items(db_log& log, int32_t turret_level, int64_t day, int type, const logic_player& player,
                       uint16_t lock, uint16_t froze, uint16_t violent, uint16_t call) {
  bson_doc held;
  for (int item : kSnapshotItems) {
    held.add("item" + std::to_string(item), static_cast<int>(player.get_item_count(item)));
  }
  const bson_doc uses = bson_doc()
                            .add("useLockCount", static_cast<int>(lock))
                            .add("useFrozeCount", static_cast<int>(froze))
                            .add("useViolentCount", static_cast<int>(violent))
                            .add("useCallCount", static_cast<int>(call));
  const stat_record key =
      stat_record::of_day(day).key("playerId", player_id_of(player)).key("type", type).key("turretLevel", turret_level);
  log.push_update(kTypeTurretItems, key.query(), bson_doc().add("$set", held).add("$inc", uses));
}

void writeNewPlayerTurretLevel(db_log& log, int32_t turret_level, int channel) {
  (void)stat_record::today()
      .channel(channel)
      .count(std::to_string(turret_level), 1)
      .push_inc(log, kTypeNewPlayerTurretLevel);
}

void writeTurretLevelOutlay(db_log& log, int32_t turret_level, int /*channel*/, int64_t outlay) {
  (void)stat_record::today()
      .count(std::to_string(turret_level), 1)
      .count64("outlay", outlay)
      .push_inc(log, kTypeTurretLevel);
}

}  // namespace fish_space
