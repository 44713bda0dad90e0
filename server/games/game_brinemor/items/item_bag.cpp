/*
 * Keeps a player's items as rows and carries them from adding through use to expiry. add_item
 * sends currencies, turrets and wings to the owner and turns the rest into a new or changed row;
 * use_item lets the item act and then, if its config says so, takes it off through consume_item.
 * These changes pass through store_item or store_count_change, which write the row at once away
 * from a table and only mark the items field while the owner is at one. Watched items share
 * next_due_, the earliest known end, so update can return early.
 */
#include "game_brinemor/items/item_bag.h"

#include <algorithm>
#include <vector>

#include "game_brinemor/base/engine_services.h"
#include "game_brinemor/base/item_ids.h"
#include "game_brinemor/items/item_kinds.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/play/ticket_time.h"
#include "game_brinemor/play/player_table.h"
#include "game_brinemor/turret/turret_mgr.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_space {

namespace {

const saved_row kItemRows[] = {
    {"item_id", e_field_int32, nullptr},
    {"item_count", e_field_int32, nullptr},
    {"end_time", e_field_time, nullptr},
};

constexpr int32_t kIgnoredItem = 7;
constexpr int32_t kTicketRoomTimeItem = 244;

// The built-in cards: power cards held by every bag.
constexpr int32_t kCategoryPowerCard = 11;
// Cards whose uses at a table the room tallies.
constexpr int32_t kTalliedCards[] = {5, 6, 8, 9, 17};

// e_msg_result_def answers of a use.
constexpr int32_t kUseDone = 1;
constexpr int32_t kUseBossStage = 84;
constexpr int32_t kUseNotEnough = 86;

// The reason of a use's consumption: 79, or the first line that matches.
constexpr int32_t kReasonUsed = 79;
struct use_reason {
  int32_t category;  // 0: any
  int32_t item;      // 0: any
  int32_t reason;
};
// Searched from the top, so an earlier line wins: item 1005 gives 110 whatever its category, and
// an item of category 16 that is neither 1005 nor 1006 gives 2.
const use_reason kUseReasons[] = {
    {0, 1005, 110},
    {0, 1006, 110},
    {16, 0, 2},
};

int32_t use_reason_of(const M_ItemCFGData& row) {
  for (const use_reason& r : kUseReasons) {
    if ((r.category == 0 || r.category == row.mItemCategory) && (r.item == 0 || r.item == row.mItemId)) {
      return r.reason;
    }
  }
  return kReasonUsed;
}

template <std::size_t N>
bool listed(const int32_t (&list)[N], int32_t value) {
  return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

// Item categories with a rule of their own.
constexpr int kCategoryCountedTimed = 4;
constexpr int kCategoryTorpedo = 17;
constexpr int kCategoryTurret = 16;
constexpr int kCategoryWing = 64;
// A repeated add moves only the end time of these, while category 4 has its end moved and its
// count raised.
constexpr int kTimedCategories[] = {5, 6, 22};

bool is_timed_category(int category) {
  for (int c : kTimedCategories) {
    if (c == category) return true;
  }
  return false;
}

// Currencies: the count goes to the player, nothing enters the bag.
struct currency_category {
  int category;
  bool (*pay)(item_owner& player, int32_t count, int32_t reason);
};
// is_currency_category reads this table too, so a category added here also stops being a bag item.
// add_item returns right after the payment, so no row and no item log entry of the bag follows.
const currency_category kCurrencies[] = {
    {1, [](item_owner& p, int32_t n, int32_t r) { return p.change_gold_via_proxy(n, r, false); }},
    {2, [](item_owner& p, int32_t n, int32_t r) { return p.change_diamond(n, r, 0); }},
    {3, [](item_owner& p, int32_t n, int32_t r) { return p.change_ticket(n, r, 0); }},
    {20, [](item_owner& p, int32_t n, int32_t r) { return p.change_chip(n, r, 0); }},
    {62, [](item_owner& p, int32_t n, int32_t r) { return p.change_goldingot(n, r, 0); }},
    {63, [](item_owner& p, int32_t n, int32_t r) { return p.change_tombola(n, r, 0); }},
    {106, [](item_owner& p, int32_t n, int32_t r) { return p.change_redpacket(n, r, 0); }},
    {107, [](item_owner& p, int32_t n, int32_t r) { return p.change_jdchip(n, r, 0); }},
    {108, [](item_owner& p, int32_t n, int32_t r) { return p.change_dragonball(n, r, 0); }},
    {109, [](item_owner& p, int32_t n, int32_t r) { return p.change_glorycrystal(n, r, 0); }},
};

constexpr int64_t kWeekSeconds = 604800;
constexpr int64_t kThirtyDaysSeconds = 2592000;

// Midnight of the first day of next month, in local time. December needs its own case: from 15
// December 2024 it gives 1 January 2025, where month + 1 would be 13.
time_t first_of_next_month() {
  const boost::gregorian::date today = ToolHelper::get_instance()->getToday();
  const int month = today.month();
  const int year = today.year();
  return month == 12 ? mktime_local(year + 1, 1, 1, 0, 0, 0) : mktime_local(year, month + 1, 1, 0, 0, 0);
}

// An add's move of a held item's "end_time" by "ResetSettings": 1, 2 and 5 set an absolute
// end, 3 and 4 extend the current one; other settings leave it.
struct time_rule {
  int setting;
  int64_t (*end)(int64_t current);
};
// Settings 3 and 4 count from the stored end, not from now, so time left is kept: an end three
// days ahead becomes ten days ahead with setting 3.
const time_rule kTimeRules[] = {
    {1, [](int64_t) { return static_cast<int64_t>(getTomorrowZeroTime()); }},
    {2, [](int64_t) { return static_cast<int64_t>(ToolHelper::get_instance()->getNextMondayTime()); }},
    {3, [](int64_t current) { return current + kWeekSeconds; }},
    {4, [](int64_t current) { return current + kThirtyDaysSeconds; }},
    {5, [](int64_t) { return static_cast<int64_t>(first_of_next_month()); }},
};

// Null means that the setting moves nothing, and the caller leaves the end as it is.
const time_rule* find_time_rule(int setting) {
  for (const time_rule& rule : kTimeRules) {
    if (rule.setting == setting) return &rule;
  }
  return nullptr;
}

// A new item's "end_time" by "ResetSettings"; the settings 1 to 5 name an end and have
// the item watched.
int64_t today_zero() { return static_cast<int64_t>(ToolHelper::get_instance()->getTodayZeroTime()); }
// Settings 3 and 4 count from today's midnight: an item made at 18:00 with setting 3 lasts six
// days and six hours, not seven full days. The argument is not used, as a new item has no earlier
// end.
const time_rule kNewItemEnds[] = {
    {1, [](int64_t) { return static_cast<int64_t>(getTomorrowZeroTime()); }},
    {2, [](int64_t) { return static_cast<int64_t>(ToolHelper::get_instance()->getNextMondayTime()); }},
    {3, [](int64_t) { return today_zero() + kWeekSeconds; }},
    {4, [](int64_t) { return today_zero() + kThirtyDaysSeconds; }},
    {5, [](int64_t) { return static_cast<int64_t>(first_of_next_month()); }},
};

const time_rule* find_new_item_end(int setting) {
  for (const time_rule& rule : kNewItemEnds) {
    if (rule.setting == setting) return &rule;
  }
  return nullptr;
}

int64_t now() { return ToolHelper::get_instance()->getTime(); }

}  // namespace

logic_item::logic_item() : row_object(kItemRows, std::size(kItemRows)) {}

// The owner must be set before the cards are made, because init hands it to each of them.
void logic_item_bag::set_owner(item_owner* owner, field_base* items_field) {
  owner_ = owner;
  items_field_ = items_field;
  make_builtin_cards();
}

// Makes the cards anew with the given maker, or with make_item_of_category for a null one. Items
// already in the bag keep the kind they were made with.
void logic_item_bag::set_kind_maker(kind_maker make) {
  make_kind_ = make;
  make_builtin_cards();
}

// Replaces all three cards. They live in members of their own and do not pass through store_item.
// A pointer still held to a former card is no longer recognised by is_builtin.
void logic_item_bag::make_builtin_cards() {
  const kind_maker make = make_kind_ ? make_kind_ : make_item_of_category;
  boost::shared_ptr<logic_item>* cards[] = {&builtin_lock_card_, &builtin_violent_card_, &builtin_freeze_card_};
  const int32_t ids[] = {kLockCard, kViolentCard, kFreezeCard};
  for (std::size_t i = 0; i < std::size(ids); ++i) {
    *cards[i] = make(kCategoryPowerCard);
    // init returns false for an id without a config row, yet the card stays in its slot.
    if (*cards[i]) (void)(*cards[i])->init(owner_, ids[i], this, 1);
  }
}

// Compares addresses, not ids: a stored item with the id of a lock card is not built in, so its
// use can consume it.
bool logic_item_bag::is_builtin(const logic_item* item) const {
  return item && (item == builtin_lock_card_.get() || item == builtin_violent_card_.get() ||
                  item == builtin_freeze_card_.get());
}

int32_t logic_item_bag::owner_player_id() const {
  return owner_ ? static_cast<int32_t>(owner_->get_player_id()) : 0;
}

bool logic_item_bag::is_bound() { return get_key_value() != 0; }

// 0 stands for no key, given without an owner or while the owner has no host player; is_bound then
// answers false.
int32_t logic_item_bag::get_key_value() {
  return owner_ && owner_->get_host_player() ? static_cast<int32_t>(owner_->get_player_id()) : 0;
}

bson_doc logic_item_bag::get_owner_query() { return bson_doc().add(get_key_name(), static_cast<int>(get_key_value())); }

int32_t logic_item_bag::get_item_count(int32_t id) const {
  boost::shared_ptr<logic_item> item = find_item(id);
  return item ? static_cast<int32_t>(item->get_int(logic_item::item_count)) : 0;
}

bool logic_item_bag::is_currency_category(int32_t category) {
  for (const currency_category& c : kCurrencies) {
    if (c.category == category) return true;
  }
  return false;
}

int32_t logic_item_bag::get_bag_item_count(int32_t id) const {
  return is_bag_item(id) ? get_item_count(id) : 0;
}

// An id without a config row is not a bag item either, so get_bag_item_count answers 0 for it.
bool logic_item_bag::is_bag_item(int32_t id) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(id);
  return row && !is_currency_category(row->mItemCategory);
}

int64_t logic_item_bag::get_item_end_time(int32_t id) const {
  boost::shared_ptr<logic_item> item = find_item(id);
  return item ? item->get_int(logic_item::end_time) : 0;
}

// Changes the end in memory only. The caller follows with watch_end, since the new end may be the
// earliest one, and with store_item.
void logic_item_bag::apply_time_rule(logic_item& item, const M_ItemCFGData& row) {
  if (const time_rule* rule = find_time_rule(row.mResetSettings)) {
    item.set_int(logic_item::end_time, rule->end(item.get_int(logic_item::end_time)));
  }
}

// Passes the seconds left, not the end itself: an end one hour after now gives 3600, and an end
// already past gives a negative number.
void logic_item_bag::set_ticket_room_time(const logic_item& item) {
  if (!owner_) return;
  play::set_ticket_time(owner_ ? owner_->get_player_id() : 0, static_cast<double>(item.get_int(logic_item::end_time) - now()));
}

// Only makes the item; add_item puts it into the bag. Null means that the id has no config row or
// that the maker gave nothing for the category.
boost::shared_ptr<logic_item> logic_item_bag::create_item(int32_t id, int32_t count) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(id);
  if (!row) return boost::shared_ptr<logic_item>();
  const int category = row->mItemCategory;
  boost::shared_ptr<logic_item> item = (make_kind_ ? make_kind_ : make_item_of_category)(category);
  if (!item) {
    get_logger()->errorFmt("create_item error mItemCategory:%d pid:%d", category, owner_player_id());
    return item;
  }
  (void)item->init(owner_, id, this, count);
  // This has to follow init, which writes 0 into end_time and would wipe out an end set earlier.
  // Items of other categories keep that 0 and get no watch here.
  const bool timed = is_timed_category(category);
  if (category == kCategoryCountedTimed || timed) {
    if (const time_rule* rule = find_new_item_end(row->mResetSettings)) {
      item->set_int(logic_item::end_time, rule->end(0));
      item->start_expiry_watch();
      watch_end(*item);
    }
  }
  return item;
}

// A loaded row does not pass through create_item, so its end is brought into next_due_ here;
// otherwise a watched one could pass its end unnoticed.
void logic_item_bag::keep_loaded(int32_t id, const boost::shared_ptr<game_object>& obj) {
  row_container<logic_item>::keep_loaded(id, obj);
  if (obj) watch_end(static_cast<const logic_item&>(*obj));
}

// Can only bring next_due_ nearer. If an end moves from 100 to 200, next_due_ may stay at 100; the
// pass at 100 then finds nothing expired and works out 200 itself.
void logic_item_bag::watch_end(const logic_item& item) {
  if (item.is_watched()) next_due_ = std::min<int64_t>(next_due_, item.get_int(logic_item::end_time));
}

// A negative count consumes and a zero count changes nothing. kAddIgnored is the answer for item 7
// and for a currency that was not paid, kAddNoRow for an id without a config row, and kAddFailed
// for too few held, a turret or wing not granted, or an item that could not be made.
int logic_item_bag::add_item(int32_t id, int32_t count, int32_t reason, const std::string& text) {
  if (id == kIgnoredItem) return kAddIgnored;
  if (count <= 0) {
    // Negated in 64 bits, because the smallest int32_t has no positive counterpart in 32 bits. It
    // becomes 2147483648, more than get_item_count can return, so that count is refused before the
    // next line negates it in 32 bits.
    if (get_item_count(id) < -static_cast<int64_t>(count)) return kAddFailed;
    return count == 0 || consume_item(id, -count, reason) ? kAddDone : kAddFailed;
  }
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(id);
  if (!row) return kAddNoRow;
  const int category = row->mItemCategory;
  for (const currency_category& c : kCurrencies) {
    if (c.category == category) return owner_ && c.pay(*owner_, count, reason) ? kAddDone : kAddIgnored;
  }
  if (category == kCategoryTorpedo && owner_) owner_->add_torpedo_gain(row->mGoldValue);
  // Turrets and wings go to the turret manager and never become a row in the bag, so the change is
  // logged here with an old count of 0.
  if (category == kCategoryTurret || category == kCategoryWing) {
    boost::shared_ptr<TurretMgr> turrets = owner_ ? owner_->get_turret_mgr() : boost::shared_ptr<TurretMgr>();
    const bool granted = turrets && (category == kCategoryTurret
                                         ? turrets->addTurret(row->mTurretParam, row->mTimeLimit, reason)
                                         : turrets->addWing(row->mWingParam, row->mTimeLimit, reason));
    if (!granted) return kAddFailed;
    log_change(id, 0, count, reason, text);
    return kAddDone;
  }
  int64_t old_count = 0;
  if (boost::shared_ptr<logic_item> item = find_item(id)) {
    if (category == kCategoryCountedTimed) {
      apply_time_rule(*item, *row);
      watch_end(*item);
      item->set_int(logic_item::item_count, item->get_int(logic_item::item_count) + count);
    } else if (is_timed_category(category)) {
      apply_time_rule(*item, *row);
      watch_end(*item);
      if (id == kTicketRoomTimeItem) set_ticket_room_time(*item);
    } else {
      old_count = item->get_int(logic_item::item_count);
      item->set_int(logic_item::item_count, old_count + count);
    }
    store_item(item, false);
  } else {
    boost::shared_ptr<logic_item> made = create_item(id, count);
    if (!made) return kAddFailed;
    // Only an added item sets the time: a loaded one is made before its end time is read.
    if (id == kTicketRoomTimeItem && is_timed_category(category)) set_ticket_room_time(*made);
    store_item(made, true);
  }
  log_change(id, old_count, count, reason, text);
  return kAddDone;
}

// All or nothing: asked for 5 with 3 held, it changes nothing and returns false. The change is
// logged before store_count_change, which takes the item out of the bag when nothing remains.
bool logic_item_bag::consume_item(int32_t id, int32_t count, int32_t reason) {
  if (count < 1) return false;
  boost::shared_ptr<logic_item> item = find_item(id);
  if (!item) return false;
  const int64_t held = item->get_int(logic_item::item_count);
  if (held < count) return false;
  const int64_t remaining = held - count;
  item->set_int(logic_item::item_count, remaining);
  log_change(id, held, -count, reason, std::string());
  store_count_change(item, static_cast<int32_t>(remaining));
  return true;
}

bool logic_item_bag::owner_at_table() const { return owner_ && owner_->get_table(); }

// Without an items field this does nothing.
void logic_item_bag::mark_items_changed() {
  if (items_field_) items_field_->set_changed(true);
}

// A new item enters the container before any write, so the bag holds it even if the write fails.
// The mark then keeps the change from being lost.
void logic_item_bag::store_item(const boost::shared_ptr<logic_item>& item, bool is_new) {
  if (is_new) (void)add_obj(item);
  if (owner_at_table()) {
    mark_items_changed();
    return;
  }
  if (!(is_new ? push_object(item) : set_object(item))) mark_items_changed();
}

// At a table an emptied item leaves the container and the mark stands for the change. Elsewhere
// its row is pulled, or set if some remain, and the mark is used only when that fails.
void logic_item_bag::store_count_change(const boost::shared_ptr<logic_item>& item, int32_t remaining) {
  if (owner_at_table()) {
    if (remaining <= 0) (void)del_obj(item->get_id());
    mark_items_changed();
    return;
  }
  bool written = false;
  if (remaining <= 0) {
    written = pull_object(item);
    (void)del_obj(item->get_id());
  } else {
    written = set_object(item);
  }
  if (!written) mark_items_changed();
}

// The count is the signed change, not the new total: going from 10 to 7 passes 10 and -3. Without
// a log or an owner nothing is written.
void logic_item_bag::log_change(int32_t id, int64_t old_count, int32_t count, int32_t reason,
                                const std::string& text) {
  db_log* log = log_db();
  if (!log || !owner_) return;
  log->write_player_item(&owner_->log_view(), id, owner_->get_room_id(), old_count, count, reason, text);
}

// Without a config row only the bag and the null config are set, and update later passes over such
// an item because it tests cfg_ first.
bool logic_item::init(item_owner* owner, int32_t id, logic_item_bag* bag, int32_t count) {
  bag_ = bag;
  cfg_ = M_ItemCFG::instance()->getData(id);
  if (!cfg_) return false;
  set_int(item_id, id);
  set_int(item_count, count);
  set_int(end_time, 0);
  owner_ = owner;
  return true;
}

// The watch is dropped after on_expired, so the action runs once for each watch. The item does not
// remove itself: expire_due_items reads the expired flag and takes it out.
void logic_item::update(double /*elapsed*/) {
  if (!cfg_ || !expiry_watch_ || !is_expired()) return;
  on_expired();
  expired_ = true;
  expiry_watch_ = false;
}

// An end equal to the present second already counts as past, and so does an end of 0. That is why
// update asks for the watch first; items without a limit would otherwise expire at once.
bool logic_item::is_expired() { return now() >= get_int(end_time); }

// Starts no watch: an item that is not watched gets the new end, but watch_end passes over it.
void logic_item_bag::set_item_end_time(int32_t id, int64_t end) {
  boost::shared_ptr<logic_item> item = find_item(id);
  if (!item) return;
  item->set_int(logic_item::end_time, end);
  watch_end(*item);
}

// Takes the item out whatever its count, even at 0, where consume_item would refuse.
bool logic_item_bag::clear_item(int32_t id, int32_t reason) {
  boost::shared_ptr<logic_item> item = find_item(id);
  if (!item) return false;
  const int64_t held = item->get_int(logic_item::item_count);
  log_change(id, held, static_cast<int32_t>(-held), reason, std::string());
  store_count_change(item, 0);
  return true;
}

// For a built-in card the count is not looked at, and an id other than the three gives null. A
// stored item must be held at least count times, and a count below 1 finds nothing.
boost::shared_ptr<logic_item> logic_item_bag::get_item_for_use(int32_t id, int32_t count, bool use_builtin) {
  if (use_builtin) {
    switch (id) {
      case kLockCard:
        return builtin_lock_card_;
      case kFreezeCard:
        return builtin_freeze_card_;
      case kViolentCard:
        return builtin_violent_card_;
      default:
        return boost::shared_ptr<logic_item>();
    }
  }
  boost::shared_ptr<logic_item> item = count > 0 ? find_item(id) : boost::shared_ptr<logic_item>();
  return item && item->get_int(logic_item::item_count) >= count ? item : boost::shared_ptr<logic_item>();
}

int32_t logic_item_bag::use_item(int32_t id, int32_t count, bool use_builtin, use_item_context* context) {
  const boost::shared_ptr<logic_item> item = get_item_for_use(id, count, use_builtin);
  if (!item) return kUseNotEnough;
  i_player_table* table = owner_ ? owner_->get_table() : nullptr;
  // Asked before on_used, so a freeze card refused in the boss stage has had no effect and is not
  // consumed. This holds for the built-in card and a stored one alike.
  if (id == kFreezeCard && table && table->in_boss_stage()) return kUseBossStage;
  item->set_use_context(context);
  const int32_t answer = item->on_used();
  item->set_use_context(nullptr);  // the context lives only for this request
  if (answer != kUseDone) return answer;
  // A built-in card ends here, neither tallied at the table nor consumed.
  if (is_builtin(item.get())) return kUseDone;
  if (table && listed(kTalliedCards, id)) table->count_item_use(owner_ ? owner_->get_player_id() : 0, id, count);
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(id);
  // The result is dropped because the item has already acted: the use counts as done even if
  // nothing could be consumed.
  if (row && row->mNeedRemove == 1) (void)consume_item(id, count, use_reason_of(*row));
  return kUseDone;
}

// Gives the first copy with this id; add_using_item does not look for duplicates, so there may be
// more.
boost::shared_ptr<logic_item> logic_item_bag::find_using_item(int32_t id) const {
  for (const boost::shared_ptr<logic_item>& copy : using_items_) {
    if (copy->get_int(logic_item::item_id) == id) return copy;
  }
  return boost::shared_ptr<logic_item>();
}

// The end must be set before the call, since watch_end reads it here. An end still at 0 makes
// next_due_ 0, and the next update starts a pass at once.
void logic_item_bag::add_using_item(const boost::shared_ptr<logic_item>& item) {
  if (!item) return;
  item->start_expiry_watch();
  watch_end(*item);
  using_items_.push_back(item);
}

void logic_item_bag::update(double elapsed) {
  // The hot path: one comparison while nothing is watched, one clock read before the due
  // time.
  if (next_due_ == kNothingDue || now() < next_due_) return;
  expire_due_items(elapsed);
}

void logic_item_bag::expire_due_items(double elapsed) {
  for (auto it = using_items_.begin(); it != using_items_.end();) {
    (*it)->update(elapsed);
    // erase returns the position after the removed copy, so no copy is skipped.
    it = (*it)->has_expired() ? using_items_.erase(it) : std::next(it);
  }
  // A snapshot in ascending id order: an expiry action may change the bag.
  std::vector<boost::shared_ptr<logic_item>> stored;
  stored.reserve(size());
  for (const auto& [id, element] : get_elements()) stored.push_back(boost::static_pointer_cast<logic_item>(element));
  for (const boost::shared_ptr<logic_item>& item : stored) {
    item->update(elapsed);
    // The expiry action of this or an earlier item may have removed this one or put another under
    // its id. Comparing the objects keeps a replacement from being deleted in its place.
    if (!item->has_expired() || find_obj(item->get_id()) != item) continue;
    // Unlike store_count_change, this pulls the row at once even while the owner is at a table.
    if (!pull_object(item)) mark_items_changed();
    (void)del_obj(item->get_id());
  }
  // The next due time: the earliest end still watched. A watched item past its end that
  // did not expire (a kind of its own rule) is asked again a second later.
  const int64_t t = now();
  // Rebuilt from nothing, because watch_end cannot move it later; ends that were extended or
  // removed take effect here.
  next_due_ = kNothingDue;
  auto due_of = [&](const logic_item& item) {
    if (!item.is_watched()) return;
    const int64_t end = item.get_int(logic_item::end_time);
    // With t at 1000, an end of 1500 gives 1500, while an end of 1000 or less gives 1001. Without
    // that step an unexpired item past its end would cause a full pass on every update.
    next_due_ = std::min(next_due_, end > t ? end : t + 1);
  };
  for (const boost::shared_ptr<logic_item>& copy : using_items_) due_of(*copy);
  for (const auto& [id, element] : get_elements()) due_of(static_cast<const logic_item&>(*element));
}

}  // namespace fish_space
