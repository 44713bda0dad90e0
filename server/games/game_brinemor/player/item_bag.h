// The player's item bag: the saved collection "items" of {"item_id", "item_count",
// "end_time"} in the player document, keyed by item id, and the one entry that pays an
// item to the player by its M_ItemCFG "ItemCategory" (currencies to the player, turrets
// and wings to the turret manager, everything else into the bag).
// Write rules: while the owner sits at a table a change stays in memory and marks the
// owner's "items" field, so the player's next store writes the whole array; away from a
// table each change is written at once ("$push" of a new item, positional "$set" of a
// changed one, "$pull" of one used up). A write that cannot be made or fails marks the
// "items" field as well. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <map>
#include <string>

#include "game_brinemor/player/saved_rows.h"
#include "sshare/frame/enable_obj_pool.h"

struct M_ItemCFGData;

namespace fish_space {

class logic_player;

class logic_item_bag;

// What an item-use request hands down to the item: the request's whereUse, and the gold
// and rewards the reply shows.
struct use_item_context {
  int32_t where_use = 0;
  int32_t score = 0;
  std::map<int32_t, int32_t> rewards;
};

// One item of the bag. The kinds (item_kinds.h) override the use and expiry slots.
class logic_item : public row_object, public EnableObjPool<logic_item> {
 public:
  enum : std::size_t { item_id, item_count, end_time };
  logic_item();

  // Binds the item to its row, player and bag and sets its id and count; false without a
  // row.
  virtual bool init(logic_player* owner, int32_t id, logic_item_bag* bag, int32_t count);
  virtual void update(double elapsed);
  virtual int on_used() { return 0; }
  virtual bool is_using() { return false; }
  virtual void on_expired() {}
  virtual bool is_expired();
  void start_expiry_watch() { expiry_watch_ = true; }
  void set_use_context(use_item_context* context) { use_context_ = context; }

 protected:
  const M_ItemCFGData* cfg_ = nullptr;
  logic_player* owner_ = nullptr;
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

  // Binds the bag to its player and to the player's "items" field.
  void set_owner(logic_player* owner, field_base* items_field);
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
  // kAddFailed when fewer are held, else kAddDone. No M_ItemCFG row: kAddNoRow, nothing
  // logged. Currencies: the player operation's answer. A turret or wing is granted by the
  // turret manager and never enters the bag; kAddFailed when the grant fails. Other items
  // are added by category (timed ones move their end by "ResetSettings") and kept by the
  // write rules; kAddFailed when no item could be made. Done changes are logged with the
  // old count, the count and `text`.
  int add_item(int32_t id, int32_t count, int32_t reason, const std::string& text);
  // Takes count of the item: false (nothing changed) when absent or short; else logged
  // and kept by the write rules.
  bool consume_item(int32_t id, int32_t count, int32_t reason);
  // The item object of the row's category with its count; a timed kind ends after the
  // row's "TimeLimit" seconds, or at the absolute end its "ResetSettings" names. Not
  // added to the bag. Empty without a row.
  boost::shared_ptr<logic_item> create_item(int32_t id, int32_t count);

  // Sets "end_time" and marks the field changed; nothing when absent.
  void set_item_end_time(int32_t id, int64_t end_time);
  // Takes the whole count of an item; false when absent.
  bool clear_item(int32_t id, int32_t reason);
  // The item a use would act on (a built-in card with use_builtin), and the bag side of
  // a use: an e_msg_result_def code.
  boost::shared_ptr<logic_item> get_item_for_use(int32_t id, int32_t count, bool use_builtin);
  int32_t use_item(int32_t id, int32_t count, bool use_builtin, use_item_context* context);
  // The in-use copies of activated cards.
  boost::shared_ptr<logic_item> find_using_item(int32_t id) const;
  void add_using_item(const boost::shared_ptr<logic_item>& item);
  // The bag's tick: expiry of watched and in-use items.
  void update(double elapsed);

  // The write rules after an item was added (is_new) or changed, and after its count was
  // lowered to `remaining` (0 or less removes it).
  void store_item(const boost::shared_ptr<logic_item>& item, bool is_new);
  void store_count_change(const boost::shared_ptr<logic_item>& item, int32_t remaining);

 private:
  bool owner_at_table() const;
  void mark_items_changed();
  // The item's "end_time" by the row's "ResetSettings".
  static void apply_time_rule(logic_item& item, const M_ItemCFGData& row);
  void log_change(int32_t id, int64_t old_count, int32_t count, int32_t reason, const std::string& text);

  logic_player* owner_ = nullptr;
  field_base* items_field_ = nullptr;
};

}  // namespace fish_space
