// The player's item use, torpedo trades and the leave settlements (item_use_mgr).
#include <boost/format.hpp>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/items/bullethead_draw.h"
#include "game_brinemor/items/item_bag.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/play/play_events.h"
#include "game_brinemor/player/item_use_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/player_lobby.h"
#include "game_brinemor/player/new_player_record.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/tables/fish_bulletheadcfg.h"
#include "game_brinemor/tables/fish_roomcfg.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "msg_type_def.pb.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/tables/m_itemcfg.h"
#include "sshare/tables/m_synthesis.h"

namespace fish_space {

namespace {

constexpr int kSuccess = msg_type_def::e_rmt_success;
constexpr int kFail = msg_type_def::e_rmt_fail;
constexpr int kUnknown = msg_type_def::e_rmt_unknow;
constexpr int kItemNotEnough = msg_type_def::e_rmt_item_not_enough;
constexpr int kChipNotEnough = msg_type_def::e_rmt_chip_not_enough;
constexpr int kUsing = msg_type_def::e_rmt_using;
constexpr int kDiamondNotEnough = msg_type_def::e_rmt_diamond_not_enough;

// Items with a fixed meaning here.
constexpr int kTorpedoCategory = 17;
// Items that cannot be used while the drill is held.
constexpr int32_t kBlockedByDrill[] = {17, 5, 27, 1005, 1006};
// Cards bought with diamonds when none is held; the first two cost 1 diamond while
// skill 9 gives a bonus.
constexpr int32_t kBoughtOnTheSpot[] = {5, 8, 9, 17};
// These ids are compared only after the item passed kBoughtOnTheSpot, so an id added here alone
// never gets the 1 diamond price.
constexpr int32_t kCheapWithSkill[] = {kLockCard, kFreezeCard};
constexpr int kSkillCheapCards = 9;
constexpr int kSkillFreeLock = 13;
constexpr int kSkillFreeViolent = 14;
// One use takes one unit in every room.
constexpr int32_t kUnitsPerUse = 1;

// Change reasons.
constexpr int32_t kReasonBuyCard = 14;
constexpr int32_t kReasonItemExchange = 92;
constexpr int32_t kReasonLeaveSettlement = 93;
constexpr int32_t kReasonCompose = 100;
constexpr int32_t kReasonDrill = 107;
constexpr int32_t kReasonTorpedoBag = 110;

// The consumption statistics of a card bought with diamonds.
constexpr int kConsumeCardBuy = 7;
constexpr int kMoneyDiamond = 2;

// The drill's payout on leave: r percent of the base, r drawn within these bounds.
constexpr int kDrillShareLow = 45;
constexpr int kDrillShareHigh = 50;

// A "TelephoneDrop" needs four entries for its ticket drop.
constexpr std::size_t kTicketDropSize = 4;

// The unopened torpedoes settled on leave, in order; the second one tells the client.
struct bag_torpedo {
  int32_t item_id;
  bool notify;
};
// The notify flag goes to change_gold_now as its last argument, so the gold for 1005 is booked
// with false and the gold for 1006 with true.
constexpr bag_torpedo kBagTorpedoes[] = {{1005, false}, {1006, true}};

// Host text keys of the settlement mails.
constexpr const char* kMailSender = "Mail_From";
constexpr const char* kDrillMailTitle = "zty1";
constexpr const char* kDrillMailContent = "zty2";
constexpr const char* kTorpedoMailTitle = "xsyj1";
constexpr const char* kTorpedoMailContent = "xsyj2";

// The list size N is deduced from the array, so ids can be added to a list above without touching
// any count.
template <std::size_t N>
bool is_one_of(int32_t id, const int32_t (&ids)[N]) {
  return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Run on 64-bit products before they are narrowed to int32_t; without it a large count could wrap
// into a small or negative amount.
bool fits_int32(int64_t value) { return value >= INT32_MIN && value <= INT32_MAX; }

int draw(int low, int high) { return enable_random<mt19937>::get_instance()->rand(low, high); }

// Seated, with the skill's bonus or an item of the room's list held.
bool has_free_card(const logic_player& player, int skill_id, const std::vector<int>& free_items) {
  if (!player.get_table()) return false;
  if (player.get_skill_addition(skill_id) != 0) return true;
  for (int item : free_items) {
    if (player.get_item_count(item) > 0) return true;
  }
  return false;
}

// Needs a table with a room config; the lock card and the violent card each pair their own skill
// with their own item list of the room, and any other item is never free.
bool is_free_use(const logic_player& player, int32_t item_id) {
  const i_player_table* table = player.get_table();
  const Fish_RoomCFGData* room = table ? table->get_room_cfg() : nullptr;
  if (!room) return false;
  if (item_id == kLockCard) return has_free_card(player, kSkillFreeLock, room->mFreeLockId);
  if (item_id == kViolentCard) return has_free_card(player, kSkillFreeViolent, room->mFreeViolentId);
  return false;
}

// A torpedo row that can be exchanged: category 17 with at least one chip per torpedo.
const M_ItemCFGData* exchangeable_torpedo(int32_t item_id) {
  // Null stands for both an unknown item and a row that fails the test, so callers need one check.
  // The lower bound on mDebris keeps a torpedo from being traded for zero or negative chips.
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
  return row && row->mItemCategory == kTorpedoCategory && row->mDebris >= 1 ? row : nullptr;
}

// A missing lobby or an unknown key becomes an empty string, because building a std::string from a
// null pointer is undefined.
std::string host_text(player_lobby* lobby, const char* key) {
  const char* text = lobby ? lobby->host_text(key) : nullptr;
  return text ? text : "";
}

// The mail that tells the player what a settlement paid: the content pattern filled with
// the value. A pattern that does not take exactly one value is sent as it stands.
void send_settlement_mail(logic_player& player, const char* title_key, const char* content_key, int64_t value) {
  player_lobby* lobby = lobby_door(player.get_lobby());
  const std::string title = host_text(lobby, title_key);
  const std::string sender = host_text(lobby, kMailSender);
  const std::string pattern = host_text(lobby, content_key);
  std::string content = pattern;
  if (!pattern.empty()) {
    // boost::format throws when the pattern is malformed or its placeholders do not match the one
    // value. content already holds the raw pattern, so the catch has just to log, and the mail
    // still goes out.
    try {
      content = (boost::format(pattern) % value).str();
    } catch (const std::exception& e) {
      get_logger()->errorFmt("settlement mail %s of player %lld: pattern \"%s\" does not fit the value %lld (%s)",
                             content_key, static_cast<long long>(player.get_player_id()), pattern.c_str(), static_cast<long long>(value),
                             e.what());
    }
  }
  if (lobby) lobby->send_player_mail(title, sender.c_str(), content, player.get_player_id());
}

}  // namespace

// Runs in a fixed order: the drill block, then a free use or a purchase if none is held, then the
// bag's own use, then the accounting for a purchase. Each early return comes before anything is
// paid, so it needs no undo and leaves out_count untouched.
int item_use_mgr::handle_use_item(int32_t item_id, int32_t* out_count, use_item_context* context) {
  logic_item_bag* bag = player_.get_item_bag();
  if (!bag) return kFail;
  const int32_t use_count = kUnitsPerUse;
  if (is_one_of(item_id, kBlockedByDrill) && bag->get_item_count(kDrillItem) > 0) return kFail;
  bool free_use = false;
  int64_t bought_for = -1;  // the diamonds paid for a card bought for this use
  // A held card is used up first, even where the room would give the use for free; the free and
  // bought paths are for an empty stack.
  if (bag->get_item_count(item_id) <= 0) {
    if (is_free_use(player_, item_id)) {
      free_use = true;
    } else if (is_one_of(item_id, kBoughtOnTheSpot)) {
      const boost::shared_ptr<TurretMgr> turrets = player_.get_turret_mgr();
      if (!turrets) return kFail;
      // Tested before the price and the payment, so a card whose skill still runs costs no
      // diamonds.
      if (turrets->isSkillActive(item_id)) return kUsing;
      const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item_id);
      if (!row) {
        get_logger()->errorFmt("use item %d of player %lld: no M_ItemCFG row to price it", item_id, static_cast<long long>(player_.get_player_id()));
        return kFail;
      }
      int64_t price = static_cast<int64_t>(row->mDiamondValue) * use_count;
      // Replaces the table price outright: a card worth 10 diamonds costs 1 while the bonus is not
      // 0.
      if (player_.get_skill_addition(kSkillCheapCards) != 0 && is_one_of(item_id, kCheapWithSkill)) price = 1;
      if (player_.get_diamond() < price) return kDiamondNotEnough;
      // The card goes in before the diamonds go out, so a bag that refuses it costs the player
      // nothing. bought_for then stays -1, and use_item below gives the answer for a card that is
      // not there.
      if (bag->add_item(item_id, use_count, kReasonBuyCard, std::string()) == logic_item_bag::kAddDone) {
        (void)player_.add_item(kDiamondItem, -price, kReasonBuyCard, std::string());
        bought_for = price;
      }
    }
  }
  const int32_t result = bag->use_item(item_id, use_count, free_use, context);
  // Compared with 0 and not with "greater than 0", since a table price of 0 is still a purchase
  // whose card must be taken back when the use is refused.
  if (bought_for >= 0) {
    if (result == kSuccess) {
      if (db_log* log = log_db()) log->write_fish_consume(kConsumeCardBuy, kMoneyDiamond, bought_for);
    } else if (bag->consume_item(item_id, use_count, kReasonBuyCard)) {
      // A refused use keeps nothing of the purchase made for it.
      (void)player_.add_item(kDiamondItem, bought_for, kReasonBuyCard, std::string());
    } else {
      get_logger()->errorFmt("use item %d of player %lld: the use was refused (%d) and the card bought for it "
                             "cannot be taken back",
                             item_id, static_cast<long long>(player_.get_player_id()), result);
    }
  }
  if (out_count) *out_count = use_count;
  // A free use skips the task progress and the new player's step, even when it succeeds.
  if (free_use) return result;
  if (result == kSuccess) {
    if (item_id == kLockCard) NewPlayerRecordMgr::newPlayerRecordStep11(&player_);
    player_.add_task_progress(1, 1, item_id, 0);
  }
  return result;
}

// Takes the needed items first and adds the made ones second. With count 3, mneedCount 5 and
// mitemCount 2, it uses up 15 and makes 6.
int item_use_mgr::torpedo_compose(int32_t recipe_id, int32_t count) {
  const M_SynthesisData* recipe = M_Synthesis::instance()->getData(recipe_id);
  // Counts below 1 are refused here, as a zero or negative product would pass the stock check
  // below and turn the taking step around.
  if (!recipe || count < 1 || recipe->mneedCount < 1 || recipe->mitemCount < 1) return kFail;
  const int64_t need = static_cast<int64_t>(count) * recipe->mneedCount;
  const int64_t made = static_cast<int64_t>(count) * recipe->mitemCount;
  if (!fits_int32(need) || !fits_int32(made)) return kFail;
  if (player_.get_item_count(recipe->mneedItem) < need) return kItemNotEnough;
  if (player_.use_item(recipe->mneedItem, static_cast<int32_t>(need), kReasonCompose) != kSuccess) return kFail;
  if (!player_.add_item(recipe->mitemId, made, kReasonCompose, std::string())) {
    // The made items were refused: what was used up goes back.
    if (!player_.add_item(recipe->mneedItem, need, kReasonCompose, std::string())) {
      get_logger()->errorFmt("compose %d of player %lld: %lld of item %d used up and not returned", recipe_id,
                             static_cast<long long>(player_.get_player_id()), static_cast<long long>(need), recipe->mneedItem);
    }
    return kFail;
  }
  // Fired after both steps have gone through, so listeners never hear of a compose that was rolled
  // back.
  play::fire(play::item_composed{player_, recipe->mitemId, static_cast<int32_t>(made)});
  if (db_log* log = log_db()) log->write_item_compose(recipe_id);
  return kSuccess;
}

// Type 1 sells torpedoes for chips and every other value buys them. Both directions use the same
// rate: with mDebris 500, 3 torpedoes stand against 1500 chips.
int item_use_mgr::torpedo_exchange(int32_t item_id, int32_t count, int32_t type) {
  if (count < 1) return kFail;
  const M_ItemCFGData* row = exchangeable_torpedo(item_id);
  // Without a row chips is 0 and passes the range check; each branch tests the row itself, which
  // lets a seller who lacks the item get kItemNotEnough before the row matters.
  const int64_t chips = row ? static_cast<int64_t>(count) * row->mDebris : 0;
  if (!fits_int32(chips)) return kFail;
  // A second step that fails undoes the first; a failed undo is logged.
  const auto undo = [this, item_id](int32_t undone, int64_t amount) {
    if (!player_.add_item(undone, amount, kReasonItemExchange, std::string())) {
      get_logger()->errorFmt("torpedo exchange %d of player %lld: %lld of item %d taken and not returned", item_id,
                             static_cast<long long>(player_.get_player_id()), static_cast<long long>(amount), undone);
    }
  };
  if (type == 1) {
    if (player_.get_item_count(item_id) < count) return kItemNotEnough;
    if (!row) return kFail;
    const int taken = player_.use_item(item_id, count, kReasonItemExchange);
    // The player's own refusal code is passed on unchanged, and nothing has been taken yet that
    // would need an undo.
    if (taken != kSuccess) return taken;
    if (!player_.add_item(kChipItem, chips, kReasonItemExchange, std::string())) {
      undo(item_id, count);
      return kFail;
    }
    // The signs follow the player's side: a sale of 3 at 500 is logged as -3 torpedoes and 1500
    // chips, a purchase as 3 and -1500.
    if (db_log* log = log_db()) log->write_chip_exchange(&player_.log_view(), item_id, -count, static_cast<int>(chips));
    return kSuccess;
  }
  if (!row) return kFail;
  if (player_.get_chip() < chips) return kChipNotEnough;
  if (!player_.add_item(kChipItem, -chips, kReasonItemExchange, std::string())) return kFail;
  if (!player_.add_item(item_id, count, kReasonItemExchange, std::string())) {
    undo(kChipItem, chips);
    return kUnknown;
  }
  if (db_log* log = log_db()) log->write_chip_exchange(&player_.log_view(), item_id, count, -static_cast<int>(chips));
  return kSuccess;
}

int item_use_mgr::remove_item(int32_t item_id, int32_t reason) {
  logic_item_bag* bag = player_.get_item_bag();
  // A missing bag and a refused clear_item both give kFail. The leave settlements rely on this
  // result to decide whether they may pay.
  return bag && bag->clear_item(item_id, reason) ? kSuccess : kFail;
}

void item_use_mgr::check_bankrupt() {
  const TurretMgr* turrets = player_.peek_turret_mgr();
  // All conditions must hold together: shots still in flight may yet bring gold, so a player at 0
  // gold is not bankrupt until they are gone.
  if (!turrets || !turrets->isBulletEmpty() || player_.get_gold_value() != 0) return;
  i_player_table* table = player_.get_table();
  if (!table) return;
  table->write_player_asset_log(player_);
  player_.report_first_visit_bankrupt();
}

// Removes the drill first, then draws the share, pays the gold, sends the mail and books the same
// value as the table's outlay for the fish.
void item_use_mgr::settle_drill_on_leave() {
  logic_item_bag* bag = player_.get_item_bag();
  i_player_table* table = player_.get_table();
  if (!table || !table->get_room_cfg() || !bag || bag->get_item_count(kDrillItem) <= 0) return;
  // Only a drill taken from the bag is paid, so a failed removal cannot pay it twice.
  if (remove_item(kDrillItem, kReasonLeaveSettlement) != kSuccess) {
    get_logger()->errorFmt("drill of player %lld not settled: it could not be removed", static_cast<long long>(player_.get_player_id()));
    return;
  }
  // Held by reference, so the reset of start_score at the end reaches the player's own record and
  // not a copy.
  logic_player::drill_drop& drop = player_.get_drop_scratch();
  const int share = draw(kDrillShareLow, kDrillShareHigh);
  // The leading double keeps the whole product in floating point, where integers could overflow. A
  // fish_score of 200 at turret rate 10, room rate 1 and share 50 gives 200 * 0.01 * 10 * 1 * 50 =
  // 1000.
  const double base = static_cast<double>(static_cast<uint32_t>(drop.fish_score)) * 0.01 *
                      player_.get_turret_rate() * player_.get_room_rate() * share;
  // Clamped before the cast, because converting a double outside the int32_t range is undefined.
  // The cast drops the fraction, so 1234.9 pays 1234.
  const auto value = static_cast<int32_t>(std::clamp<double>(base, INT32_MIN, INT32_MAX));
  get_logger()->infoFmt("玩家离线结算钻头 基本公式值 %d", value);
  (void)player_.change_gold_now(value, kReasonDrill, false);
  send_settlement_mail(player_, kDrillMailTitle, kDrillMailContent, value);
  table->add_drill_outlay(drop.fish_id, value);
  drop.start_score = 0;
}

// Settles each listed torpedo on its own: one that is not held or cannot be removed is passed
// over, and the loop goes on to the next.
void item_use_mgr::calRandGoldInBag() {
  logic_item_bag* bag = player_.get_item_bag();
  if (!bag) return;
  for (const bag_torpedo& torpedo : kBagTorpedoes) {
    if (bag->get_item_count(torpedo.item_id) <= 0) continue;
    // Only a stack taken from the bag is paid, so a failed removal cannot pay it twice.
    if (remove_item(torpedo.item_id, kReasonLeaveSettlement) != kSuccess) {
      get_logger()->errorFmt("torpedo %d of player %lld not settled: it could not be removed", torpedo.item_id,
                             static_cast<long long>(player_.get_player_id()));
      continue;
    }
    const Fish_BulletHeadCFGData* row = Fish_BulletHeadCFG::instance()->getData(torpedo.item_id);
    if (!row) {
      get_logger()->errorFmt("TorpedoSys::calRandGoldInBag, not find bullethead %d", torpedo.item_id);
      return;
    }
    const std::size_t drop_size = row->mTelephoneDrop.size();
    // Zero or one entry passes without a message; two or three are logged as a bad config. Either
    // way the draw below still runs and the gold is still paid.
    if (drop_size > 1 && drop_size < kTicketDropSize) {
      get_logger()->errorFmt("Fish_BulletHeadCFG %d: \"TelephoneDrop\" has %zu entries, 4 needed; no ticket drop",
                             torpedo.item_id, drop_size);
    }
    // One draw is made for each torpedo id, after its removal; the number held is not handed to
    // it.
    const bullethead_draw drawn = draw_bullethead_reward(*row, player_);
    if (drawn.tickets != 0) (void)player_.add_item(kTicketItem, drawn.tickets, kReasonTorpedoBag, std::string());
    const int gold = drawn.gold;
    (void)player_.change_gold_now(gold, kReasonTorpedoBag, torpedo.notify);
    // The mail names the gold alone; tickets from the same draw are added to the player without
    // being mentioned in it.
    send_settlement_mail(player_, kTorpedoMailTitle, kTorpedoMailContent, gold);
  }
}

}  // namespace fish_space
