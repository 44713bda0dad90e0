/*
 * Runs the wheel for a player and keeps the counters that go to the log. Each spin draws a slot,
 * takes a ticket, counts the slot and pays it, in that order; heartbeat collects these counts and
 * the received tickets, writes them together and starts a new interval.
 */
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_sys.h"

#include <algorithm>
#include <string>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/lucky_lottery/lucky_lottery_records.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/weight_random.h"
#include "sshare/tables/m_luckturncfg.h"

int LuckyLotterySys::lottery(fish_space::logic_player* who, bool all, std::vector<int32_t>& drawn) {
  if (!who) return kNoTicket;
  fish_space::item_owner* player = &fish_space::item_owner_of(*who);
  const int64_t held = player->get_item_count(kTicketItem);
  if (held <= 0) return kNoTicket;

  // The slots are the rows present, so a gap in the IDs neither shifts the odds nor
  // lands a spin on a missing row.
  const M_LuckTurnCFG* table = M_LuckTurnCFG::instance();
  // Both vectors grow together, so an index drawn from weights names the same row in slots. With
  // weights 10, 0 and 30 for IDs 1 to 3, the lists hold two entries and index 1 means ID 3.
  std::vector<const M_LuckTurnCFGData*> slots;
  std::vector<int> weights;
  for (int32_t id = 1; id <= static_cast<int32_t>(table->getSize()); ++id) {
    const M_LuckTurnCFGData* row = table->getData(id);
    if (!row || row->mWeight <= 0) continue;
    slots.push_back(row);
    weights.push_back(row->mWeight);
  }
  WeightRandom wheel;
  if (slots.empty() || !wheel.init(weights)) return kNoSlot;

  // Fixed before the first draw, so tickets that a slot pays out during the run do not lengthen
  // it.
  const int64_t spins = all ? held : 1;
  drawn.reserve(drawn.size() + static_cast<std::size_t>(spins));
  for (int64_t spin = 0; spin < spins; ++spin) {
    // Drawn before the ticket is taken, so a failed draw costs the player nothing for this spin.
    const int index = drawSlot(wheel);
    if (index < 0 || index >= static_cast<int>(slots.size())) return kNoSlot;
    // The ticket of this spin only: a run that stops keeps the tickets of the spins not drawn.
    if (!player->add_item(kTicketItem, -1, kReasonLuckyWheel, std::string())) return spin == 0 ? kNoTicket : kDrawn;
    const M_LuckTurnCFGData& row = *slots[static_cast<std::size_t>(index)];
    // Slots with an ID above 10 are still drawn and paid; they just have no counter.
    if (row.mID >= 1 && row.mID <= kCountedSlots) ++slotCounts[static_cast<std::size_t>(row.mID - 1)];
    drawn.push_back(row.mID);
    // A failed payment is only logged: the ticket stays spent, the slot stays in the result and
    // the run goes on.
    if (!player->add_item(row.mItem, row.mCount, kReasonLuckyWheel, std::string())) {
      get_logger()->errorFmt("LuckyLotterySys::lottery slot %d item %d count %d not paid to player %lld", row.mID,
                             row.mItem, row.mCount, static_cast<long long>(player->get_player_id()));
    }
  }
  return kDrawn;
}

int LuckyLotterySys::drawSlot(const WeightRandom& wheel) { return wheel.randIndex(); }

void LuckyLotterySys::init() {
  sinceWrite_ = 0.0;
  received_ = 0;
  slotCounts.fill(0);
}

void LuckyLotterySys::heartbeat(double elapsed) {
  sinceWrite_ += elapsed;
  if (sinceWrite_ < kWriteSeconds) return;
  if (fish_space::db_log* log = log_db()) {
    fish_space::WelfareLotteryStat stat;
    stat.ticketOutlay = received_;
    std::copy(slotCounts.begin(), slotCounts.end(), stat.rewards);
    fish_space::write_welfare_lottery(*log, stat);
  }
  // The counters restart even when there was no log database to write to. The accumulator drops
  // its excess as well: 59.5 plus 1.0 gives 60.5, and the next interval begins at 0, not 0.5.
  received_ = 0;
  slotCounts.fill(0);
  sinceWrite_ = 0.0;
}

int32_t LuckyLotterySys::slot_count(int32_t id) const {
  return id >= 1 && id <= kCountedSlots ? slotCounts[static_cast<std::size_t>(id - 1)] : 0;
}
