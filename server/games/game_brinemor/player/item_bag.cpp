/*
 * Pays items to a player, takes them back, and keeps the bag's memory and its saved rows in step.
 * A gain runs through add_item, which picks by category between the player's currency operations,
 * the turret manager and the bag; a take runs through consume_item. Bag changes then reach
 * store_item or store_count_change, which either write at once or mark the owner's field. The bag
 * must be given its owner with set_owner first, since the key, the table test, the payments and
 * the log all depend on it.
 */
#include "game_brinemor/player/item_bag.h"

#include "game_brinemor/engine/engine_services.h"
#include "game_brinemor/engine/global_sys_mgr.h"
#include "game_brinemor/player/logic_player.h"
#include "game_brinemor/player/turret_mgr.h"
#include "game_brinemor/systems/ticket_grade/ticket_grade_sys.h"
#include "sshare/db/db_log.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

namespace fish_space {

namespace {

// The order must match the enum in logic_item: item_id, item_count and end_time are used as
// indexes into these rows, so a row moved alone would make the code read another field.
const saved_row kItemRows[] = {
    {"item_id", e_field_int32, nullptr},
    {"item_count", e_field_int32, nullptr},
    {"end_time", e_field_time, nullptr},
};

constexpr int32_t kIgnoredItem = 7;
constexpr int32_t kTicketRoomTimeItem = 244;

// Item categories with a rule of their own.
constexpr int kCategoryCountedTimed = 4;
constexpr int kCategoryTorpedo = 17;
constexpr int kCategoryTurret = 16;
constexpr int kCategoryWing = 64;
// Items whose value is their end time: receiving one again moves the end and leaves the count
// alone. Category 4 does both.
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
  bool (*pay)(logic_player& player, int32_t count, int32_t reason);
};
// This table drives both the payment in add_item and is_currency_category. A category added here
// stops entering the bag, and get_bag_item_count then answers 0 for its items.
const currency_category kCurrencies[] = {
    {1, [](logic_player& p, int32_t n, int32_t r) { return p.change_gold_via_proxy(n, r, false); }},
    {2, [](logic_player& p, int32_t n, int32_t r) { return p.change_diamond(n, r, 0); }},
    {3, [](logic_player& p, int32_t n, int32_t r) { return p.change_ticket(n, r, 0); }},
    {20, [](logic_player& p, int32_t n, int32_t r) { return p.change_chip(n, r, 0); }},
    {62, [](logic_player& p, int32_t n, int32_t r) { return p.change_goldingot(n, r, 0); }},
    {63, [](logic_player& p, int32_t n, int32_t r) { return p.change_tombola(n, r, 0); }},
    {106, [](logic_player& p, int32_t n, int32_t r) { return p.change_redpacket(n, r, 0); }},
    {107, [](logic_player& p, int32_t n, int32_t r) { return p.change_jdchip(n, r, 0); }},
    {108, [](logic_player& p, int32_t n, int32_t r) { return p.change_dragonball(n, r, 0); }},
    {109, [](logic_player& p, int32_t n, int32_t r) { return p.change_glorycrystal(n, r, 0); }},
};

constexpr int64_t kWeekSeconds = 604800;
// A fixed 30 days of 86400 seconds, so setting 4 does not follow the calendar month as setting 5
// does.
constexpr int64_t kThirtyDaysSeconds = 2592000;

time_t first_of_next_month() {
  const boost::gregorian::date today = ToolHelper::get_instance()->getToday();
  const int month = today.month();
  const int year = today.year();
  // In December month + 1 would be 13, so the year moves on and the month restarts at 1; November
  // simply gives 1 December.
  return month == 12 ? mktime_local(year + 1, 1, 1, 0, 0, 0) : mktime_local(year, month + 1, 1, 0, 0, 0);
}

// "end_time" by "ResetSettings": 1, 2 and 5 set an absolute end, 3 and 4 extend the
// current one; other settings leave it.
struct time_rule {
  int setting;
  int64_t (*end)(int64_t current);
};
const time_rule kTimeRules[] = {
    {1, [](int64_t) { return static_cast<int64_t>(getTomorrowZeroTime()); }},
    {2, [](int64_t) { return static_cast<int64_t>(ToolHelper::get_instance()->getNextMondayTime()); }},
    {3, [](int64_t current) { return current + kWeekSeconds; }},
    {4, [](int64_t current) { return current + kThirtyDaysSeconds; }},
    {5, [](int64_t) { return static_cast<int64_t>(first_of_next_month()); }},
};
// The settings create_item may apply to a new item. Settings 3 and 4 are left out because they add
// to the current end: with a time limit of 604800 seconds, setting 3 would give a first item two
// weeks instead of one.
constexpr int kAbsoluteRules[] = {1, 2, 5};

const time_rule* find_time_rule(int setting) {
  for (const time_rule& rule : kTimeRules) {
    if (rule.setting == setting) return &rule;
  }
  return nullptr;
}

int64_t now() { return ToolHelper::get_instance()->getTime(); }

}  // namespace

logic_item::logic_item() : row_object(kItemRows, std::size(kItemRows)) {}

// Keeps plain pointers and takes no ownership, so both must outlive their use by the bag. Either
// may be null, and the methods here test for that.
void logic_item_bag::set_owner(logic_player* owner, field_base* items_field) {
  owner_ = owner;
  items_field_ = items_field;
}

bool logic_item_bag::is_bound() { return get_key_value() != 0; }

// The owner's player id is the key of the saved document, and 0 stands for no owner or no host
// player; is_bound relies on that.
int32_t logic_item_bag::get_key_value() {
  return owner_ && owner_->get_player() ? static_cast<int32_t>(owner_->get_player_id()) : 0;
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

// Differs from get_item_count by checking the row first, so an id that is unknown or a currency
// gives 0 whatever the bag contains.
int32_t logic_item_bag::get_bag_item_count(int32_t id) const {
  return is_bag_item(id) ? get_item_count(id) : 0;
}

bool logic_item_bag::is_bag_item(int32_t id) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(id);
  return row && !is_currency_category(row->mItemCategory);
}

int64_t logic_item_bag::get_item_end_time(int32_t id) const {
  boost::shared_ptr<logic_item> item = find_item(id);
  return item ? item->get_int(logic_item::end_time) : 0;
}

// Rules 3 and 4 count from the stored end, not from now: an end of 1000000 becomes 1604800 under
// setting 3. A setting without a rule leaves the end alone.
void logic_item_bag::apply_time_rule(logic_item& item, const M_ItemCFGData& row) {
  if (const time_rule* rule = find_time_rule(row.mResetSettings)) {
    item.set_int(logic_item::end_time, rule->end(item.get_int(logic_item::end_time)));
  }
}

// Builds the item without storing it; add_item passes the result to store_item, which puts it in
// the bag. An empty result, from a missing row or a failed creation, becomes kAddFailed there.
boost::shared_ptr<logic_item> logic_item_bag::create_item(int32_t id, int32_t count) {
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(id);
  if (!row) return boost::shared_ptr<logic_item>();
  boost::shared_ptr<logic_item> item = boost::static_pointer_cast<logic_item>(create_game_object(id));
  if (!item) return item;
  item->set_int(logic_item::item_count, count);
  const int category = row->mItemCategory;
  if (category == kCategoryCountedTimed || is_timed_category(category)) {
    if (row->mTimeLimit > 0) item->set_int(logic_item::end_time, now() + row->mTimeLimit);
    // Runs after the time limit was set so that an absolute end replaces it; in the other order
    // the limit would overwrite the named end.
    for (int absolute : kAbsoluteRules) {
      if (absolute == row->mResetSettings) apply_time_rule(*item, *row);
    }
  }
  return item;
}

// The order of the tests matters. Item 7 is dropped before anything else, for takes too. Takes
// come before the row lookup, so they need no row and look only in the bag, whatever the category.
// Currencies, turrets and wings return before the bag code is reached.
int logic_item_bag::add_item(int32_t id, int32_t count, int32_t reason, const std::string& text) {
  if (id == kIgnoredItem) return kAddIgnored;
  if (count <= 0) {
    // Widened to 64 bits before the sign change, because the lowest 32-bit count has no positive
    // 32-bit counterpart. Such a count asks for 2147483648, more than a 32-bit count can hold, so
    // it fails here and the plain -count below is not reached with it.
    if (get_item_count(id) < -static_cast<int64_t>(count)) return kAddFailed;
    return consume_item(id, -count, reason) ? kAddDone : kAddFailed;
  }
  const M_ItemCFGData* row = M_ItemCFG::instance()->getData(id);
  if (!row) return kAddNoRow;
  const int category = row->mItemCategory;
  for (const currency_category& c : kCurrencies) {
    // A refused payment or a missing owner answers kAddIgnored, the same code as item 7. This path
    // writes no item log line.
    if (c.category == category) return owner_ && c.pay(*owner_, count, reason) ? kAddDone : kAddIgnored;
  }
  if (category == kCategoryTorpedo && owner_) owner_->add_torpedo_gain(row->mGoldValue);
  if (category == kCategoryTurret || category == kCategoryWing) {
    boost::shared_ptr<TurretMgr> turrets = owner_ ? owner_->get_turret_mgr() : boost::shared_ptr<TurretMgr>();
    const bool granted = turrets && (category == kCategoryTurret
                                         ? turrets->addTurret(row->mTurretParam, row->mTimeLimit, reason)
                                         : turrets->addWing(row->mWingParam, row->mTimeLimit, reason));
    // A missing owner or turret manager ends here as well as a refused grant, so the log line
    // below stands for a grant that was made.
    if (!granted) return kAddFailed;
    log_change(id, 0, count, reason, text);
    return kAddDone;
  }
  int64_t old_count = 0;
  if (boost::shared_ptr<logic_item> item = find_item(id)) {
    if (category == kCategoryCountedTimed) {
      apply_time_rule(*item, *row);
      item->set_int(logic_item::item_count, item->get_int(logic_item::item_count) + count);
    } else if (is_timed_category(category)) {
      apply_time_rule(*item, *row);
      if (id == kTicketRoomTimeItem && owner_) {
        auto tickets = GlobalSysMgr::get_instance()->get_sys<fish_ticket_grade::TicketGradeSys>();
        if (auto record = tickets ? tickets->getPlayer(static_cast<int32_t>(owner_->get_player_id())) : nullptr) {
          // Must follow apply_time_rule, since the ticket record takes the seconds left up to the
          // new end: an end of 10000 at time 9400 sets 600. Without the system or a record for
          // this player nothing is passed on.
          record->setRemainTime(static_cast<double>(item->get_int(logic_item::end_time) - now()));
        }
      }
    } else {
      old_count = item->get_int(logic_item::item_count);
      item->set_int(logic_item::item_count, old_count + count);
    }
    store_item(item, false);
  } else {
    boost::shared_ptr<logic_item> made = create_item(id, count);
    if (!made) return kAddFailed;
    store_item(made, true);
  }
  log_change(id, old_count, count, reason, text);
  return kAddDone;
}

// All checks come before the first change, so a false result leaves the bag as it was. A negative
// count is refused because it would raise the count. Holding 5 and taking 5 leaves 0, and
// store_count_change then removes the item; taking 6 fails.
bool logic_item_bag::consume_item(int32_t id, int32_t count, int32_t reason) {
  boost::shared_ptr<logic_item> item = find_item(id);
  if (!item || count < 0) return false;
  const int64_t held = item->get_int(logic_item::item_count);
  if (held < count) return false;
  const int64_t remaining = held - count;
  item->set_int(logic_item::item_count, remaining);
  log_change(id, held, -count, reason, std::string());
  store_count_change(item, static_cast<int32_t>(remaining));
  return true;
}

bool logic_item_bag::owner_at_table() const { return owner_ && owner_->get_table(); }

void logic_item_bag::mark_items_changed() {
  if (items_field_) items_field_->set_changed(true);
}

// The memory side comes first: a new item joins the container before any write, so a later store
// of the whole array includes it. Away from a table, a failed write falls back to marking the
// field, and the change is kept for that store.
void logic_item_bag::store_item(const boost::shared_ptr<logic_item>& item, bool is_new) {
  if (is_new) (void)add_obj(item);
  if (owner_at_table()) {
    mark_items_changed();
    return;
  }
  if (!(is_new ? push_object(item) : set_object(item))) mark_items_changed();
}

void logic_item_bag::store_count_change(const boost::shared_ptr<logic_item>& item, int32_t remaining) {
  if (owner_at_table()) {
    if (remaining <= 0) (void)del_obj(item->get_id());
    mark_items_changed();
    return;
  }
  bool written = false;
  if (remaining <= 0) {
    // The saved row is pulled while the item is still in the container. The item then leaves
    // memory even if the pull failed; the mark below makes the next whole store write the array
    // without it.
    written = pull_object(item);
    (void)del_obj(item->get_id());
  } else {
    written = set_object(item);
  }
  if (!written) mark_items_changed();
}

// Without a log database or an owner the line is dropped and the item change still stands. The
// count is signed: takes are passed in as negative numbers.
void logic_item_bag::log_change(int32_t id, int64_t old_count, int32_t count, int32_t reason,
                                const std::string& text) {
  db_log* log = log_db();
  if (!log || !owner_) return;
  log->write_player_item(&owner_->log_view(), id, owner_->get_room_id(), old_count, count, reason, text);
}

// The id and count are set even when the row is missing, so callers must go by the result: on
// false the item has no configuration row to read.
bool logic_item::init(logic_player* owner, int32_t id, logic_item_bag* bag, int32_t count) {
  cfg_ = M_ItemCFG::instance()->getData(id);
  owner_ = owner;
  bag_ = bag;
  set_int(item_id, id);
  set_int(item_count, count);
  return cfg_ != nullptr;
}

void logic_item::update(double /*elapsed*/) {}

bool logic_item::is_expired() { return expired_; }

void logic_item_bag::set_item_end_time(int32_t /*id*/, int64_t /*end_time*/) {}

bool logic_item_bag::clear_item(int32_t /*id*/, int32_t /*reason*/) { return false; }

boost::shared_ptr<logic_item> logic_item_bag::get_item_for_use(int32_t /*id*/, int32_t /*count*/,
                                                               bool /*use_builtin*/) {
  return boost::shared_ptr<logic_item>();
}

int32_t logic_item_bag::use_item(int32_t /*id*/, int32_t /*count*/, bool /*use_builtin*/,
                                 use_item_context* /*context*/) {
  return 2;
}

boost::shared_ptr<logic_item> logic_item_bag::find_using_item(int32_t /*id*/) const {
  return boost::shared_ptr<logic_item>();
}

void logic_item_bag::add_using_item(const boost::shared_ptr<logic_item>& /*item*/) {}

void logic_item_bag::update(double /*elapsed*/) {}

}  // namespace fish_space
