// The money, item and consumption writers of the log database.
#include <cstdio>

#include "sshare/db/db_log.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"

namespace fish_space {

namespace {

// Stands in while no systems are plugged in, so get_log_systems has an object to return and the
// writers need no null check.
log_systems default_systems;
log_systems* current_systems = &default_systems;

// Rank collections by table position, and the currency kind of each position.
const char* const kRankTable[] = {"rankGold", "rankGem", "rankTicket", "rankDimensity", "rankChip", "rankRecharge"};
// Runs parallel to kRankTable: the index of a kind here is the position of its collection there.
// Kind 3 is at index 2 and so counts in "rankTicket". A new kind needs an entry in both arrays at
// the same index.
constexpr int kRankKinds[] = {1, 2, 3, 28, 30, 999};
constexpr uint16_t kRankPositions = sizeof(kRankKinds) / sizeof(kRankKinds[0]);

// Changes of this item go to a collection of their own instead of the general item log.
constexpr int kTurretStoneItem = 16;
constexpr int kTorpedoCategory = 17;
// This item is logged like other items but skips the rank update, even when its category is
// kTorpedoCategory.
constexpr int kUnrankedTorpedo = 1006;
constexpr int kLegendaryFishGoldItem = 93;
constexpr int kGoldSettlementItem = 1;
// Fills moneyType in the room item documents, where it is part of the upsert key; another value
// would start new documents beside the existing ones.
constexpr int kRoomItemMoneyType = -1;

// The new balance of a currency after a change, by kind.
int64_t balance_of(log_player& player, int kind) {
  // Reads the balance from wherever the kind is kept: the player's gold or chips, the
  // dragon-palace record, an item count or a currency cache. A missing record counts as 0.
  log_systems& systems = get_log_systems();
  switch (kind) {
    case e_cur_gold: return player.get_gold_value();
    case e_cur_chip: return player.get_chip();
    case e_cur_dimensity: return systems.dragon_dimensity(player.get_player_id()).value_or(0);
    case e_cur_legendary_fish_gold:
      return systems.has_legendary_player(player.get_player_id()) ? player.get_item_count(kLegendaryFishGoldItem) : 0;
    case e_cur_diamond:
    case e_cur_ticket:
    case e_cur_red_packet:
    case e_cur_jd_chip:
    case e_cur_dragonball:
    case e_cur_glorycrystal:
    case e_cur_tombola:
    case e_cur_goldingot:
      return player.get_currency(kind);
    // A kind without a case reports 0; write_player_money still writes its record, with newValue
    // 0.
    default: return 0;
  }
}

}  // namespace

// The object is only pointed to, so it must outlive its use here or be replaced first, for
// instance by passing null.
void set_log_systems(log_systems* systems) { current_systems = systems ? systems : &default_systems; }
log_systems& get_log_systems() { return *current_systems; }

// BSON dates count milliseconds. The cast comes before the multiplication so that the product is
// computed in 64 bits: 1,700,000,000 seconds times 1000 does not fit in 32. The value is the same
// all day, which lets upserts keyed by it meet in one document.
bson_date log_day_stamp() { return bson_date{static_cast<int64_t>(ToolHelper::get_instance()->getTodayZeroTime()) * 1000}; }
bson_date log_event_stamp() { return bson_date{static_cast<int64_t>(ToolHelper::get_instance()->getTime()) * 1000}; }

// Pads to at least six digits: 971 becomes "000971", while a longer number keeps all its digits.
// The longest int takes 11 characters, so 16 bytes are enough.
std::string log_channel(int channel) {
  char text[16];
  std::snprintf(text, sizeof text, "%06d", channel);
  return text;
}

// Ids that differ by a multiple of 2^32 become equal: 4294967301 is stored as 5. An id whose bit
// 31 is set comes out negative.
int log_player_id(int64_t player_id) { return static_cast<int>(static_cast<uint32_t>(player_id)); }

// growth sums the gains alone, netGrowth gains and losses together: after +100 and -30 a document
// holds growth 100 and netGrowth 70.
void add_rank_growth(db_log& db, const bson_doc& query, int64_t amount, uint16_t position) {
  // Position indexes kRankTable, so anything from 6 up has to stop here.
  if (position >= kRankPositions) return;
  bson_doc inc;
  if (amount > 0) inc.add("growth", static_cast<long long>(amount));
  inc.add("netGrowth", static_cast<long long>(amount));
  db.push_update_tbl(position, query, bson_doc().add("$inc", inc), kRankTable);
}

void add_channel_stat(db_log& db, int kind, int amount, int player_id, const std::string& channel) {
  for (uint16_t pos = 0; pos < kRankPositions; ++pos) {
    if (kRankKinds[pos] != kind) continue;
    // The channel is part of the key, so a player seen under two channels on one day has two
    // documents.
    const bson_doc query = bson_doc().add("genTime", log_day_stamp()).add("playerId", player_id).add("channel", channel);
    add_rank_growth(db, query, amount, pos);
    return;
  }
}

void add_channel_player_stat(db_log& db, int kind, int amount, const log_player& player) {
  add_channel_stat(db, kind, amount, log_player_id(player.get_player_id()), log_channel(player.get_channel()));
}

// Call it after the change has been applied: the balance read here is taken as the new one and the
// old one is worked out from it. With 500 left after spending 120, change is -120, newValue 500
// and oldValue 620. One call feeds three places: the rank counter, the player's record and the
// daily total.
void db_log::write_player_money(log_player* player, uint16_t game_id, int kind, int64_t change, int reason,
                                const std::string& param) {
  // Leaves before anything is queued, so robots and zero changes stay out of the rank and total
  // counters too.
  if (!player || change == 0 || player->is_robot()) return;
  const int64_t balance = balance_of(*player, kind);
  add_channel_player_stat(*this, kind, static_cast<int>(change), *player);
  bson_doc doc;
  doc.add("genTime", log_event_stamp())
      .add("playerId", log_player_id(player->get_player_id()))
      .add("gameId", static_cast<int>(game_id))
      .add("itemId", kind)
      .add("oldValue", static_cast<long long>(balance - change))
      .add("newValue", static_cast<long long>(balance))
      .add("addValue", static_cast<long long>(change))
      .add("reason", reason)
      .add("param", param)
      .add("roomId", player->get_room_id())
      .add("playerCreateTime", bson_date{player->get_create_time() * 1000});
  push_insert(e_log_player_money, doc);
  write_total_consume(static_cast<int>(change), reason, kind);
}

// Goes to the same collection as write_player_money, always as gold, with exInfo and channel
// added. The game id comes from the log systems instead of the caller. Here too the gold must
// already include the amount.
void db_log::write_gold_settlement(log_player* player, int64_t amount, const std::string& detail, int reason,
                                   const std::string& param) {
  if (!player || amount == 0 || player->is_robot()) return;
  const int64_t gold = player->get_gold_value();
  bson_doc doc;
  doc.add("genTime", log_event_stamp())
      .add("playerId", log_player_id(player->get_player_id()))
      .add("gameId", get_log_systems().game_id())
      .add("oldValue", static_cast<int>(gold - amount))
      .add("newValue", static_cast<int>(gold))
      .add("itemId", kGoldSettlementItem)
      .add("exInfo", detail)
      .add("reason", reason)
      .add("param", param)
      .add("channel", log_channel(player->get_channel()))
      .add("roomId", player->get_room_id())
      .add("playerCreateTime", bson_date{player->get_create_time() * 1000});
  push_insert(e_log_player_money, doc);
  add_channel_player_stat(*this, e_cur_gold, static_cast<int>(amount), *player);
  write_total_consume(static_cast<int>(amount), reason, e_cur_gold);
}

// Gains and spending add up in separate documents, told apart by changeType, and both as positive
// values: -50 adds 50 under changeType 1, and +50 adds 50 under changeType 0.
void db_log::write_total_consume(int amount, int reason, int item_id) {
  const bool spent = amount <= 0;
  const bson_doc query =
      bson_doc().add("time", log_day_stamp()).add("reason", reason).add("itemId", item_id).add("changeType", spent ? 1 : 0);
  // Widened before the sign is turned, because the smallest int has no positive counterpart in 32
  // bits.
  const long long value = spent ? -static_cast<long long>(amount) : amount;
  push_update(e_log_total_consume, query, bson_doc().add("$inc", bson_doc().add("value", value)));
}

void db_log::write_player_item(log_player* player, int item_id, int room_id, int64_t old_count, int change,
                               int reason, const std::string& sync_key) {
  // A reason of 0 marks a change that is not to be logged.
  if (!player || reason == 0 || player->is_robot()) return;
  const std::optional<log_item_info> info = get_log_systems().item_info(item_id);
  if (!info || info->record == 0) return;
  // Unlike the money writers, this one is given the old count and derives the new one: 10 with a
  // change of -3 gives 7.
  const int64_t new_count = old_count + change;
  const int player_id = log_player_id(player->get_player_id());
  const int game_id = get_log_systems().game_id();
  // Both records start with the time, the player, the game, where or what, and the counts.
  auto counts_record = [&](const char* place_key, int place) {
    bson_doc doc;
    doc.add("genTime", log_event_stamp())
        .add("playerId", player_id)
        .add("gameId", game_id)
        .add(place_key, place)
        .add("oldCount", static_cast<long long>(old_count))
        .add("newCount", static_cast<long long>(new_count))
        .add("addCount", change);
    return doc;
  };
  // The turret stone record has the room where the others have the item id, and carries no
  // syncKey. The return keeps it out of the rank update and the general item log.
  if (item_id == kTurretStoneItem) {
    bson_doc doc = counts_record("roomId", room_id);
    doc.add("channel", log_channel(player->get_channel())).add("reason", reason);
    push_insert(e_log_turret_stone, doc);
    return;
  }
  // The rank system gets the new total, not the change. Its answer is ignored, so the item record
  // is written even when no rank system is plugged in.
  if (info->category == kTorpedoCategory && item_id != kUnrankedTorpedo) {
    (void)get_log_systems().save_player_rank(*player, item_id, new_count);
  }
  bson_doc doc = counts_record("itemId", item_id);
  doc.add("syncKey", sync_key).add("channel", log_channel(player->get_channel())).add("reason", reason);
  push_insert(e_log_player_item, doc);
}

// The value is added with its sign, without the split into gains and spending that
// write_total_consume makes.
void db_log::write_fish_consume(int consume_type, int money_type, int64_t value) {
  const bson_doc query =
      bson_doc().add("time", log_day_stamp()).add("consumeType", consume_type).add("moneyType", money_type);
  push_update(e_log_fish_consume, query,
              bson_doc().add("$inc", bson_doc().add("value", static_cast<long long>(value))));
}

// The outer key is the player, the inner map goes from item to count. Each player with items gets
// one upsert into the day's document.
void db_log::write_room_item_consume(const std::map<int, std::map<int, int>>& room_items, int room_id) {
  for (const auto& [player_id, items] : room_items) {
    if (items.empty()) continue;
    bson_doc inc;
    for (const auto& [item_id, count] : items) {
      if (count == 0) continue;
      // The room is part of the field name, so one document holds a player's use in all rooms: 4
      // of item 12 in room 3 adds 4 to "roomId_3item_12".
      inc.add("roomId_" + std::to_string(room_id) + "item_" + std::to_string(item_id), count);
    }
    const bson_doc query =
        bson_doc().add("time", log_day_stamp()).add("moneyType", kRoomItemMoneyType).add("userId", player_id);
    push_update(e_log_fish_item_consume, query, bson_doc().add("$inc", inc));
  }
}

// Adds to one document per player, type and day. Only a null player is turned away here; robots
// are not filtered.
void db_log::write_player_contribution(log_player* player, int type, int value) {
  if (!player) return;
  const bson_doc query = bson_doc()
                             .add("time", log_day_stamp())
                             .add("playerId", log_player_id(player->get_player_id()))
                             .add("type", type);
  push_update(e_log_player_contribution, query, bson_doc().add("$inc", bson_doc().add("value", value)));
}

// Inserted with the event time rather than the day stamp, so two exchanges on one day stay two
// documents.
void db_log::write_chip_exchange(log_player* /*player*/, int torpedo_id, int change_count, int chip_count) {
  bson_doc doc;
  doc.add("genTime", log_event_stamp())
      .add("torpedoId", torpedo_id)
      .add("changeCount", change_count)
      .add("chipCount", chip_count);
  push_insert(e_log_chip_exchange, doc);
}

// Names its collection directly, without a type code. The day has one document with a counter per
// recipe id: id 7 adds 1 to "compose_7".
void db_log::write_item_compose(int compose_id) {
  push_update_ns(tbl_pumpItemCompose, bson_doc().add("genTime", log_day_stamp()),
                 bson_doc().add("$inc", bson_doc().add("compose_" + std::to_string(compose_id), 1)));
}

void db_log::write_broken_info(int room_id, log_player* player, int color_value, int energy_value,
                               int dimensity_value, int torpedo_value, int chip_value) {
  if (!player) return;
  // Opens the gate for write_pay_after_broken, which records nothing while this flag is false.
  player->day_broken().set(true, true);
  bson_doc doc;
  doc.add("genTime", log_event_stamp())
      .add("turret_level", player->get_turret_level())
      .add("playerId", log_player_id(player->get_player_id()))
      .add("channel", log_channel(player->get_channel()))
      .add("roomid", room_id)
      .add("colorValue", color_value)
      .add("energyValue", energy_value)
      .add("dimensityValue", dimensity_value)
      .add("torpedoValue", torpedo_value)
      .add("chipValue", chip_value);
  push_insert(e_log_player_broken, doc);
}

// Records a payment only while the player's day_broken flag is set, as write_broken_info does, so
// payments without a preceding break leave no document. The null check has to come first because
// the flag is read through the player.
void db_log::write_pay_after_broken(int room_id, log_player* player, int pay_sum) {
  if (!player || !player->day_broken().get()) return;
  bson_doc doc;
  doc.add("genTime", log_event_stamp())
      .add("turret_level", player->get_turret_level())
      .add("roomid", room_id)
      .add("playerId", log_player_id(player->get_player_id()))
      .add("channel", log_channel(player->get_channel()))
      .add("paysum", pay_sum);
  push_insert(e_log_pay_after_broken, doc);
}

}  // namespace fish_space
