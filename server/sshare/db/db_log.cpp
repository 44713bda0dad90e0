/*
 * Maps numeric statistics codes to collection names and creates the indexes of the log database. A
 * static table of rows feeds two maps: the constructor copies the fixed rows into fixed_, and
 * on_init later has register_tables copy the registered rows into registered_. collection_by_type
 * answers from these maps, also for the worker, so the worker has to stop before they are
 * destroyed. Until on_init has run, a registered code resolves to the default name.
 */
#include "sshare/db/db_log.h"

#include <initializer_list>

#include "sshare/db/db_names.h"

namespace fish_space {

namespace {

// One statistics type code: its collection, whether db_log::register_tables enters it
// (else it is fixed), and the ascending index keys with their label (none when empty).
struct log_code_row {
  // Codes are unique but have gaps: 5 to 14 and 34 have no row. find_row stops at the first match,
  // so it would never see a second row with the same code.
  int code;
  const char* collection;
  // Picks the map: false puts the row in fixed_ at construction, true in registered_ when
  // register_tables runs. No code lands in both, so the lookup order in collection_by_type cannot
  // change an answer.
  bool registered;
  // The order counts: a compound index on genTime, roomId serves a search by genTime alone, but
  // not one by roomId alone. Keys on a fixed row create nothing by themselves; on_init has to name
  // that collection.
  std::vector<std::string> keys;
  const char* label;
};

// Built on the first call, once even if two threads arrive together. Nothing changes the vector
// afterwards, so the row pointers from find_row stay good.
const std::vector<log_code_row>& log_code_rows() {
  // A new registered row with keys needs a second edit: its code must also go into
  // kRegisteredIndexOrder, or its index is not created. Registered rows without keys, such as 32
  // or 63, stay out of that list.
  static const std::vector<log_code_row> rows = {
    {1, "pumpPlayerMoney", false, {}, ""},
    {2, "pumpTotalConsume", false, {}, ""},
    {3, "brinemorEveryDay", false, {}, ""},
    {4, "AllFishLog", false, {"fishid", "roomid"}, "_fishid_roomid_"},
    {15, "logBossInfo", false, {"genTime", "roomid", "bossId"}, "_date_roomid_bossid_"},
    {16, "pumpFishItemConsume", false, {"time", "moneyType", "userId"}, "_time_moneyType_userId_"},
    {17, "pumpFishConsume", false, {}, ""},
    {18, "pumpNewPlayerFireCountFishLevel", false, {"genTime", "playerId"}, "_genTime_playerId_"},
    {19, "pumpNewPlayerUpLevel", false, {"genTime", "playerId"}, "_genTime_playerId_"},
    {20, "pumpAllPlayerUpLevel", false, {"genTime", "playerId"}, "_genTime_playerId_"},
    {21, "pumpAllPlayerFireCountFishLevel", false, {"genTime", "playerId"}, "_genTime_playerId_"},
    {22, "pump_player_borken_info", false, {}, ""},
    {23, "pump_player_pay_after_broken", false, {}, ""},
    {24, "pumpTorpedo", true, {"torpedoId", "useType"}, "_torpedoId_useType_"},
    {25, "pumpTorpedoDaily", true, {"genTime", "torpedoId"}, "_genTime_torpedoId_"},
    {26, "pumpTorpedoFishUse", true, {"genTime", "playerId", "torpedoId"}, "_genTime_playerId_torpedoId_"},
    {27, "pumpTorpedoBagUse", true, {"genTime", "playerId", "torpedoId"}, "_genTime_playerId_torpedoId_"},
    {28, "pumpMiddleRoomIncome", true, {"genTime"}, "_genTime_"},
    {29, "pumpMiddleRoomExchange", true, {"genTime"}, "_genTime_"},
    {30, "pumpMiddleRoomExchangeDetail", true, {"genTime", "playerId", "channel"}, "_genTime_playerId_channel_"},
    {31, "pumpLegendaryFishCallBoss", true, {"genTime"}, "_genTime_"},
    {32, "pumpPlayerItem", true, {}, ""},
    {33, "pumpTurretStone", true, {}, ""},
    {35, "pumpDragonPalace", true, {"genTime", "roomId"}, "_genTime_roomId_"},
    {36, "pumpDragonPalacePlayer", true, {"genTime", "playerId", "roomId"}, "_genTime_playerid_roomId_"},
    {37, "pumpDragonPalaceDistribute", true, {"genTime", "playerId", "roomId"}, "_genTime_playerId_roomId_"},
    {38, "pumpGoldFishLottery", true, {"genTime", "gear"}, "_genTime_lotteryId_"},
    {39, "pumpPlayerGoldFishLottery", true, {"genTime", "playerId", "gear"}, "_genTime_playerId_gear_"},
    {40, "pumpChipExchange", false, {}, ""},
    {41, "pumpFishDie", false, {}, ""},
    {42, "pump_player_get_contribution", false, {}, ""},
    {43, "pumpTreasureHuntPlayer", true, {"genTime", "playerId", "roomId"}, "_genTime_playerId_roomId_"},
    {44, "pumpTreasureHuntPlayerDetail", true, {"playerId"}, "_playerId_"},
    {45, "pumpTreasureHuntRoom", true, {"genTime", "roomId"}, "_genTime_roomId_"},
    {46, "pumpNewGuildLosePoint", true, {"genTime"}, "_genTime_"},
    {47, "pumpNewPlayerTurretLevel", true, {"genTime", "channel"}, "_genTime_channel_"},
    {48, "pumpTurretProperty", true, {"genTime", "type", "playerId", "turretLevel"}, "_genTime_type_playerId_turretLevel_"},
    {49, "pumpTurretItems", true, {"genTime", "playerId", "type", "turretLevel"}, "_genTime_playerId_type_turretLevel_"},
    {50, "pumpTurretLevel", true, {"genTime", "channel"}, "_genTime_channel_"},
    {51, "pumpKillCrabRoomConsume", true, {"genTime", "roomId"}, "_genTime_roomId_"},
    {52, "pumpKillCrabRank", true, {}, ""},
    {53, "pumpKillCrabLotteryPlayer", true, {"genTime", "playerId", "lotteryId"}, "_genTime_playerId_lotteryId_"},
    {54, "pumpKillCrabLottery", true, {"genTime", "lotteryId"}, "_genTime_lotteryId_"},
    {55, "pumpKillCrabPlayerTask", true, {"genTime"}, "_genTime_"},
    {56, "pumpActivityLottery", true, {"genTime", "activityId", "playerId", "nickName"}, "_genTime_activityId_playerId_nickName_"},
    {57, "pumpActivityExchange", true, {"genTime", "activityId", "playerId"}, "_genTime_activityId_playerId_"},
    {58, "pumpRoomPlayer", true, {"genTime", "roomId", "playerId", "channel", "loginDay"}, "_genTime_roomId_playerId_channel_loginDay_"},
    {59, "pumpRoomExchange", true, {"genTime", "roomId", "channel", "playerId"}, "_genTime_roomId_channel_playerId_"},
    {60, "pumpInsightPlayer", true, {"genTime", "playerId"}, "_genTime_playerId_"},
    {61, "pumpChannelPlayer000971", true, {"genTime", "channel", "playerId"}, "_genTime_channel_playerId_"},
    {62, "pumpChannelPlayer100003", true, {"genTime", "channel", "playerId"}, "_genTime_channel_playerId_"},
    {63, "pumpChannelPlayer100006", true, {}, ""},
    {64, "pumpChannelPlayer100009", true, {}, ""},
    {65, "pumpChannelPlayer100010", true, {}, ""},
    {66, "pumpChannelPlayer100011", true, {}, ""},
    {67, "pumpChannelPlayer100012", true, {}, ""},
    {68, "pumpChannelPlayer100013", true, {}, ""},
    {69, "pumpChannelPlayer100014", true, {}, ""},
    {70, "pumpChannelPlayer100015", true, {}, ""},
    {71, "pumpChannelPlayer100016", true, {}, ""},
    {72, "pumpChannelPlayer100017", true, {}, ""},
    {73, "pumpChannelPlayer100018", true, {}, ""},
    {74, "pumpInnerPlayer", true, {"genTime", "channel", "playerId"}, "_genTime_channel_playerId_"},
    {75, "pumpPlayAd", true, {"playerId"}, "_playerId_"},
    {76, "pumpFirstEnterRoom", true, {"genTime"}, "_genTime_"},
    {77, "pumpLegendaryFishRoom", true, {"genTime"}, "_genTime_"},
    {78, "pumpLegendaryFishRoomDetail", true, {}, ""},
  };
  return rows;
}

// Codes whose index register_tables creates, in creation order.
constexpr int kRegisteredIndexOrder[] = {24, 25, 26, 27, 60, 61, 62, 74, 75, 35, 36, 37, 77, 38, 39, 43, 44, 45,
                                         46, 51, 53, 54, 55, 48, 49, 50, 47, 28, 29, 30, 31, 56, 57, 58, 76, 59};

// Null for an unknown code. on_init and register_tables dereference the result unchecked, so codes
// 4, 15, 16 and those in kRegisteredIndexOrder must keep their rows.
const log_code_row* find_row(int code) {
  for (const log_code_row& r : log_code_rows()) {
    if (r.code == code) return &r;
  }
  return nullptr;
}

// Builds a MongoDB key document in which 1 means ascending: genTime, roomId becomes {"genTime": 1,
// "roomId": 1}, with the fields in the vector's order.
bson_doc ascending(const std::vector<std::string>& keys) {
  bson_doc d;
  for (const std::string& k : keys) d.add(k, 1);
  return d;
}

// Returns the whole map at once because fixed_ is const and can only be set in the constructor's
// initialiser list.
std::map<int, std::string> fixed_names() {
  std::map<int, std::string> m;
  for (const log_code_row& r : log_code_rows()) {
    if (!r.registered) m.emplace(r.code, r.collection);
  }
  return m;
}

}  // namespace

db_log::db_log(double drain_interval) : db_queue(drain_interval), fixed_(fixed_names()) {}

// Members are destroyed before the base destructor runs, and by then a virtual call no longer
// reaches this class's collection_by_type. Leaving the stop to db_queue would be too late for
// writes still waiting for a collection name.
db_log::~db_log() {
  // The worker resolves codes through this object: stop it while the table still exists.
  stop_worker();
}

// After registration 24 gives "pumpTorpedo", 4 gives "AllFishLog", and 34, which has no row, gives
// "DefaultTable": an unknown code yields a name, not an error. The result refers into the maps, so
// a registered name must not be held across register_tables, which clears registered_.
const std::string& db_log::collection_by_type(uint16_t type) {
  const auto it = registered_.find(type);
  if (it != registered_.end()) return it->second;
  const auto f = fixed_.find(type);
  return f != fixed_.end() ? f->second : default_table_;
}

void db_log::on_init() {
  // Index failures are logged by ensure_index; the remaining ones are still created.
  const log_code_row& fish_log = *find_row(4);
  const log_code_row& boss_log = *find_row(15);
  (void)ensure_index(fish_log.collection, ascending(fish_log.keys), fish_log.label, false);
  (void)ensure_index(boss_log.collection, ascending(boss_log.keys), boss_log.label, false);
  ensure_rank_indexes();
  // The list holds addresses because an initializer_list copies its elements; this way the four
  // strings are not copied.
  for (const std::string* name : {&tbl_pumpNewPlayerFireCountFishLevel, &tbl_pumpAllPlayerFireCountFishLevel,
                                  &tbl_pumpNewPlayerUpLevel, &tbl_pumpAllPlayerUpLevel}) {
    (void)ensure_index(*name, ascending({"genTime", "playerId"}), "_genTime_playerId_", false);
  }
  // Code 16 is a fixed row, so its name resolves although register_tables has not run yet. The
  // keys are the three fields write_room_item_consume matches on, which lets its daily upsert find
  // the document through this index.
  const log_code_row& item_consume = *find_row(e_log_fish_item_consume);
  (void)ensure_index(collection_by_type(e_log_fish_item_consume), ascending(item_consume.keys), item_consume.label,
                     false);
  register_tables();
}

// The six names are those of kRankTable in db_log_records.cpp, so a rank collection added there
// must be added here to get its index. add_channel_stat matches on genTime, playerId and channel;
// the index narrows that to one player's day.
void db_log::ensure_rank_indexes() {
  static const char* const kRankCollections[] = {"rankGold", "rankGem", "rankTicket", "rankDimensity", "rankChip",
                                                 "rankRecharge"};
  for (const char* name : kRankCollections) {
    (void)ensure_index(name, ascending({"genTime", "playerId"}), "_genTime_playerId_", false);
  }
  (void)ensure_index("pumpNewPlayerGame", ascending({"genTime", "gameId", "roomId"}), "_genTime_gameId_roomId_", false);
}

// Names go in first and indexes second, since the second loop reads the names back from
// registered_. A repeated call rebuilds the same map.
void db_log::register_tables() {
  registered_.clear();
  for (const log_code_row& r : log_code_rows()) {
    if (r.registered) registered_[r.code] = r.collection;
  }
  for (int code : kRegisteredIndexOrder) {
    // The subscript finds a name only because the loop above entered it. For a code whose row is
    // not registered it would insert an empty string and pass that on as the collection.
    const log_code_row& r = *find_row(code);
    (void)ensure_index(registered_[code], ascending(r.keys), r.label, false);
  }
}

// Queues nothing, so a call here adds no document under code 41.
void db_log::write_fish_die(int /*room_id*/, int /*fish_kind*/, int /*count*/) {}

}  // namespace fish_space
