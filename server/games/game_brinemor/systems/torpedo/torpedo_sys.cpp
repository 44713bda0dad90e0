/*
 * Turns torpedoes into gold and tickets, pays the player and reports the result. A warhead_settle
 * event runs through torpedoHitFish, which chooses a range from the config row, draws the gold,
 * credits it and rolls for tickets; calRandGoldInBag takes its amounts from draw_bullethead_reward
 * and adds both as items. The two paths share the reward event, the reason codes and the
 * statistics packet. Apart from them, heartbeat drives a timer that rereads the stored gold
 * ranges, which goldRanges hands out; torpedoHitFish does not use those.
 */
#include "game_brinemor/systems/torpedo/torpedo_sys.h"

#include <boost/format.hpp>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "game_brinemor/fish/hit_reward.h"
#include "game_brinemor/items/bullethead_draw.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/systems/torpedo/torpedo_records.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "sshare/db/db_game.h"
#include "sshare/db/db_names.h"
#include "sshare/db/db_worker.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/event_manager.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/weight_random.h"

namespace {

constexpr int32_t kSettled = 1;
constexpr int32_t kNotSettled = 0;
constexpr int32_t kOwnReasonTorpedoA = 1005;
constexpr int32_t kOwnReasonTorpedoB = 1006;
constexpr int32_t kGoldHoopTorpedo = 96;
constexpr int32_t kTaskGoldHoopGold = 75;
constexpr std::size_t kBuffRange = 2;
constexpr std::size_t kTriple = 3;
// TelephoneDrop: {unused, least tickets, most tickets, chance in ten-thousandths}.
constexpr std::size_t kTicketDropSize = 4;
constexpr int kReportBuffer = 16;

// The torpedoes of the daily buff item and of the bonus item (its count is a percentage).
struct torpedo_items {
  int32_t torpedo_id;
  int32_t daily_buff;  // 0: none
  int32_t bonus;
};
// A torpedo without a row here still pays, but has neither buff nor bonus.
constexpr torpedo_items kTorpedoItems[] = {
    {24, 163, 209},
    {25, 165, 210},
    {26, 166, 211},
    {27, 0, 212},
};

const torpedo_items* items_of(int32_t torpedo_id) {
  for (const torpedo_items& t : kTorpedoItems) {
    if (t.torpedo_id == torpedo_id) return &t;
  }
  return nullptr;
}

int32_t reason_of(int32_t torpedo_id) {
  return torpedo_id == kOwnReasonTorpedoA || torpedo_id == kOwnReasonTorpedoB ? TorpedoSys::kReasonOwnTorpedo
                                                                             : TorpedoSys::kReasonTorpedo;
}

// One triple {least, most, weight} of the list drawn by weight; false when the list holds
// no triple of positive weight.
bool draw_range(const std::vector<int>& list, int& least, int& most) {
  // Weights sit at indexes 2, 5, 8 and so on, and an incomplete last triple is ignored. With {10,
  // 20, 1, 50, 80, 3} the weights are {1, 3}; picking index 1 gives least = list[3] = 50 and most
  // = list[4] = 80.
  std::vector<int> weights;
  for (std::size_t at = 2; at < list.size(); at += kTriple) weights.push_back(list[at]);
  WeightRandom draw;
  const int picked = draw.init(weights) ? draw.randIndex() : -1;
  if (picked < 0) return false;
  least = list[static_cast<std::size_t>(picked) * kTriple];
  most = list[static_cast<std::size_t>(picked) * kTriple + 1];
  return true;
}

// The module's player behind an item owner: the one its host player is bound to, as for
// every packet of that player.
fish_space::logic_player* bound_logic_player(fish_space::item_owner* owner) {
  return fish_space::logic_of(owner ? owner->get_host_player() : nullptr);
}

// The document's two numbers as a range; none unless both are there.
std::optional<std::pair<int32_t, int32_t>> stored_range(const bson_doc& doc, const char* least, const char* most) {
  const std::optional<bson_elem> low = doc.get(least);
  const std::optional<bson_elem> high = doc.get(most);
  if (!low || !high || !low->is_number() || !high->is_number()) return std::nullopt;
  return std::make_pair(low->number_as_int32(), high->number_as_int32());
}

}  // namespace

void TorpedoSys::init() {
  (void)subscriptions_.add(play::subscribe<&TorpedoSys::on_warhead_settle>(this));
  rangeTimer_.start();
  rangeTimer_.setInterval(kGoldRangePeriod);
  // The timer only repeats the read; load() asks for the first one.
  rangeTimer_.setCallback([this](OverTimer*) { loadGoldRanges(); });
}

bool TorpedoSys::load() {
  // The outcome is not waited for: load succeeds whatever the read brings, and goldRanges()
  // returns nothing until an answer has been taken in.
  loadGoldRanges();
  return true;
}

void TorpedoSys::heartbeat(double elapsed) { rangeTimer_.update(elapsed); }

void TorpedoSys::loadGoldRanges() {
  // One read at a time: a timer tick that comes before the answer is dropped. The answer clears
  // the flag on failure too, so a later tick can try again.
  if (rangesAsked_) return;
  rangesAsked_ = true;
  auto answer = [this, alive = alive_.watch()](bool ok, std::vector<bson_doc> found) {
    // The answer may come after the system is gone, so this test must stay ahead of every use of a
    // member.
    if (alive.expired()) return;
    rangesAsked_ = false;
    if (!ok) {
      get_logger()->error("TorpedoSys::loadGoldRanges: brinemorBulletHead not read, the gold ranges kept");
      return;
    }
    takeGoldRanges(found);
  };
  read_sorted_later(*db_game::get_instance(), tbl_brinemorBulletHead, bson_doc(), bson_doc().add("torpedoId", 1), 0,
                    std::move(answer), sel_torpedo_gold_limits);
}

void TorpedoSys::takeGoldRanges(const std::vector<bson_doc>& found) {
  // The map is replaced as a whole: a torpedo no longer stored loses its ranges, and a successful
  // but empty answer leaves none.
  goldRanges_.clear();
  for (const bson_doc& doc : found) {
    const std::optional<bson_elem> id = doc.get("torpedoId");
    if (!id || !id->is_number()) continue;
    // If two documents carry the same id, the later one overwrites both ranges, even with an empty
    // one.
    torpedo_gold_ranges& ranges = goldRanges_[id->number_as_int32()];
    ranges.kill = stored_range(doc, "goldKillMin", "goldKillMax");
    ranges.use = stored_range(doc, "goldUseMin", "goldUseMax");
  }
}

// Returns a copy, so the caller's value survives the next reread. Either range inside it may still
// be empty.
std::optional<torpedo_gold_ranges> TorpedoSys::goldRanges(int32_t torpedo_id) const {
  auto found = goldRanges_.find(torpedo_id);
  if (found == goldRanges_.end()) return std::nullopt;
  return found->second;
}

void TorpedoSys::on_warhead_settle(play::warhead_settle& kill) {
  TorpedoHitResult settled;
  settled.warhead_id = kill.warhead_id;
  settled.count = 1;
  settled.fish_score = kill.fish_score;
  settled.player = &fish_space::item_owner_of(kill.player);
  // A refused settlement leaves the event untouched. On success the gold has already been
  // credited, and the fields below only pass on the amounts.
  if (torpedoHitFish(settled) != kSettled) return;
  kill.settled = true;
  kill.gold = settled.getReward(TorpedoHitResult::kRewardGold);
  kill.ticket = settled.getReward(TorpedoHitResult::kRewardTicket);
}

// Everything that can refuse the hit comes before the buff item is taken or anything is paid; from
// there on the method always settles. Keep new checks above that point, or a refused hit could
// cost the player the item.
int32_t TorpedoSys::torpedoHitFish(TorpedoHitResult& result) {
  CLOG* log = get_logger();
  const int32_t id = result.warhead_id;
  const Fish_BulletHeadCFGData* row = Fish_BulletHeadCFG::instance()->getData(id);
  fish_space::logic_player* logic = bound_logic_player(result.player);
  fish_space::item_owner* player = fish_space::item_owner_or_null(logic);
  if (!row || !player) {
    log->errorFmt("鱼雷打鱼失败鱼雷数据未找到 鱼雷id: %d", id);
    return kNotSettled;
  }
  const torpedo_items* items = items_of(id);
  // True only with a table row, which is why items is used below without a null test. Torpedo 27
  // has daily_buff 0 and so is never buffed.
  const bool buffed = items && items->daily_buff != 0 && player->get_item_count(items->daily_buff) != 0;
  const double contribution = player->ContributionValue().get();
  log->infoFmt("鱼雷阈值:%d 当前贡献:%f", row->mThreshold, contribution);

  int least = 0;
  int most = 0;
  if (buffed) {
    // The list is checked before the item is taken, so a short list costs the player nothing.
    if (row->mEverydayBuff.size() < kBuffRange) {
      log->errorFmt("每日鱼雷BUFF获取错误！ 鱼雷ID:%d data->mEverydayBuff.size()：%d", id,
                    static_cast<int>(row->mEverydayBuff.size()));
      return kNotSettled;
    }
    least = row->mEverydayBuff[0];
    most = row->mEverydayBuff[1];
  } else {
    // A contribution equal to the threshold counts as low: with a threshold of 500, 500.0 draws
    // from mNoContributeRandParam and 500.5 from mRandParam.
    const bool low_contribution = !(contribution > row->mThreshold);
    if (!draw_range(low_contribution ? row->mNoContributeRandParam : row->mRandParam, least, most)) {
      log->errorFmt("鱼雷打鱼失败鱼雷金币范围无权重 鱼雷id: %d", id);
      return kNotSettled;
    }
  }
  // The plain torpedo reason is enough here: 1005 and 1006, which reason_of treats differently,
  // have no row in kTorpedoItems and cannot be buffed.
  if (buffed) {
    (void)player->clear_bag_item(items->daily_buff, kReasonTorpedo);
  }

  auto* random = enable_random<mt19937>::get_instance();
  int32_t gold = random->rand(least, most);
  const int64_t bonus = items ? player->get_item_count(items->bonus) : 0;
  // The fraction is cut off: 333 gold with 10 bonus items gives 333 + 33.3 = 366.3, paid as 366.
  // The task progress, event, credit and report below all use this raised amount.
  if (bonus != 0) gold = static_cast<int32_t>(gold + gold * 0.01 * static_cast<double>(bonus));
  result.addReward(TorpedoHitResult::kRewardGold, gold);
  if (id == kGoldHoopTorpedo) player->add_task_progress(kTaskGoldHoopGold, gold, 0, 0);
  fireReward(*logic, gold);

  const int32_t tickets = rollTickets(*row, *player);
  if (tickets != 0) result.addReward(TorpedoHitResult::kRewardTicket, tickets);
  (void)player->change_gold_now(gold, reason_of(id), true);
  report(kStatShot, *player, id, gold, tickets);
  return kSettled;
}

int32_t TorpedoSys::rollTickets(const Fish_BulletHeadCFGData& row, fish_space::item_owner& player) {
  const std::vector<int>& drop = row.mTelephoneDrop;
  // A short list means no ticket drop, and protects the fixed indexes below.
  if (drop.size() < kTicketDropSize) return 0;
  auto* random = enable_random<mt19937>::get_instance();
  const int roll = random->rand_10000();
  int32_t tickets = 0;
  // With {0, 5, 10, 2500} a roll of 2499 wins and 2500 does not. What counts as the tickets is the
  // value roll_tombola_drop returns, not the number drawn from 5 to 10.
  if (roll < drop[3]) tickets = player.roll_tombola_drop(random->rand(drop[1], drop[2]), false);
  get_logger()->infoFmt("鱼雷掉落话费概率:%d 随机数:%d 掉落数量:%d", drop[3], roll, tickets);
  return tickets;
}

int32_t TorpedoSys::calRandGoldInBag(TorpedoHitResult& result) {
  const Fish_BulletHeadCFGData* row = Fish_BulletHeadCFG::instance()->getData(result.warhead_id);
  if (!row) {
    get_logger()->errorFmt("TorpedoSys::calRandGoldInBag, not find bullethead %d", result.warhead_id);
    return kNotSettled;
  }
  fish_space::logic_player* logic = bound_logic_player(result.player);
  fish_space::item_owner* player = fish_space::item_owner_or_null(logic);
  // Without a bound player the gold is only recorded in the result: nothing is added to a bag,
  // fired or reported, yet the call counts as settled.
  if (!player) {
    result.addReward(TorpedoHitResult::kRewardGold,
                     enable_random<mt19937>::get_instance()->rand(row->mGoldUseMin, row->mGoldUseMax));
    return kSettled;
  }
  const bullethead_draw drawn = draw_bullethead_reward(*row, *player);
  result.addReward(TorpedoHitResult::kRewardGold, drawn.gold);
  fireReward(*logic, drawn.gold);
  if (drawn.ticket_won) result.addReward(TorpedoHitResult::kRewardTicket, drawn.tickets);
  // Read back from the result, so the bag and the report get the amounts the caller will find
  // there. The reward keys also serve as the item ids in add_item.
  const int32_t gold = result.getReward(TorpedoHitResult::kRewardGold);
  const int32_t tickets = result.getReward(TorpedoHitResult::kRewardTicket);
  const std::string text = (boost::format("torpedoId:%1%") % result.warhead_id).str();
  const int32_t reason = reason_of(result.warhead_id);
  (void)player->add_item(TorpedoHitResult::kRewardGold, gold, reason, text);
  (void)player->add_item(TorpedoHitResult::kRewardTicket, tickets, reason, text);
  report(kStatBag, *player, result.warhead_id, gold, tickets);
  return kSettled;
}

// Both callers fire this before they pay the gold, and nothing is read back from the event, so a
// handler's change to it does not alter the amount paid.
void TorpedoSys::fireReward(fish_space::logic_player& player, int32_t gold) {
  fish_space::HitRewardEventData reward;
  reward.gold = gold;
  play::fire(play::reward_paid{nullptr, player, reward, this});
}

void TorpedoSys::report(int32_t sub_kind, fish_space::item_owner& player, int32_t torpedo_id, int32_t gold,
                        int32_t tickets) {
  // One positive amount is enough to send: 0 gold with 3 tickets is reported, 0 with 0 is not.
  if (gold <= 0 && tickets <= 0) return;
  CMemoryBuffer buffer(kReportBuffer);
  // The order of these six ints is the packet's layout, so whoever reads it must follow the same
  // order. The player id is narrowed to 32 bits.
  for (int32_t value : {kStatTorpedo, sub_kind, static_cast<int32_t>(player.get_player_id()), torpedo_id, gold, tickets})
    buffer.writeInt(value);
  play::fire(play::statistics{buffer, nullptr, nullptr, nullptr});
}
