/*
 * Turns the use of a torpedo item into either a payout drawn in the bag or a strike on the owner's
 * table, chosen by the request's where_use. Both paths fill one TorpedoHitResult, take their
 * answer from the torpedo settlement and read gold and tickets back from it. A strike passes its
 * table checks first, then gathers and removes the fish it hits, and only then settles. Recording
 * comes after settlement because the ranking is fed with the settled gold, and the rank points go
 * back into the result that the strike broadcasts.
 */
#include <boost/make_shared.hpp>

#include <vector>

#include "fish_logic.pb.h"
#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/fish/fish_mgr.h"
#include "game_brinemor/fish/logic_fish.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/items/item_kinds.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/items/torpedo_doors.h"
#include "game_brinemor/play/group_deaths.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "sshare/frame/logger.h"

namespace fish_space {

namespace {

using namespace item_use_result;

// where_use of a torpedo opened in the bag.
constexpr int32_t kUseInBag = 2;
// The only attack mode a torpedo strikes a table with, and the rooms it may.
constexpr int kStrikeRoomTypes[] = {1, 3, 4};
constexpr int32_t kRankTorpedo = 96;
constexpr int32_t kRankItem = 91;
constexpr int32_t kReasonTickets = 2;
constexpr int32_t kTaskTorpedoGold = 101;

bool is_strike_room(const Fish_RoomCFGData& room) {
  for (int type : kStrikeRoomTypes) {
    if (room.mRoomType == type) return true;
  }
  return false;
}

}  // namespace

int logic_item_torpedo::on_used() {
  if (!owner_) return kNotUsed;
  const int32_t id = static_cast<int32_t>(get_int(item_id));
  // Looked up before where_use is examined, so a torpedo without a row answers 2 in the bag too,
  // although only the strike reads the row's attack mode.
  const Fish_BulletHeadCFGData* row = Fish_BulletHeadCFG::instance()->getData(id);
  if (!row) {
    get_logger()->errorFmt("logic_item_torpedo::on_used, cannot find bullet: %d", id);
    return kFail;
  }
  // A use without a request's context shows nothing.
  use_item_context unseen;
  use_item_context& context = use_context_ ? *use_context_ : unseen;
  // The fallback context keeps where_use at -1, so a use without a request goes down the strike
  // path.
  if (context.where_use != kUseInBag) return strike_at_table(row->mAttackMode, context);

  const auto torpedoes = GlobalSysMgr::get_instance()->get_sys<torpedo_settlement>();
  if (!torpedoes) return kFail;
  TorpedoHitResult result;
  // Only the warhead and the player are filled in: nothing was hit, so the fish count and score
  // stay as constructed.
  result.warhead_id = id;
  result.player = owner_;
  const int answer = torpedoes->calRandGoldInBag(result);
  context.score = result.getReward(TorpedoHitResult::kRewardGold);
  const int32_t tickets = result.getReward(TorpedoHitResult::kRewardTicket);
  if (tickets != 0) context.rewards[kTicketItem] += tickets;
  // A settlement that paid nothing is not a use the ranking counts.
  if (answer != 0) record_use(result, context);
  return answer;
}

int logic_item_torpedo::strike_at_table(int32_t attack_mode, use_item_context& context) {
  i_player_table* table = owner_->get_table();
  const Fish_RoomCFGData* room = table ? table->get_room_cfg() : nullptr;
  // The refusals here and just below come before hit_fishes, so they leave the fish, the kill
  // quests and the ranking untouched. A null table yields a null room, so passing this test also
  // proves that table can be dereferenced.
  if (attack_mode != kStrikeBulletHead || !room || !is_strike_room(*room)) return kFail;
  fish_mgr* fishes = table->get_fish_mgr();
  if (!fishes || table->in_boss_stage()) return kFail;

  TorpedoHitResult result;
  const int answer = hit_fishes(*fishes, attack_mode, *table, result, context);
  if (answer != kSuccess) return answer;

  // Has to run before the message is filled, since it stores the rank points and added points that
  // set_total_point and set_add_point read from the result.
  record_use(result, context);
  const int32_t gold = result.getReward(TorpedoHitResult::kRewardGold);
  const player_id_t player_id = owner_->get_player_id();
  table->notice_use_torpedo(player_id, gold, result.warhead_id);
  auto msg = boost::make_shared<fish_protocols::packetl2c_bc_fishs_die>();
  msg->set_player_id(static_cast<int32_t>(player_id));
  msg->set_die_type(kDieTypeTorpedo);
  msg->set_torpedoid(result.warhead_id);
  msg->set_total_score(gold);
  msg->set_total_ticket(result.getReward(TorpedoHitResult::kRewardTicket));
  msg->set_total_point(result.rank_points);
  msg->set_add_point(result.rank_added_points);
  table->broadcast(static_cast<uint16_t>(msg->packet_id()), msg);
  return answer;
}

int logic_item_torpedo::hit_fishes(fish_mgr& fishes, int32_t attack_mode, i_player_table& table,
                                   TorpedoHitResult& result, use_item_context& context) {
  const player_id_t player_id = owner_->get_player_id();
  // The spawner hears of the deaths after the walk: it may change the sea.
  std::vector<int> died;
  // Two hit fish scoring 30 and 50 leave count 2 and fish_score 80 for the settlement. This filter
  // and remove_by_bullet_head take the same attack mode and have to agree, or fish would be scored
  // without being removed.
  for (const auto& [fish_id, fish] : fishes.get_fishes()) {
    if (!fish || !fish->can_hit_by_bullet_head(attack_mode)) continue;
    ++result.count;
    result.fish_score += fish->get_score();
    if (const Fish_FishCFGData* kind = fish->get_fish_cfg()) table.update_kill_quests(player_id, *kind);
    died.push_back(fish->get_fish_id());
  }
  for (int kind : died) table.tell_spawners_fish_died(kind);
  // Kept out of the walk because erasing entries inside the range-for would invalidate its
  // iterator.
  fishes.remove_by_bullet_head(attack_mode);

  result.warhead_id = static_cast<int32_t>(get_int(item_id));
  result.player = owner_;
  const auto torpedoes = GlobalSysMgr::get_instance()->get_sys<torpedo_settlement>();
  // Without the settlement system the answer is 0, and strike_at_table then returns before any
  // recording or broadcast.
  const int answer = torpedoes ? torpedoes->torpedoHitFish(result) : kNotUsed;
  // The strike's tickets are listed and paid even when there are none.
  const int32_t tickets = result.getReward(TorpedoHitResult::kRewardTicket);
  context.rewards[kTicketItem] += tickets;
  (void)owner_->add_item(kTicketItem, tickets, kReasonTickets, "");
  return answer;
}

void logic_item_torpedo::record_use(TorpedoHitResult& result, use_item_context& context) {
  const int32_t gold = result.getReward(TorpedoHitResult::kRewardGold);
  int32_t added = 0;
  int32_t points = 0;
  // Without a ranking system both numbers stay 0, yet the context entry, the result and the task
  // progress are still written.
  if (const auto ranking = GlobalSysMgr::get_instance()->get_sys<torpedo_ranking>()) {
    points = result.warhead_id == kRankTorpedo
                 ? ranking->recordTorpedo96(result.warhead_id, gold, owner_->get_host_player(), &added)
                 : ranking->recordTorpedo(result.warhead_id, gold, owner_->get_host_player(), &added);
  }
  context.rewards[kRankItem] = points;
  result.setRankRecord(points, added);
  // Progress is reported as the gold won, not as one per use: a torpedo that paid 5000 passes
  // 5000.
  owner_->add_task_progress(kTaskTorpedoGold, gold, 0, 0);
}

}  // namespace fish_space
