/*
 * Accumulates a room's fish, boss and item figures in memory and passes them to the log database
 * when a write method is called. Reports add to records kept by id; a write sends the records with
 * something to tell and zeroes them, so each write covers the time since the last one. Boss
 * records work through a dirty flag set by the counter methods. Their hitters are the exception:
 * they last through writes, are saved to the game database as they appear, and can be read back
 * with load_boss_hitters.
 */
#include "game_brinemor/lobby/room_stats.h"

#include <vector>

#include "sshare/db/db_base.h"
#include "sshare/db/db_log.h"
#include "sshare/db/db_names.h"
#include "sshare/frame/tool_helper.h"

namespace {

bson_date today_stamp() {
  // Seconds become the milliseconds of a BSON date. The widening must come before the product:
  // 1700000000 * 1000 does not fit in 32 bits.
  return bson_date{static_cast<int64_t>(ToolHelper::get_instance()->getTodayZeroTime()) * 1000};
}

}  // namespace

void BossStatInfo::clear() {
  const int32_t id = boss_id;
  std::set<player_id_t> kept;
  // The set is swapped aside and back without copying, so the assignment between can reset the
  // whole struct, including fields added later.
  kept.swap(hitters);
  *this = BossStatInfo{};
  boss_id = id;
  hitters.swap(kept);
}

void room_stats::add_fish_stat(const fish_stat_report& r) {
  fish_record& f = fish_[r.stat_id];
  f.hits += r.hits;
  f.income += r.income;
  f.outlay += r.outlay;
  f.chip_income += r.chip_income;
  f.chip_outlay += r.chip_outlay;
  // The rate is summed for kills only, so that the sum divided by the kills is the average rate of
  // a kill.
  if (r.killed) {
    f.kills += 1;
    f.rate_sum += r.kill_rate;
  }
}

void room_stats::write_fish_stats(fish_space::db_log* log) {
  if (!log) return;
  for (auto& [id, f] : fish_) {
    if (f.hits == 0 && f.income == 0 && f.outlay == 0 && f.chip_income == 0) continue;
    fish_space::fish_stat_row row;
    row.fishid = id;
    row.hitcount = f.hits;
    row.deadcount = f.kills;
    // The division is done in integers before the cast: rates 10 and 15 over two kills give 25 / 2
    // = 12, written as 12.0.
    row.hitrate = f.kills == 0 ? 0.0 : static_cast<double>(f.rate_sum / f.kills);
    row.totaloutlay = f.outlay;
    row.totalincome = f.income;
    row.chipIncome = f.chip_income;
    row.chipOutlay = f.chip_outlay;
    log->write_room_fish_stat(room_id_, row);
    // Zeroed in place instead of erased, which keeps the running loop over the map valid.
    f = fish_record{};
  }
}

// Finds or creates the record. The reference stays good while other kinds are added, because map
// nodes do not move, but not past clear_bosses.
BossStatInfo& room_stats::touch(int32_t kind) {
  auto found = bosses_.find(kind);
  if (found != bosses_.end()) return found->second;
  BossStatInfo& created = bosses_[kind];
  created.boss_id = kind;
  return created;
}

BossStatInfo& room_stats::boss(int32_t kind) { return touch(kind); }

void room_stats::add_boss_created(int32_t kind) {
  BossStatInfo& b = touch(kind);
  b.boss_count += 1;
  b.dirty = true;
}

void room_stats::add_boss_outlay(int32_t kind, int64_t amount) {
  BossStatInfo& b = touch(kind);
  b.release_gold += amount;
  b.dirty = true;
}

void room_stats::add_boss_income(int32_t kind, int32_t amount) {
  BossStatInfo& b = touch(kind);
  b.income_gold += amount;
  b.dirty = true;
}

void room_stats::add_boss_chip(int32_t kind, int32_t amount, int32_t chip_gold_value) {
  BossStatInfo& b = touch(kind);
  b.outlay_chip += amount;
  // Chips are turned into gold at the value passed with this call, so later changes of value do
  // not touch earlier sums: 3 chips at 500 add 1500.
  b.chip_to_gold += amount * chip_gold_value;
  b.dirty = true;
}

void room_stats::add_boss_dimensity(int32_t kind, int32_t amount) {
  BossStatInfo& b = touch(kind);
  b.release_dimensity += amount;
  b.dirty = true;
}

void room_stats::add_boss_kill(int32_t kind) {
  BossStatInfo& b = touch(kind);
  b.kills += 1;
  b.dirty = true;
}

void room_stats::add_boss_hit_person_time(int32_t kind) {
  BossStatInfo& b = touch(kind);
  b.hit_person_time += 1;
  b.dirty = true;
}

void room_stats::add_boss_item_use(int32_t kind, int32_t item_kind) {
  BossStatInfo& b = touch(kind);
  if (item_kind == kItemLock) {
    b.item_lock += 1;
  } else if (item_kind == kItemViolent) {
    b.item_violent += 1;
  } else {
    // Leaves before the dirty flag, so another item causes no write, though touch may already have
    // created the record.
    return;
  }
  b.dirty = true;
}

void room_stats::add_boss_hitter(int32_t kind, player_id_t player_id, db_base* game_db) {
  BossStatInfo& b = touch(kind);
  // The insert doubles as the test for a first hit, so a player who goes on hitting the same boss
  // kind costs no further database writes that day.
  if (!b.hitters.insert(player_id).second || !game_db) return;
  const bson_doc query = bson_doc()
                             .add("date", today_stamp())
                             .add("roomId", room_id_)
                             .add("fishId", b.boss_id)
                             .add("playerId", static_cast<long long>(player_id));
  (void)game_db->update(tbl_personTimeGlobalDay, query, bson_doc().add("$set", bson_doc().add("val", 1)), true,
                        false);
}

void room_stats::load_boss_hitters(db_base& game_db) {
  std::vector<bson_doc> found;
  game_db.find(found, tbl_personTimeGlobalDay, bson_doc().add("date", today_stamp()).add("roomId", room_id_));
  for (const bson_doc& doc : found) {
    const auto fish = doc.get("fishId");
    const auto player = doc.get("playerId");
    // Documents lacking a numeric fish or player id are passed over and the rest still load.
    if (!fish || !player || !fish->is_number() || !player->is_number()) continue;
    // Restored hitters do not set the dirty flag, so loading alone does not lead to a log write.
    touch(fish->number_as_int32()).hitters.insert(static_cast<uint32_t>(player->number_as_int32()));
  }
}

void room_stats::write_boss_stats(fish_space::db_log* log, int64_t day) {
  if (!log) return;
  for (auto& [kind, b] : bosses_) {
    if (!b.dirty) continue;
    fish_space::boss_stat_row row;
    row.bossId = b.boss_id;
    row.income_gold = b.income_gold;
    row.totalReleaseGold = b.release_gold;
    row.outlay_chip = b.outlay_chip;
    row.bossItemLock = b.item_lock;
    row.bossItemViolent = b.item_violent;
    row.hitBossPersonTime = b.hit_person_time;
    row.chipToGold = b.chip_to_gold;
    row.boss_count = b.boss_count;
    row.bossDieCount = b.kills;
    row.totalReleaseDimensity = b.release_dimensity;
    // This is the number of distinct hitters so far, not since the last write, because clear keeps
    // the set; the other counters start again from zero.
    row.globalHitPerson = static_cast<int32_t>(b.hitters.size());
    log->write_room_boss_stat(room_id_, row, day);
    // Also lowers the dirty flag, so the kind is skipped until a counter changes again.
    b.clear();
  }
}

void room_stats::add_item_use(uint32_t player_id, int32_t item_id, int32_t count) {
  // Both map levels are created on first use, starting the count at 0. The player id is cast
  // because the map is keyed by int.
  item_use_[static_cast<int>(player_id)][item_id] += count;
}

void room_stats::write_item_use(fish_space::db_log* log) {
  if (log) log->write_room_item_consume(item_use_, room_id_);
  // Emptied even without a log database, unlike the fish and boss records, which then stay for a
  // later write.
  item_use_.clear();
}
