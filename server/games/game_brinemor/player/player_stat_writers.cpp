#include "game_brinemor/player/player_stat_writers.h"

#include <string>

#include "game_brinemor/player/logic_player.h"
#include "sshare/db/db_log.h"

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

constexpr int64_t kMsPerSecond = 1000;

bson_date day_stamp(int64_t day) { return bson_date{day * kMsPerSecond}; }

int player_id_of(const logic_player& player) { return static_cast<int>(static_cast<int32_t>(player.get_player_id())); }

// "$inc" of the non-zero counters of the set; empty when all are 0.
template <std::size_t N>
bson_doc non_zero_inc(const counter_key (&set)[N], const counters& values) {
  bson_doc inc;
  for (const counter_key& c : set) {
    const int64_t value = values.*c.counter;
    if (value != 0) inc.add(c.key, static_cast<long long>(value));
  }
  return inc;
}

}  // namespace

void write_channel_player_stats(db_log& log, const logic_player& player, int64_t day) {
  const std::string channel = log_channel(player.get_channel());
  for (const channel_row& row : kChannels) {
    if (channel != row.code) continue;
    const counters& values = player.get_play_counters();
    const bson_doc inc = row.full ? non_zero_inc(kFullSet, values) : non_zero_inc(kShortSet, values);
    if (inc.empty()) return;
    log.push_update(row.type,
                    bson_doc().add("genTime", day_stamp(day)).add("playerId", player_id_of(player)).add("channel", channel),
                    bson_doc().add("$inc", inc));
    return;
  }
}

void write_inner_player_stats(db_log& log, const logic_player& player, int64_t day) {
  const bson_doc query = bson_doc()
                             .add("genTime", day_stamp(day))
                             .add("playerId", player_id_of(player))
                             .add("channel", log_channel(player.get_channel()));
  log.push_update(kTypeInnerPlayer, query,
                  bson_doc().add("$set", bson_doc()
                                             .add("total_gold", static_cast<long long>(player.get_gold()))
                                             .add("store", player.get_item_value())));
  const bson_doc inc = non_zero_inc(kInnerSet, player.get_play_counters());
  if (!inc.empty()) log.push_update(kTypeInnerPlayer, query, bson_doc().add("$inc", inc));
}

void write_daily_gold_item_value(db_log& log, int32_t player_id, int32_t turret_level, int64_t day, int type,
                                 int64_t gold, int item_value) {
  log.push_update(kTypeTurretProperty,
                  bson_doc()
                      .add("genTime", day_stamp(day))
                      .add("type", type)
                      .add("playerId", static_cast<int>(player_id))
                      .add("turretLevel", static_cast<int>(turret_level)),
                  bson_doc().add("$set", bson_doc().add("gold", static_cast<long long>(gold)).add("itemValue", item_value)));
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
  log.push_update(kTypeTurretItems,
                  bson_doc()
                      .add("genTime", day_stamp(day))
                      .add("playerId", player_id_of(player))
                      .add("type", type)
                      .add("turretLevel", static_cast<int>(turret_level)),
                  bson_doc().add("$set", held).add("$inc", uses));
}

void writeNewPlayerTurretLevel(db_log& log, int32_t turret_level, int channel) {
  log.push_update(kTypeNewPlayerTurretLevel, bson_doc().add("genTime", log_day_stamp()).add("channel", log_channel(channel)),
                  bson_doc().add("$inc", bson_doc().add(std::to_string(turret_level), 1)));
}

void writeTurretLevelOutlay(db_log& log, int32_t turret_level, int /*channel*/, int64_t outlay) {
  log.push_update(kTypeTurretLevel, bson_doc().add("genTime", log_day_stamp()),
                  bson_doc().add("$inc", bson_doc()
                                             .add(std::to_string(turret_level), 1)
                                             .add("outlay", static_cast<long long>(outlay))));
}

}  // namespace fish_space
