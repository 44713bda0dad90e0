#include "game_brinemor/systems/lucky_lottery/lucky_lottery_sys.h"

#include <string>

#include "game_brinemor/player/logic_player.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/weight_random.h"
#include "sshare/tables/m_luckturncfg.h"

int LuckyLotterySys::lottery(fish_space::logic_player* player, bool all, std::vector<int32_t>& drawn) {
  if (!player) return kNoTicket;
  const int64_t held = player->get_item_count(kTicketItem);
  if (held <= 0) return kNoTicket;

  // The slots are the rows present, so a gap in the IDs neither shifts the odds nor
  // lands a spin on a missing row.
  const M_LuckTurnCFG* table = M_LuckTurnCFG::instance();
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

  const int64_t spins = all ? held : 1;
  if (!player->add_item(kTicketItem, -spins, kReasonLuckyWheel, std::string())) return kNoTicket;
  drawn.reserve(drawn.size() + static_cast<std::size_t>(spins));
  for (int64_t spin = 0; spin < spins; ++spin) {
    const int index = wheel.randIndex();
    if (index < 0 || index >= static_cast<int>(slots.size())) return kNoSlot;
    const M_LuckTurnCFGData& row = *slots[static_cast<std::size_t>(index)];
    if (row.mID >= 1 && row.mID <= kCountedSlots) ++slotCounts[static_cast<std::size_t>(row.mID - 1)];
    drawn.push_back(row.mID);
    if (!player->add_item(row.mItem, row.mCount, kReasonLuckyWheel, std::string())) {
      get_logger()->errorFmt("LuckyLotterySys::lottery slot %d item %d count %d not paid to player %lld", row.mID,
                             row.mItem, row.mCount, static_cast<long long>(player->get_player_id()));
    }
  }
  return kDrawn;
}

int32_t LuckyLotterySys::slot_count(int32_t id) const {
  return id >= 1 && id <= kCountedSlots ? slotCounts[static_cast<std::size_t>(id - 1)] : 0;
}
