/*
 * Turns player and room figures into daily records of the log database. Most writers build a
 * stat_record from the day and its identifying keys, add their counts, and push it as an increment
 * where figures add up over the day or as a set where the latest snapshot counts. The channel and
 * inner writers only read the play counters of PlayerStatMgr and leave zeroing them to the caller,
 * while writeTurretItems zeroes the player's item-use counts itself. Tables map channels and field
 * names to the counters, so one loop serves every channel.
 */
#include "game_brinemor/player/player_stat_writers.h"

#include <algorithm>
#include <limits>
#include <string>

#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_stat_mgr.h"
#include "sshare/db/db_log.h"
#include "sshare/db/stat_record.h"

namespace fish_space {

namespace {

using counters = PlayerStatMgr::play_counters;

// A counter of the play counters under the key a record writes it.
struct counter_key {
  const char* key;
  // A pointer to member, so that one loop can read whichever counter an entry names; the key may
  // differ from the member's name, as the short set shows.
  int64_t counters::*counter;
};

// The channels' field sets, in writing order.
constexpr counter_key kFullSet[] = {
    {"room_01_wingold", &counters::room_01_wingold},   {"room_02_wingold", &counters::room_02_wingold},
    {"room_03_wingold", &counters::room_03_wingold},   {"role_get_dimensity", &counters::role_get_dimensity},
    {"role_get_Telephone", &counters::role_get_Telephone}, {"time_payamount", &counters::time_payamount},
};
// The same counters as in the full set under other field names: "win_gold" is room_01_wingold
// here.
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

// The channels that keep a record: code, statistics type, field set; in the flush's order.
struct channel_row {
  // Kept as text because the leading zeros belong to the code: "000971" read as a number would no
  // longer match.
  const char* code;
  uint16_t type;
  // Chooses kFullSet when true and kShortSet when false.
  bool full;
};
// A new channel needs a row here and, for its own named writer, a BRINE_CHANNEL_WRITER line. The
// first row is also what channel_of gives for a code it does not find.
constexpr channel_row kChannels[] = {
    {"000971", 61, true},  {"100006", 63, true},  {"100003", 62, false}, {"100009", 64, false},
    {"100010", 65, false}, {"100011", 66, false}, {"100012", 67, false}, {"100013", 68, false},
    {"100014", 69, false}, {"100015", 70, false}, {"100016", 71, true},  {"100017", 72, true},
    {"100018", 73, true},
};

// The records' type codes (db_log's code table) and the named collection.
constexpr uint16_t kTypeInnerPlayer = 74;
constexpr uint16_t kTypePlayAd = 75;
constexpr uint16_t kTypeRoomExchange = 59;
constexpr uint16_t kTypeDragonPalace = 35;
constexpr uint16_t kTypeTurretProperty = 48;
constexpr uint16_t kTypeTurretItems = 49;
constexpr uint16_t kTypeNewPlayerTurretLevel = 47;
constexpr uint16_t kTypeTurretLevel = 50;
constexpr uint16_t kTypeLegendaryFishRoomDetail = 78;
// This record is pushed by collection name, where the others here use a type code.
const std::string kQualifyingCollection = "pumpQualifyingSys";

// Dragon-palace kinds whose gold is written under "excute".
constexpr int kExecuteKinds[] = {88, 89};

// The held counts of the day's items record, in writing order.
constexpr int kSnapshotItems[] = {5, 8, 9, 16, 17, 72, 18, 19, 20, 21, 52, 23, 24, 25, 26, 27};

int player_id_of(const logic_player& player) { return log_player_id(player.get_player_id()); }

// A counter the records write as int32: the player keeps it wider, a value outside the
// range is written as the nearest bound rather than wrapped.
int32_t as_int32(int64_t value) {
  // For example 3,000,000,000 is written as 2,147,483,647, where a plain cast would give
  // -1,294,967,296.
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The player's record of the day: {"genTime", "playerId", "channel"}.
stat_record player_day_record(const logic_player& player, int64_t day) {
  // The day comes from the caller and need not be today: the inner record is filed under the day
  // its period began.
  return stat_record::of_day(day).key("playerId", player_id_of(player)).channel(player.get_channel());
}

// The non-zero counters of the set, as int32, in the set's order.
template <std::size_t N>
stat_record& add_non_zero(stat_record& record, const counter_key (&set)[N], const counters& values) {
  record.without_zeros();
  // The pointer to member picks the counter out of values: the entry "payamount" reads
  // values.time_payamount. The narrowing happens here, once for every set.
  for (const counter_key& c : set) record.count(c.key, as_int32(values.*c.counter));
  return record;
}

// One channel's writer: nothing for a player of another channel or without a counter.
void write_channel(db_log& log, const logic_player& player, int64_t day, const channel_row& row) {
  // Writing nothing for a foreign channel is what lets writeChannelPlayers try every row in turn.
  // A player without a statistics system is skipped as well, which keeps the access below from a
  // null pointer.
  if (log_channel(player.get_channel()) != row.code || !player.get_stats()) return;
  const counters& values = player.get_stats()->playCounters();
  // The period's counters are added to the day's record, so several flushes in one day sum up,
  // provided the caller zeroes the counters after each of them.
  stat_record record = player_day_record(player, day);
  if (row.full) {
    add_non_zero(record, kFullSet, values);
  } else {
    add_non_zero(record, kShortSet, values);
  }
  (void)record.push_inc(log, row.type);
}

const channel_row& channel_of(const char* code) {
  for (const channel_row& row : kChannels) {
    if (std::string(row.code) == code) return row;
  }
  // An unknown code falls back to the first row, so a writer declared without its row in kChannels
  // would write for channel 000971.
  return kChannels[0];
}

}  // namespace

// The code is only pasted into the function name and turned into a string, never used as a number.
// That keeps the leading zeros, and 000971 would not even be a valid literal, since a leading 0
// means octal and 9 is no octal digit. Each writer looks its row up once, at its first call.
#define BRINE_CHANNEL_WRITER(code)                                                      \
  void writeChannelPlayer##code(db_log& log, const logic_player& player, int64_t day) { \
    static const channel_row& row = channel_of(#code);                                  \
    write_channel(log, player, day, row);                                               \
  }
BRINE_CHANNEL_WRITER(000971)
BRINE_CHANNEL_WRITER(100003)
BRINE_CHANNEL_WRITER(100006)
BRINE_CHANNEL_WRITER(100009)
BRINE_CHANNEL_WRITER(100010)
BRINE_CHANNEL_WRITER(100011)
BRINE_CHANNEL_WRITER(100012)
BRINE_CHANNEL_WRITER(100013)
BRINE_CHANNEL_WRITER(100014)
BRINE_CHANNEL_WRITER(100015)
BRINE_CHANNEL_WRITER(100016)
BRINE_CHANNEL_WRITER(100017)
BRINE_CHANNEL_WRITER(100018)
#undef BRINE_CHANNEL_WRITER

void writeChannelPlayers(db_log& log, const logic_player& player, int64_t day) {
  // At most one row is the player's channel; the others write nothing.
  for (const channel_row& row : kChannels) write_channel(log, player, day, row);
}

// Two pushes go to the same record. Gold and holdings value are a snapshot and replace the earlier
// ones, while the counters add up: gold of 5000 and then 7000 leaves 7000, but incomes of 100 and
// 50 make 150.
void writeInnerPlayer(db_log& log, const logic_player& player, int64_t day) {
  const PlayerStatMgr* stats = player.get_stats();
  if (!stats) return;
  (void)player_day_record(player, day)
      .count64("total_gold", player.get_gold())
      .count("store", stats->itemValue())
      .push_set(log, kTypeInnerPlayer);
  stat_record counts = player_day_record(player, day);
  (void)add_non_zero(counts, kInnerSet, stats->playCounters()).push_inc(log, kTypeInnerPlayer);
}

void writePlayAd(db_log& log, const logic_player& player) {
  (void)stat_record::today().key("playerId", player_id_of(player)).count("playCount", 1).push_inc(log, kTypePlayAd);
}

void writeRoomExchange(db_log& log, const play::player_identity& player, int32_t room_id, bool first_exchange,
                       bool first_exexchange) {
  // Only a player registered today who makes the first exexchange is recorded; first_exchange
  // alone writes nothing, it merely adds a second count to a record that is written anyway.
  if (player.get_register_days() != 0 || !first_exexchange) return;
  stat_record record =
      stat_record::today().key("playerId", log_player_id(player.get_player_id())).channel(player.get_channel()).key("roomId", room_id);
  if (first_exchange) record.count("firstExchange", 1);
  (void)record.count("firstExexchange", 1).push_inc(log, kTypeRoomExchange);
}

// Division 1 is counted under the "nor_division_" prefix and every other value under
// "sen_division_".
void writeQualifyingDivision(db_log& log, int division, int reward) {
  (void)stat_record::today()
      .count(division == 1 ? "nor_division_" : "sen_division_", reward, 1)
      .push_inc(log, kQualifyingCollection);
}

// Shares its type, day and roomId key with writeDragonPalaceItemGold, so a room's totals and its
// figures by kind meet in one record. The amounts stay 64 bits wide.
void writeDragonPalaceRoomGold(db_log& log, int32_t room_id, int64_t gold_income, int64_t gold_outlay) {
  (void)stat_record::today()
      .key("roomId", room_id)
      .count64("goldIncome", gold_income)
      .count64("goldOutlay", gold_outlay)
      .push_inc(log, kTypeDragonPalace);
}

void writeDragonPalaceItemGold(db_log& log, int32_t room_id, int kind, int64_t income, int64_t outlay) {
  // Each kind has its own pair of fields, except 88 and 89, which both write "excuteincome" and
  // "excuteoutlay" and so are summed together. The spelling "excute" is part of the stored field
  // names; changing it would split the day's figures over two names.
  std::string prefix = stat_key("item", kind);
  for (int execute : kExecuteKinds) {
    if (kind == execute) prefix = "excute";
  }
  (void)stat_record::today()
      .key("roomId", room_id)
      .count64(prefix + "income", income)
      .count64(prefix + "outlay", outlay)
      .push_inc(log, kTypeDragonPalace);
}

void writeTurretItems(db_log& log, int32_t turret_level, int64_t day, int type, logic_player& player) {
  // Held counts replace the earlier snapshot, whereas use counts are added to it, hence the
  // separate $set and $inc updates on the same key.
  bson_doc held;
  for (int item : kSnapshotItems) held.add(stat_key("item", item), static_cast<int>(player.get_item_count(item)));
  logic_player::item_use_counts& uses = player.get_item_use_counts();
  const bson_doc used = bson_doc()
                            .add("useLockCount", static_cast<int>(uses.lock))
                            .add("useFrozeCount", static_cast<int>(uses.froze))
                            .add("useViolentCount", static_cast<int>(uses.violent))
                            .add("useCallCount", static_cast<int>(uses.call));
  // Type and turret level belong to the key, so a player who gains a level during the day gets a
  // separate record for the new level.
  const stat_record key =
      stat_record::of_day(day).key("playerId", player_id_of(player)).key("type", type).key("turretLevel", turret_level);
  log.push_update(kTypeTurretItems, key.query(), bson_doc().add("$set", held));
  log.push_update(kTypeTurretItems, key.query(), bson_doc().add("$inc", used));
  // Zeroed after the counts are queued, so the next call adds only new uses: 3 locks now and 2
  // later make useLockCount 5. Leaving this out would add the first 3 again.
  uses = logic_player::item_use_counts{};
}

// The figures are set, not added, so a second write on the same day with the same type and level
// replaces the first.
void writeTurretProperty(db_log& log, int32_t player_id, int32_t turret_level, int64_t day, int type, int64_t gold,
                         int item_value) {
  (void)stat_record::of_day(day)
      .key("type", type)
      .key("playerId", player_id)
      .key("turretLevel", turret_level)
      .count64("gold", gold)
      .count("itemValue", item_value)
      .push_set(log, kTypeTurretProperty);
}

// The level itself is the field name: reaching level 12 adds 1 to "12" in the channel's record of
// the day. No player id is kept, so the record is a tally over all players of that channel.
void writeNewPlayerTurretLevel(db_log& log, int32_t turret_level, int channel) {
  (void)stat_record::today()
      .channel(channel)
      .count(std::to_string(turret_level), 1)
      .push_inc(log, kTypeNewPlayerTurretLevel);
}

// Tallies the level like writeNewPlayerTurretLevel and also sums the outlay, of which each single
// call adds at most the int32 bound.
void writeTurretLevel(db_log& log, int32_t turret_level, int channel, int64_t outlay) {
  (void)stat_record::today()
      .channel(channel)
      .count(std::to_string(turret_level), 1)
      .count("outlay", as_int32(outlay))
      .push_inc(log, kTypeTurretLevel);
}

void writeLegendaryFishRoomDetail(db_log& log, int32_t player_id, int32_t bullet_rate, int32_t fish_id, int32_t gold,
                                  int32_t coin) {
  // Inserted rather than merged, so every call leaves an entry of its own, even for the same
  // player and fish.
  stat_record::detail()
      .key("playerId", player_id)
      .key("bulletRate", bullet_rate)
      .key("fishId", fish_id)
      .key("gold", gold)
      .key("coin", coin)
      .push_insert(log, kTypeLegendaryFishRoomDetail);
}

}  // namespace fish_space
