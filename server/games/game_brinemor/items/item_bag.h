// The player's item bag: the saved collection "items" of {"item_id", "item_count",
// "end_time"} in the player document, keyed by item id, and the one entry that pays an
// item to the player by its M_ItemCFG "ItemCategory" (currencies to the player, turrets
// and wings to the turret manager, everything else into the bag).
// Write rules: while the owner sits at a table a change stays in memory and marks the
// owner's "items" field, so the player's next store writes the whole array; away from a
// table each change is written at once ("$push" of a new item, positional "$set" of a
// changed one, "$pull" of one used up). A write that cannot be made or fails marks the
// "items" field as well.
// Uses and expiry: the player's item use asks use_item, which calls the item kind's
// on_used; an item with an end time is watched (stored items by their row's
// "ResetSettings", in-use copies of activated cards always), and the bag's tick, run by
// the player's tick, expires it at the first update at or after its end, in-use copies
// first. The tick keeps the earliest watched end and does nothing per item before it; an
// end moved earlier by anything but the bag (set_item_end_time, add_item, add_using_item,
// create_item, the document's load) is seen at the next due pass. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <limits>
#include <list>
#include <map>
#include <string>

#include "game_brinemor/base/saved_rows.h"
#include "sshare/frame/enable_obj_pool.h"

struct M_ItemCFGData;

namespace fish_space {

class item_owner;

class logic_item_bag;

// What an item-use request hands down to the item: the request's whereUse (-1 until set),
// and the gold and rewards the reply shows.
struct use_item_context {
  int32_t where_use = -1;
  int32_t score = 0;
  std::map<int32_t, int32_t> rewards;
};

// One item of the bag. The kinds (item_kinds.h) override the use and expiry slots.
class logic_item : public row_object, public EnableObjPool<logic_item> {
 public:
  enum : std::size_t { item_id, item_count, end_time };
  logic_item();

  // Binds the item to its bag and M_ItemCFG row; false (nothing else set) without a row.
  // Otherwise sets the id, the count and an end time of 0 (each marked changed) and the
  // owner.
  virtual bool init(item_owner* owner, int32_t id, logic_item_bag* bag, int32_t count);
  // While watched and bound to a row: once is_expired answers true, runs on_expired, sets
  // has_expired and ends the watch. The elapsed time is not used.
  virtual void update(double elapsed);
  // A use, after the bag stored the request's context: an e_msg_result_def code, 1 lets
  // the bag count and consume the item. The base answers 0.
  virtual int on_used() { return 0; }
  virtual bool is_using() { return false; }
  virtual void on_expired() {}
  // The current time is at or after "end_time".
  virtual bool is_expired();
  void start_expiry_watch() { expiry_watch_ = true; }
  void set_use_context(use_item_context* context) { use_context_ = context; }
  bool is_watched() const { return expiry_watch_; }
  // Set once the expiry action has run.
  bool has_expired() const { return expired_; }

 protected:
  const M_ItemCFGData* cfg_ = nullptr;
  item_owner* owner_ = nullptr;
  logic_item_bag* bag_ = nullptr;
  bool expired_ = false;
  bool expiry_watch_ = false;
  use_item_context* use_context_ = nullptr;
};

class logic_item_bag : public row_container<logic_item>, public EnableObjPool<logic_item_bag> {
 public:
  // Results of add_item; a currency category answers its player operation (0 or 1).
  static constexpr int kAddIgnored = 0;
  static constexpr int kAddDone = 1;
  static constexpr int kAddNoRow = 2;
  static constexpr int kAddFailed = -1;

  logic_item_bag() : row_container<logic_item>("items", "item_id") {}

  // Whether an M_ItemCFG "ItemCategory" is a currency: paid to the player, never held
  // in the bag.
  static bool is_currency_category(int32_t category);
  // The count of a bag item (an M_ItemCFG row outside the currencies) held; 0 for an item
  // without a row, a currency, or an item not held.
  int32_t get_bag_item_count(int32_t id) const;

  // The kind of an M_ItemCFG "ItemCategory" as a new, unbound item; empty for a category
  // without a kind.
  using kind_maker = boost::shared_ptr<logic_item> (*)(int32_t category);

  // Binds the bag to its player and to the player's "items" field, and makes the built-in
  // lock (5), violent (17) and freeze (8) cards: power cards of count 1 that serve uses
  // granted without a held card; never stored, saved or counted.
  void set_owner(item_owner* owner, field_base* items_field);
  // Makes the bag's items with `make` in place of make_item_of_category, the built-in
  // cards again at once. For tests that bring a kind of their own.
  void set_kind_maker(kind_maker make);
  // Bound while the owner has a host player with an id.
  bool is_bound() override;
  int32_t get_key_value() override;
  bson_doc get_owner_query() override;

  boost::shared_ptr<logic_item> find_item(int32_t id) const { return find(static_cast<uint32_t>(id)); }
  // The count held; 0 when absent.
  int32_t get_item_count(int32_t id) const;
  // Whether the item is a bag item: it has an M_ItemCFG row whose "ItemCategory" is none
  // of the currencies (which the player holds outside the bag).
  static bool is_bag_item(int32_t id);
  // The end time held (seconds); 0 when absent or without end.
  int64_t get_item_end_time(int32_t id) const;

  // Pays count of the item (a count of 0 or less takes -count). Item 7: kAddIgnored. Take:
  // kAddFailed when fewer are held, else kAddDone (a count of 0 takes nothing). No M_ItemCFG row: kAddNoRow, nothing
  // logged. Currencies: the player operation's answer. A turret or wing is granted by the
  // turret manager and never enters the bag; kAddFailed when the grant fails. Other items
  // are added by category (timed ones move their end by "ResetSettings") and kept by the
  // write rules; kAddFailed when no item could be made. Done changes are logged with the
  // old count, the count and `text`.
  int add_item(int32_t id, int32_t count, int32_t reason, const std::string& text);
  // Takes count (at least 1) of the item: false (nothing changed, no record) when the
  // count is below 1 or the item absent or short; else logged and kept by the write rules
  // (used up: gone from the bag, pulled at once away from a table).
  [[nodiscard]] bool consume_item(int32_t id, int32_t count, int32_t reason);
  // The item of the row's category kind (make_item_of_category) bound to this bag with the
  // count. Categories 4, 5, 6 and 22 take their "end_time" from "ResetSettings" (1 the
  // next midnight, 2 the next Monday, 3 today's midnight + 7 days, 4 + 30 days, 5 the
  // first of the next month; 0 and others: no end) and are watched for expiry when it
  // names one; item 244 sets the ticket room's record time. Not added to the bag. Empty
  // without a row (nothing logged) or for a category without a kind (an error line).
  boost::shared_ptr<logic_item> create_item(int32_t id, int32_t count);
  // The document's elements are made by create_item with count 1.
  boost::shared_ptr<game_object> create_game_object(int32_t id) override { return create_item(id, 1); }

  // Sets "end_time" and marks the field changed; nothing when absent.
  void set_item_end_time(int32_t id, int64_t end_time);
  // Takes the whole count of an item; false (no record) when absent.
  [[nodiscard]] bool clear_item(int32_t id, int32_t reason);
  // The item a use would act on: with use_builtin the built-in card of 5, 8 or 17 (empty
  // for another id); else the held item when count is positive and no more than held.
  boost::shared_ptr<logic_item> get_item_for_use(int32_t id, int32_t count, bool use_builtin);
  // The bag side of a use, an e_msg_result_def code: 86 without an item for the use, 84
  // for the freeze card (8) in a boss stage, the kind's on_used answer when not 1. On 1: a
  // built-in card counts nothing; a held card 5, 6, 8, 9 or 17 adds count to the room's
  // tally at a table; an item whose row's "NeedRemove" is 1 is consumed (reason 79, 2 for
  // category 16, 110 for 1005 and 1006). The kind reads `context` during its on_used only.
  int32_t use_item(int32_t id, int32_t count, bool use_builtin, use_item_context* context);
  // The first in-use copy of the item; empty when none.
  boost::shared_ptr<logic_item> find_using_item(int32_t id) const;
  // Watches the copy (set its "end_time" first) and lists it until it expires.
  void add_using_item(const boost::shared_ptr<logic_item>& item);
  // The bag's tick from the player's tick: nothing before the earliest watched end; then
  // every in-use copy and every stored item gets its update, the expired copies leave the
  // list and the expired stored items leave the bag and the document ("$pull", at a table
  // too).
  void update(double elapsed);

  // The write rules after an item was added (is_new) or changed, and after its count was
  // lowered to `remaining` (0 or less removes it).
  void store_item(const boost::shared_ptr<logic_item>& item, bool is_new);
  void store_count_change(const boost::shared_ptr<logic_item>& item, int32_t remaining);

 protected:
  // A loaded element's stored end time becomes due like any other.
  void keep_loaded(int32_t id, const boost::shared_ptr<game_object>& obj) override;

 private:
  static constexpr int64_t kNothingDue = std::numeric_limits<int64_t>::max();

  void make_builtin_cards();
  bool is_builtin(const logic_item* item) const;
  // Lowers the next due time to a watched item's end.
  void watch_end(const logic_item& item);
  void expire_due_items(double elapsed);
  int32_t owner_player_id() const;
  bool owner_at_table() const;
  void mark_items_changed();
  // A held item's "end_time" by the row's "ResetSettings" as an add moves it.
  static void apply_time_rule(logic_item& item, const M_ItemCFGData& row);
  void set_ticket_room_time(const logic_item& item);
  void log_change(int32_t id, int64_t old_count, int32_t count, int32_t reason, const std::string& text);

  item_owner* owner_ = nullptr;
  field_base* items_field_ = nullptr;
  kind_maker make_kind_ = nullptr;  // nullptr: make_item_of_category
  std::list<boost::shared_ptr<logic_item>> using_items_;
  boost::shared_ptr<logic_item> builtin_lock_card_;
  boost::shared_ptr<logic_item> builtin_violent_card_;
  boost::shared_ptr<logic_item> builtin_freeze_card_;
  // The earliest end among the watched items and copies; kNothingDue when none.
  int64_t next_due_ = kNothingDue;
};

}  // namespace fish_space
