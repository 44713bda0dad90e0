// The room and feature statistics writers of the log database: daily "$inc" counters and
// event records, nearly all queued by collection name.
#include <algorithm>
#include <string>
#include <utility>

#include "sshare/db/db_log.h"
#include "sshare/db/db_names.h"

namespace fish_space {

namespace {

// A "$inc" document; the non-zero form leaves zero values out.
class inc_doc {
 public:
  explicit inc_doc(bool skip_zero = false) : skip_zero_(skip_zero) {}
  template <class T>
  inc_doc& add(const std::string& name, T value) {
    if (skip_zero_ && value == 0) return *this;
    fields_.add(name, value);
    return *this;
  }
  bool empty() const { return fields_.empty(); }
  bson_doc update() const { return bson_doc().add("$inc", fields_); }

 private:
  bool skip_zero_;
  bson_doc fields_;
};

bson_doc day_query() { return bson_doc().add("genTime", log_day_stamp()); }

std::string composite(const char* prefix, int id) { return prefix + std::to_string(id); }

// Shark-room outlay "type": 2 for kind flag 1, else 1.
int shark_type(uint8_t kind) { return kind == 1 ? 2 : 1; }

}  // namespace

void db_log::write_advanced_room_stats(AdvancedRoomStat& s) {
  inc_doc inc(true);
  inc.add("fengDropTimes", s.fengDropTimes)
      .add("yuDropTimes", s.yuDropTimes)
      .add("leiDropTimes", s.leiDropTimes)
      .add("dianDropTimes", s.dianDropTimes)
      .add("monkeyFishIncome", s.monkeyFishIncome)
      .add("monkeyFishOutlay", s.monkeyFishOutlay)
      .add("monkeyFishJackpotIncome", s.monkeyFishJackpotIncome)
      .add("monkeyFishJackpotOutlay", s.monkeyFishJackpotOutlay)
      .add("monkeyFishJackpotTimes", s.monkeyFishJackpotTimes)
      .add("monkeyIncome", s.monkeyIncome)
      .add("monkeyOutlay", static_cast<long long>(s.monkeyOutlay))
      .add("monkeyJackpotIncome", static_cast<long long>(s.monkeyJackpotIncome))
      .add("monkeyJackpotOutlay", static_cast<long long>(s.monkeyJackpotOutlay))
      .add("monkeyJackpotTimes", s.monkeyJackpotTimes);
  if (!inc.empty()) push_update_ns(tbl_pumpAdvancedRoom, day_query(), inc.update());
  s = AdvancedRoomStat{};
}

void db_log::write_arena_enter(int player_id, int cost) {
  const bson_doc update = inc_doc().add("cost", cost).add("count", 1).update();
  push_update_ns(tbl_pumpArenaMatchEnterDetail, bson_doc().add("playerId", player_id).add("genTime", log_day_stamp()),
                 update);
  push_update_ns(tbl_pumpArenaMatchEnter, day_query(), update);
}

void db_log::write_arena_score(int player_id, int score, int join_count) {
  push_insert_ns(tbl_pumpArenaMatchScore, bson_doc()
                                              .add("genTime", log_event_stamp())
                                              .add("playerId", player_id)
                                              .add("score", score)
                                              .add("joinCount", join_count));
}

void db_log::write_freedom_enter(int player_id, int room_id, int cost) {
  const bson_doc update = inc_doc().add("cost", cost).add("count", 1).update();
  push_update_ns(tbl_pumpFreedomMatchEnterDetail,
                 bson_doc().add("playerId", player_id).add("genTime", log_day_stamp()).add("roomId", room_id), update);
  push_update_ns(tbl_pumpFreedomMatchEnter, day_query().add("roomId", room_id), update);
}

void db_log::write_freedom_score(int player_id, int score, int join_count, bool /*flag*/) {
  push_insert_ns(tbl_pumpFreedomMatchScore, bson_doc()
                                                .add("genTime", log_event_stamp())
                                                .add("playerId", player_id)
                                                .add("score", score)
                                                .add("joinCount", join_count));
}

void db_log::write_dice_game(log_player* /*player*/, int room_id, int count) {
  push_update_ns(tbl_pumpDiceGame, day_query().add("roomId", room_id), inc_doc().add(composite("win", count), 1).update());
}

void db_log::write_dimensity_slayer(int player_id, const std::vector<int>& indexes) {
  if (indexes.empty()) return;
  // A repeated index is counted in one field: an update naming a field twice is refused.
  std::vector<std::pair<int, int>> counts;
  for (int index : indexes) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == index; });
    if (it == counts.end()) {
      counts.emplace_back(index, 1);
    } else {
      ++it->second;
    }
  }
  inc_doc inc;
  for (const auto& [index, n] : counts) inc.add(composite("index_", index), n);
  push_update_ns(tbl_pumpDimensitySlayer, day_query().add("playerId", player_id), inc.update());
}

void db_log::write_play_ad(log_player* player, int gold) {
  if (!player) return;
  push_update_ns(tbl_pumpPlayAd, day_query().add("playerId", log_player_id(player->get_player_id())),
                 inc_doc().add("doubleBenifitsCount", 1).add("doubleBenifitsGold", gold).update());
}

void db_log::write_execute(ExecuteStat s) {
  if (s.income != 0) {
    push_update_ns(tbl_pumpExcute, day_query().add("roomId", s.roomId).add("fishid", s.fishId),
                   inc_doc().add("outlay", s.gold).add("income", s.income).update());
  }
  push_insert_ns(tbl_pumpExcuteDetail, bson_doc()
                                           .add("genTime", log_day_stamp())
                                           .add("playerId", s.playerId)
                                           .add("nickName", s.nickName)
                                           .add("fishId", s.fishId)
                                           .add("roomId", s.roomId)
                                           .add("gold", s.gold)
                                           .add("bulletrate", s.bulletRate));
}

void db_log::write_medium_exchange(log_player* player, const std::vector<int>& ids, const std::vector<int>& second,
                                   const std::vector<int>& third) {
  struct folded {
    int entries = 0;
    int second_sum = 0;
    int third_sum = 0;
  };
  std::map<int, folded> by_id;
  for (size_t i = 0; i < ids.size(); ++i) {
    folded& f = by_id[ids[i]];
    ++f.entries;
    f.second_sum += i < second.size() ? second[i] : 0;
    f.third_sum += i < third.size() ? third[i] : 0;
  }
  if (by_id.empty()) return;
  inc_doc daily(true);
  inc_doc personal(true);
  for (const auto& [id, f] : by_id) {
    daily.add(composite("exchange_", id), f.entries)
        .add(composite("giftgoldlv1_", id), f.second_sum)
        .add(composite("exgoldvalue_", id), f.third_sum);
    personal.add(composite("exchange_", id), f.entries).add(composite("exCount_", id), f.third_sum);
  }
  push_update(e_log_middle_room_exchange, day_query(), daily.update());
  if (!player) return;
  push_update(e_log_middle_room_exchange_detail,
              day_query()
                  .add("playerId", log_player_id(player->get_player_id()))
                  .add("channel", log_channel(player->get_channel())),
              personal.update());
}

void db_log::write_medium_exchange_outlay(int gold_outlay) {
  push_update_ns(tbl_pumpMiddleRoomExchange, day_query(), inc_doc().add("goldOutlay", gold_outlay).update());
}

void db_log::write_medium_room_income(int item_id, int count) {
  push_update(e_log_middle_room_income, bson_doc().add("time", log_day_stamp()),
              inc_doc().add(composite("item_", item_id), count).update());
}

void db_log::write_mythical_boss(int player_id, int boss_id, int turret_rate, int boss_rate, int points) {
  push_insert_ns(tbl_pumpMythicalBoss, bson_doc()
                                           .add("genTime", log_event_stamp())
                                           .add("playerId", player_id)
                                           .add("bossId", boss_id)
                                           .add("bossRate", boss_rate)
                                           .add("turretRate", turret_rate)
                                           .add("points", points));
}

void db_log::write_mythical_events(const std::map<int, int>& events, const int& event4_gold, const int& escape_gold,
                                   const int& normal_torpedo_outlay, const int& silver_torpedo_outlay,
                                   const int& gift_lottery_count) {
  inc_doc inc(true);
  for (const auto& [event_id, count] : events) inc.add(composite("event_", event_id), count);
  inc.add("event_4_gold", event4_gold)
      .add("escape_gold", escape_gold)
      .add("normal_torpedo_outlay", normal_torpedo_outlay)
      .add("silver_torpedo_outlay", silver_torpedo_outlay)
      .add("gift_lottery_count", gift_lottery_count);
  if (inc.empty()) return;
  push_update_ns(tbl_pumpMythicalRoomEventTrigger, day_query(), inc.update());
}

void db_log::write_mythical_fish_rate(int fish_id, int rate) {
  push_insert_ns(tbl_pumpMythicalRoomFishRate,
                 bson_doc().add("genTime", log_event_stamp()).add("fishId", fish_id).add("rate", rate));
}

void db_log::write_shark_room_bomb(int type, int bomb_type, int outlay, int player_id) {
  push_update_ns(tbl_pumpSharkRoomBomb, day_query().add("type", type).add("bombtype", bomb_type),
                 inc_doc().add("count", 1).add("outlay", outlay).update());
  push_insert_ns(tbl_pumpSharkRoomBombDetail, bson_doc()
                                                  .add("genTime", log_day_stamp())
                                                  .add("playerId", player_id)
                                                  .add("type", type)
                                                  .add("bombtype", bomb_type));
}

void db_log::write_shark_room_bomb_point(int player_id, int point) {
  push_insert_ns(tbl_pumpSharkRoomBombPoint,
                 bson_doc().add("genTime", log_day_stamp()).add("playerId", player_id).add("point", point));
}

void db_log::write_shark_room_energy_drop(log_player* player, int energy_drop, int kill_count) {
  if (!player) return;
  Tfield<long long>& outlay = player->shark_outlay();
  push_update_ns(tbl_pumpSharkRoomEnergyDrop, day_query().add("playerId", log_player_id(player->get_player_id())),
                 inc_doc()
                     .add("energyDrop", energy_drop)
                     .add("killCount", kill_count)
                     .add("goldOutlay", static_cast<long long>(outlay.get()))
                     .update());
  outlay.set(0, true);
}

void db_log::write_shark_room_lottery(int outlay1, int outlay2, int outlay3, int key1, int key2, int key3) {
  inc_doc inc(true);
  inc.add("outlay1", outlay1)
      .add("outlay2", outlay2)
      .add("outlay3", outlay3)
      .add("key1Count", key1)
      .add("key2Count", key2)
      .add("key3Count", key3);
  if (inc.empty()) return;
  push_update_ns(tbl_pumpSharkRoomLottery, day_query(), inc.update());
}

void db_log::write_shark_room_outlay(SharkOutlayStat s) {
  const int type = shark_type(s.kind);
  const bson_doc query = day_query().add("fishid", s.fishId).add("type", type);
  if (s.count == 0) {
    push_update_ns(tbl_pumpSharkRoomOutlay, query, inc_doc().add("income", s.income).update());
    return;
  }
  push_update_ns(tbl_pumpSharkRoomOutlay, query,
                 inc_doc().add(composite("index_", s.index), s.count).add("outlay", s.gold).add("income", s.income).update());
  push_insert_ns(tbl_pumpSharkRoomDetail, bson_doc()
                                              .add("genTime", log_day_stamp())
                                              .add("playerId", s.playerId)
                                              .add("nickName", s.nickName)
                                              .add("fishId", s.fishId)
                                              .add("type", type)
                                              .add("index", s.index)
                                              .add("count", s.count)
                                              .add("gold", s.gold)
                                              .add("bulletrate", s.bulletRate));
}

void db_log::write_ticket_room(int tombola_outlay, int goldingot_outlay, int gold_income) {
  inc_doc inc(true);
  inc.add("tombolaOutlay", tombola_outlay).add("goldingotOutlay", goldingot_outlay).add("goldIncome", gold_income);
  if (inc.empty()) return;
  push_update_ns(tbl_pumpTicketRoom, day_query(), inc.update());
}

void db_log::write_ticket_room_quest(int task_id) {
  push_update_ns(tbl_pumpTicketRoomQuest, day_query(), inc_doc().add(composite("task_", task_id), 1).update());
}

void db_log::write_treasure_bowl(int player_id, int bullet_rate, int index, int gold) {
  push_insert_ns(tbl_pumpTreasureBowl, bson_doc()
                                           .add("genTime", log_event_stamp())
                                           .add("playerId", player_id)
                                           .add("bulletRate", bullet_rate)
                                           .add("index", index)
                                           .add("gold", gold));
}

void db_log::write_trigger_broken_gift(int channel, int turret_rate) {
  push_update_ns(tbl_pumpTriggerBrokenGift,
                 day_query().add("channel", log_channel(channel)).add("turretRate", turret_rate),
                 inc_doc().add("triggerCount", 1).update());
}

void db_log::write_welfare_lottery(WelfareLotteryStat s) {
  inc_doc inc(true);
  inc.add("ticketOutlay", s.ticketOutlay);
  for (int i = 0; i < 10; ++i) inc.add(composite("reward", i + 1), s.rewards[i]);
  if (inc.empty()) return;
  push_update_ns(tbl_pumpWelFareLotter, day_query(), inc.update());
}

void db_log::write_fish_die(int /*room_id*/, int /*fish_kind*/, int /*count*/) {}

}  // namespace fish_space
