/*
 * Makes bag items by category and carries out what the kinds do when used or expired. A table maps
 * each category to a pooled maker, and a second table gives the cards their skill bonus and use
 * counter. Card uses test for a running skill first, then apply the effect, set the turret skill
 * state and list an in-use copy in the bag with the same end time. Gifts and colour eggs pay
 * through the owner's add_item and show drawn rewards in the request's context. Answers other than
 * 1 keep the bag from consuming the item, so checks belong ahead of effects.
 */
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/items/item_kinds.h"

#include <boost/format.hpp>

#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/bullethead_draw.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/palace_record.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/frame/weight_random.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_rechangecfg.h"

namespace fish_space {

namespace {

using namespace item_use_result;

// Gives the makers one common signature, so that their addresses fit in the table below; the
// pointer to the concrete kind converts to the base on return.
template <class Kind>
boost::shared_ptr<logic_item> make_kind() {
  return EnableObjPool<Kind>::create();
}

// The kinds by ItemCategory, one line each.
struct kind_entry {
  int32_t category;
  boost::shared_ptr<logic_item> (*make)();
};
// The numbers are categories, not item ids: 17 here is the torpedo, while the violent card, whose
// item id is 17, is made through category 11. A new kind needs a line here, otherwise
// make_item_of_category answers empty for it.
const kind_entry kKinds[] = {
    {4, &make_kind<logic_item_count_accumulation>},
    {5, &make_kind<logic_item_time_accumulation>},
    {6, &make_kind<logic_item_time_accumulation>},
    {22, &make_kind<logic_item_time_accumulation>},
    {11, &make_kind<logic_item_powercard>},
    {13, &make_kind<LogicItemCallUp>},
    {17, &make_kind<logic_item_torpedo>},
    {25, &make_kind<logic_item_activity>},
    {55, &make_kind<logic_item_activity>},
    {28, &make_kind<LogicItemExchangeStone>},
    {53, &make_kind<logic_item_color_egg>},
    {54, &make_kind<logic_item_gift>},
};

constexpr int32_t kPlainCard = 6;
constexpr int32_t kCallUpCard = 9;

// The cards by item id: the skill whose turret bonus lengthens the effect (0 for none) and
// the use counter a use raises (none for a null member).
struct card_entry {
  int32_t item_id;
  int skill_bonus;
  // A pointer to member, so this constant table can name a counter without being tied to one
  // owner; count_use applies it to the owner at hand.
  uint16_t item_owner::item_use_counts::*counter;
};
// The call-up card is listed only for its counter: LogicItemCallUp shares count_use but takes its
// duration from TimeCD alone.
const card_entry kCards[] = {
    {kLockCard, 10, &item_owner::item_use_counts::lock},
    {kPlainCard, 0, nullptr},
    {kFreezeCard, 8, &item_owner::item_use_counts::froze},
    {kCallUpCard, 0, &item_owner::item_use_counts::call},
    {kViolentCard, 7, &item_owner::item_use_counts::violent},
};

const card_entry* find_card(int32_t item_id) {
  for (const card_entry& card : kCards) {
    if (card.item_id == item_id) return &card;
  }
  return nullptr;
}

// Does nothing for an id outside the table or for the plain card, whose counter is null. Callers
// run it only after the effect has succeeded, so refused uses are not counted.
void count_use(item_owner& owner, int32_t item_id) {
  const card_entry* card = find_card(item_id);
  if (card && card->counter) ++(owner.get_item_use_counts().*(card->counter));
}

constexpr int32_t kReasonItemUse = 79;
// The weight of the gift's draws that the drawn rewards leave to drawing nothing.
constexpr int kGiftDrawTotal = 10000;

int64_t kind_now() { return ToolHelper::get_instance()->getTime(); }

i_player_table* table_of(const item_owner* owner) { return owner ? owner->get_table() : nullptr; }

// An in-use copy of a card: its own kind, bound like the card with a count of 0, ending at
// end_time. Empty when the pool is out.
template <class Kind>
boost::shared_ptr<logic_item> make_using_copy(item_owner* owner, int32_t item_id, logic_item_bag* bag,
                                              int64_t end_time) {
  boost::shared_ptr<Kind> copy = EnableObjPool<Kind>::create();
  // Also empty when the item has no M_ItemCFG row, because init then answers false.
  if (!copy || !copy->init(owner, item_id, bag, 0)) return boost::shared_ptr<logic_item>();
  // Must follow init, which resets the end time to 0, and precede add_using_item, which starts
  // watching the end found in the copy.
  copy->set_int(logic_item::end_time, end_time);
  return copy;
}

void set_skill_state(TurretMgr& turrets, int32_t item_id, int64_t end_time) {
  (void)turrets.updateSkillState({item_id, static_cast<int32_t>(end_time), false});
}

}  // namespace

boost::shared_ptr<logic_item> make_item_of_category(int32_t category) {
  for (const kind_entry& kind : kKinds) {
    if (kind.category == category) return kind.make();
  }
  return boost::shared_ptr<logic_item>();
}

// Power cards.

int logic_item_powercard::on_used() {
  if (!owner_ || !cfg_) return kFail;
  const boost::shared_ptr<TurretMgr> turrets = owner_->get_turret_mgr();
  if (!turrets) return kFail;
  const int32_t id = static_cast<int32_t>(get_int(item_id));
  // The lock card is refused while either the lock or the violent skill runs. The violent card
  // asks only about its own skill, so it can start while a lock is running.
  if (id == kLockCard ? turrets->isSkillActive(kLockCard) || turrets->isSkillActive(kViolentCard)
                      : turrets->isSkillActive(id)) {
    return kUsing;
  }

  const card_entry* card = find_card(id);
  // With a TimeCD of 20 and a skill addition of 5 the effect lasts 25 seconds; a card whose
  // skill_bonus is 0 gets the plain 20.
  const int32_t seconds = cfg_->mTimeCD + (card && card->skill_bonus ? owner_->get_skill_addition(card->skill_bonus) : 0);
  const int64_t at = kind_now();
  const int64_t end = at + seconds;
  // Made before any effect, so an exhausted pool ends the use with nothing changed. The copy is
  // not listed until the switch has passed.
  boost::shared_ptr<logic_item> copy = make_using_copy<logic_item_powercard>(owner_, id, bag_, end);
  if (!copy) return kFail;
  get_logger()->infoFmt("使用道具结束时间:%d 当前时间:%d", static_cast<int32_t>(end), static_cast<int32_t>(at));

  switch (id) {
    case kPlainCard:
      if (bag_) {
        // A plain-card copy can still be listed after its skill has ended, until the bag's tick
        // removes it. It takes the new end so that it does not expire ahead of the copy added
        // below.
        if (boost::shared_ptr<logic_item> listed = bag_->find_using_item(kPlainCard)) listed->set_int(end_time, end);
      }
      set_skill_state(*turrets, id, end);
      break;
    case kFreezeCard: {
      // Asked before the scene or the skill state is touched; a refusal simply drops the unlisted
      // copy. Success also proves there is a table, because check_freeze answers 2 without one, so
      // the next line may dereference it.
      const int allowed = check_freeze();
      if (allowed != kSuccess) return allowed;
      table_of(owner_)->freeze_scene(static_cast<double>(seconds));
      set_skill_state(*turrets, id, end);
      break;
    }
    case kLockCard:
    case kViolentCard:
      set_skill_state(*turrets, id, end);
      break;
    default:
      break;
  }
  if (bag_) bag_->add_using_item(copy);

  // Lock, violent and plain cards also work away from a table; only the boss-stage tally is
  // skipped then.
  if (i_player_table* table = table_of(owner_)) table->count_boss_item_use(id);
  count_use(*owner_, id);
  return kSuccess;
}

bool logic_item_powercard::is_using() {
  if (!owner_ || !cfg_) return false;
  const boost::shared_ptr<TurretMgr> turrets = owner_->get_turret_mgr();
  if (!turrets) return false;
  const int32_t id = static_cast<int32_t>(get_int(item_id));
  // Lock and violent count as one here: either card reports in use while either skill runs, which
  // is wider than the test on_used makes for the violent card.
  if (id == kLockCard || id == kViolentCard) {
    return turrets->isSkillActive(kLockCard) || turrets->isSkillActive(kViolentCard);
  }
  return turrets->isSkillActive(id);
}

int logic_item_powercard::check_freeze() const {
  const i_player_table* table = table_of(owner_);
  return table ? table->can_use_power_card() : kFail;
}

// Call-up cards.

int LogicItemCallUp::on_used() {
  if (!owner_) return kNotUsed;
  const boost::shared_ptr<TurretMgr> turrets = owner_->get_turret_mgr();
  if (!turrets) return kFail;
  const int32_t id = static_cast<int32_t>(get_int(item_id));
  if (turrets->isSkillActive(id)) return kUsing;
  if (id != kCallUpCard || !cfg_) return kFail;
  // The fish is called before anything is recorded, so a refusal leaves the counter, the skill
  // state and the in-use list as they were, and its code is passed on.
  const int result = call_up();
  if (result != kSuccess) return result;

  count_use(*owner_, id);
  const int64_t end = kind_now() + cfg_->mTimeCD;
  set_skill_state(*turrets, id, end);
  boost::shared_ptr<logic_item> copy = make_using_copy<LogicItemCallUp>(owner_, id, bag_, end);
  // A missing copy does not fail the use, unlike with the power cards: the fish is already called
  // up and the skill state set, so the answer stays 1.
  if (copy && bag_) bag_->add_using_item(copy);
  return result;
}

bool LogicItemCallUp::is_using() {
  if (!owner_ || !cfg_) return false;
  const boost::shared_ptr<TurretMgr> turrets = owner_->get_turret_mgr();
  return turrets && turrets->isSkillActive(static_cast<int32_t>(get_int(item_id)));
}

int LogicItemCallUp::call_up() {
  i_player_table* table = table_of(owner_);
  if (!table) return kFail;
  // The table is asked first so that its own refusal code reaches the player instead of a general
  // 2.
  const int allowed = table->can_call_up();
  if (allowed != kSuccess) return allowed;
  return table->call_up(owner_->get_player_id());
}

// Exchange stones.

int LogicItemExchangeStone::on_used() {
  if (!owner_) return kNotUsed;
  return play::add_palace_exchange(owner_->get_player_id()) ? kSuccess : kFail;
}

// Gifts.

int logic_item_gift::on_used() {
  // Only the first Parameter entry is used, as the key of the gift row. The row and owner checks
  // all come before the first payment, so a refused gift pays nothing.
  if (!cfg_ || cfg_->mParameter.empty()) return kFail;
  const M_RechangeCFGData* gift = M_RechangeCFG::instance()->getData(cfg_->mParameter.front());
  if (!gift) return kFail;
  if (!owner_) return kNotUsed;

  // A fixed item without its count is not paid.
  const std::size_t fixed = std::min(gift->mItemID.size(), gift->mItemCount.size());
  for (std::size_t i = 0; i < fixed; ++i) {
    (void)owner_->add_item(gift->mItemID[i], gift->mItemCount[i], kReasonItemUse, "");
  }

  const std::vector<float>& draws = gift->mPackageProbability;
  // The list is flat, three floats per reward; the division drops one or two trailing values that
  // do not form a full triple.
  const std::size_t triples = draws.size() / 3;
  std::vector<int> weights;
  weights.reserve(triples + 1);
  int sum = 0;
  // Each triple's third value, cut to a whole number, is its weight. Weights 2500 and 1500 sum to
  // 4000, so the entry added after the loop weighs 6000 and index 2 stands for drawing nothing.
  for (std::size_t k = 0; k < triples; ++k) {
    const int weight = static_cast<int>(draws[k * 3 + 2]);
    weights.push_back(weight);
    sum += weight;
  }
  // Weights beyond the draw total leave nothing to drawing nothing, never a negative share.
  weights.push_back(std::max(0, kGiftDrawTotal - sum));
  WeightRandom random;
  const int drawn = random.init(weights) ? random.randIndex() : -1;
  // Rejects both the -1 of a failed init and the last index, which has no triple behind it.
  if (drawn >= 0 && static_cast<std::size_t>(drawn) < triples) {
    const int32_t item = static_cast<int32_t>(draws[drawn * 3]);
    const int32_t count = static_cast<int32_t>(draws[drawn * 3 + 1]);
    (void)owner_->add_item(item, count, kReasonItemUse, "");
    // Only the drawn reward is shown; the fixed items above are paid without being listed in the
    // context.
    if (use_context_) use_context_->rewards.emplace(item, count);
  }
  return kSuccess;
}

// Colour eggs.

int logic_item_color_egg::on_used() {
  if (!owner_) return kNotUsed;
  const int32_t id = static_cast<int32_t>(get_int(item_id));
  const Fish_BulletHeadCFGData* row = Fish_BulletHeadCFG::instance()->getData(id);
  if (!row) {
    get_logger()->errorFmt("calColorEgg, not find bullethead %d", id);
    // Answers 0 before anything is drawn or paid, so the bag keeps the egg.
    return kNotUsed;
  }
  const bullethead_draw drawn = draw_bullethead_reward(*row, *owner_);
  // Goes with both payments as their log text, tying them to the egg: id 1200 gives
  // "color_egg_ID:1200".
  const std::string text = (boost::format("color_egg_ID:%1%") % id).str();
  if (use_context_) use_context_->rewards[kGoldItem] += drawn.gold;
  (void)owner_->add_item(kGoldItem, drawn.gold, kReasonItemUse, text);
  // Tickets are listed and paid only when won, whereas the gold entry above is written for each
  // egg opened.
  if (drawn.ticket_won) {
    if (use_context_) use_context_->rewards[kTicketItem] += drawn.tickets;
    (void)owner_->add_item(kTicketItem, drawn.tickets, kReasonItemUse, text);
  }
  return kSuccess;
}

// Timed items.

void logic_item_time_accumulation::on_expired() {
  if (!owner_) return;
  constexpr int32_t kResetDaily = 1;
  constexpr int32_t kResetWeekly = 2;
  constexpr int32_t kReasonDailyEnd = 94;
  constexpr int32_t kReasonWeeklyEnd = 93;
  const int32_t rule = cfg_ ? cfg_->mResetSettings : 0;
  // Read before the reset at the end, because the record needs the amount that is being lost.
  const int64_t count = get_int(item_count);
  // Items under other reset rules lose their count without a record. For a daily item with 3 left,
  // the record carries count 3, change -3 and reason 94.
  if (rule == kResetDaily || rule == kResetWeekly) {
    if (db_log* log = log_db()) {
      log->write_player_item(&owner_->log_view(), static_cast<int>(get_int(item_id)), owner_->get_room_id(), count,
                             static_cast<int>(-count), rule == kResetDaily ? kReasonDailyEnd : kReasonWeeklyEnd, "");
    }
  }
  // Only the count is cleared here; taking the expired item out of the bag and the document is
  // left to the bag's tick.
  set_int(item_count, 0);
}

}  // namespace fish_space
