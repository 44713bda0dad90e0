// The log database: a db_queue that receives the module's statistics and audit documents
// and never reads them back. It maps statistics type codes to collections, creates its
// indexes when initialised, and carries the core's record writers (money, items and
// consumption; room statistics). A feature's records are declared with the feature
// (sshare/db/log_record.h) and queued here. Every writer only queues its documents.
//
// Threads: the writers run on the game thread (the queue's single producer);
// collection_by_type also runs on the queue's worker.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sshare/db/db_queue.h"
#include "sshare/db/field.h"
#include "sshare/frame/enable_singleton.h"

namespace fish_space {

// Statistics type codes that the writers use.
enum log_type : uint16_t {
  e_log_player_money = 1,
  e_log_total_consume = 2,
  e_log_room_day = 3,
  e_log_all_fish = 4,
  e_log_boss_info = 15,
  e_log_fish_item_consume = 16,
  e_log_fish_consume = 17,
  e_log_player_broken = 22,
  e_log_pay_after_broken = 23,
  e_log_middle_room_income = 28,
  e_log_middle_room_exchange = 29,
  e_log_middle_room_exchange_detail = 30,
  e_log_player_item = 32,
  e_log_turret_stone = 33,
  e_log_chip_exchange = 40,
  e_log_player_contribution = 42,
};

// Currency kinds the money log knows.
enum log_currency : int {
  e_cur_gold = 1,
  e_cur_diamond = 2,
  e_cur_ticket = 3,
  e_cur_dimensity = 18,
  e_cur_chip = 20,
  e_cur_legendary_fish_gold = 104,
  e_cur_red_packet = 106,
  e_cur_jd_chip = 107,
  e_cur_dragonball = 108,
  e_cur_glorycrystal = 109,
  e_cur_tombola = 202,
  e_cur_goldingot = 203,
};

// What the log writers read of a player; the player implements it.
class log_player {
 public:
  virtual ~log_player() = default;
  // The host's 64-bit id; documents keep its low 32 bits.
  virtual int64_t get_player_id() const = 0;
  virtual int get_channel() const = 0;
  virtual int get_turret_level() const = 0;
  // RoomID of the player's table; 0 outside a table.
  virtual int get_room_id() const = 0;
  // Account creation time in seconds.
  virtual int64_t get_create_time() const = 0;
  virtual bool is_robot() const = 0;
  virtual int64_t get_gold_value() const = 0;
  virtual int64_t get_chip() const = 0;
  virtual int64_t get_item_count(int item_id) const = 0;
  // The balance of a currency cache after the change (diamond, ticket, red packet, JD chip,
  // dragon ball, glory crystal, tombola, gold ingot).
  virtual int64_t get_currency(int kind) const = 0;
  // The persisted fields DayBroken and sharkOutlay.
  virtual Tfield<bool>& day_broken() = 0;
  virtual Tfield<long long>& shark_outlay() = 0;
};

// An item table row as the item log reads it.
struct log_item_info {
  int record = 0;    // 0: changes of this item are not logged
  int category = 0;  // 17: torpedoes, which also update the game rank
};

// The systems the writers consult. The defaults answer "absent"; the module plugs in the
// real systems at start-up with set_log_systems.
class log_systems {
 public:
  virtual ~log_systems() = default;
  // The dimensity of the player's dragon-palace record; nothing when system or record is missing.
  virtual std::optional<int> dragon_dimensity(int64_t /*player_id*/) { return std::nullopt; }
  // Whether the legendary-fish system has a record for the player.
  virtual bool has_legendary_player(int64_t /*player_id*/) { return false; }
  // The game-rank system's savePlayerRank; false when the system is absent.
  virtual bool save_player_rank(log_player& /*player*/, int /*item_id*/, int64_t /*count*/) { return false; }
  // The item table row; nothing when the table has none.
  virtual std::optional<log_item_info> item_info(int /*item_id*/) { return std::nullopt; }
  // The engine's game id.
  virtual int game_id() { return 1; }
};
// Not owned; null restores the defaults.
void set_log_systems(log_systems* systems);
log_systems& get_log_systems();

// One fish kind's figures of a room since its last write ("AllFishLog").
struct fish_stat_row {
  int32_t fishid = 0, hitcount = 0, deadcount = 0;
  double hitrate = 0.0;
  int64_t totaloutlay = 0, totalincome = 0, chipIncome = 0, chipOutlay = 0;
};
// One boss kind's figures of a room since its last write ("logBossInfo").
struct boss_stat_row {
  int32_t bossId = 0;
  int64_t income_gold = 0, totalReleaseGold = 0;
  int32_t outlay_chip = 0, bossItemLock = 0, bossItemViolent = 0, hitBossPersonTime = 0, chipToGold = 0,
          boss_count = 0, bossDieCount = 0, totalReleaseDimensity = 0;
  int32_t globalHitPerson = 0;
};
// A named 64-bit counter of a room's daily record.
struct named_counter {
  const char* name;
  int64_t value;
};

class db_log : public db_queue, public enable_singleton<db_log> {
 public:
  explicit db_log(double drain_interval = kDrainInterval);
  ~db_log() override;

  // Creates the indexes and fills the registered code table.
  void on_init() override;
  // The registered name, else the fixed name, else "DefaultTable". The names are the
  // object's own, so the worker's last drain in the destructor still finds them.
  const std::string& collection_by_type(uint16_t type) override;
  void ensure_rank_indexes();
  void register_tables();

  // Money, items and consumption.
  void write_player_money(log_player* player, uint16_t game_id, int kind, int64_t change, int reason,
                          const std::string& param);
  void write_gold_settlement(log_player* player, int64_t amount, const std::string& detail, int reason,
                             const std::string& param);
  void write_total_consume(int64_t amount, int reason, int item_id);
  void write_player_item(log_player* player, int item_id, int room_id, int64_t old_count, int change, int reason,
                         const std::string& sync_key);
  void write_fish_consume(int consume_type, int money_type, int64_t value);
  void write_room_item_consume(const std::map<int, std::map<int, int>>& room_items, int room_id);
  void write_player_contribution(log_player* player, int type, int value);
  void write_chip_exchange(log_player* player, int torpedo_id, int change_count, int chip_count);
  void write_item_compose(int compose_id);
  void write_broken_info(int room_id, log_player* player, int color_value, int energy_value, int dimensity_value,
                         int torpedo_value, int chip_value);
  void write_pay_after_broken(int room_id, log_player* player, int pay_sum);

  // The scene's record of a killed fish: writes nothing. The other records are declared
  // by their writers (systems/<feature>/<feature>_records.h, player/benefits_records.h,
  // fish/fish_records.h).
  void write_fish_die(int room_id, int fish_kind, int count);

  // Room statistics, upserts keyed by a local midnight so that the writes of one day add
  // up in one document: today's for the fish, the given day (its midnight, in seconds)
  // for the boss and day records. Fish: {"genTime", "fishid", "roomid"} and "$inc" of the
  // row's figures. Boss: {"genTime", "roomid", "bossId"}, "$inc" of its counters, then
  // "$set" of "globalHitPerson". Day: {"Date", "ROOMID"} and "$inc" of the counters in
  // their order.
  void write_room_fish_stat(int room_id, const fish_stat_row& row);
  void write_room_boss_stat(int room_id, const boss_stat_row& row, int64_t day);
  void write_room_day(int room_id, const std::vector<named_counter>& counters, int64_t day);

 private:
  const std::map<int, std::string> fixed_;
  const std::string default_table_ = "DefaultTable";
  std::map<int, std::string> registered_;
};

// The rank counter of a currency kind: an upsert into "rankGold" … "rankRecharge" keyed by
// the day stamp, player id and channel; kinds without a rank collection write nothing.
void add_channel_stat(db_log& db, int kind, int64_t amount, int player_id, const std::string& channel);
void add_channel_player_stat(db_log& db, int kind, int64_t amount, const log_player& player);
// Queues {"$inc": {"growth", "netGrowth"}} (only "netGrowth" for an amount of 0 or less)
// into the rank collection at position 0 to 5; other positions write nothing.
void add_rank_growth(db_log& db, const bson_doc& query, int64_t amount, uint16_t position);

// Document conventions shared by the writers.
bson_date log_day_stamp();
bson_date log_event_stamp();
std::string log_channel(int channel);
int log_player_id(int64_t player_id);

}  // namespace fish_space
