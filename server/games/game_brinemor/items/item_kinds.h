// The item kinds of the bag by M_ItemCFG "ItemCategory": power cards, call-up cards,
// torpedoes, gifts, exchange stones, counted and timed items, activity items and colour
// eggs. The bag's create_item makes an item through make_item_of_category and binds it
// with logic_item::init; its use_item stores the request's context in the item and calls
// on_used, whose answer (e_msg_result_def) is the use's result: only 1 lets the bag consume
// the item. Each kind comes from a pool of its own. Game thread only.
#pragma once

#include <boost/shared_ptr.hpp>

#include <cstdint>

#include "game_brinemor/items/item_bag.h"

struct TorpedoHitResult;

namespace fish_space {

class fish_mgr;
class i_player_table;

// A new, unbound item of the category's kind; empty for a category the bag keeps no kind
// of or when the kind's pool is out.
boost::shared_ptr<logic_item> make_item_of_category(int32_t category);

// Result codes of the uses (e_msg_result_def).
namespace item_use_result {
constexpr int kNotUsed = 0;
constexpr int kSuccess = 1;
constexpr int kFail = 2;
constexpr int kUsing = 111;
}  // namespace item_use_result

// Category 4: a counted item. Its use answers 0, so the bag never consumes it by a use.
class logic_item_count_accumulation : public logic_item, public EnableObjPool<logic_item_count_accumulation> {};

// Category 11: the lock (5), freeze (8) and violent (17) cards and the plain card (6).
// A use makes an in-use copy that ends after the row's TimeCD plus the card's skill-time
// bonus and sets the skill state of the card's id in the turret manager; the freeze card
// first asks the scene's normal spawner and freezes the scene. 2 without owner, row or
// turret manager; 111 while the card's skill (for the lock card also the violent skill)
// runs; the spawner's code for a refused freeze. A refused use changes nothing.
class logic_item_powercard : public logic_item, public EnableObjPool<logic_item_powercard> {
 public:
  int on_used() override;
  bool is_using() override;
  void on_expired() override {}

 private:
  // 1 when the scene's normal spawner lets a freeze start; 2 when a link to it is missing.
  int check_freeze() const;
};

// Category 13: the call-up card. Only item 9 calls up a fish (through the scene's normal
// spawner) and keeps an in-use copy for the row's TimeCD; any other id answers 2. 0
// without owner, 2 without turret manager, 111 while its skill runs.
class LogicItemCallUp : public logic_item, public EnableObjPool<LogicItemCallUp> {
 public:
  int on_used() override;
  bool is_using() override;
  void on_expired() override {}

 private:
  int call_up();
};

// Category 17: the torpedo. With the context's where_use 2 it is opened in the bag: the
// torpedo system draws and pays its gold and tickets, the context shows them. Otherwise
// it strikes at the table (AttackMode 2, rooms of RoomType 1, 3 and 4, a scene out of its
// boss stage): every fish its attack mode hits dies and the torpedo system settles the
// strike. A settled use is recorded with the torpedo ranking (context item 91) and the
// task counter 101. 0 without owner, 2 without its Fish_BulletHeadCFG row (logged) or off
// the strike's rules; otherwise the settlement's answer.
class logic_item_torpedo : public logic_item, public EnableObjPool<logic_item_torpedo> {
 public:
  int on_used() override;

 private:
  int strike_at_table(int32_t attack_mode, use_item_context& context);
  int hit_fishes(fish_mgr& fishes, int32_t attack_mode, i_player_table& table, TorpedoHitResult& result,
                 use_item_context& context);
  void record_use(TorpedoHitResult& result, use_item_context& context);
};

// Category 28: one more dragon-palace exchange for the owner. 0 without owner, 2 without
// the owner's dragon-palace record.
class LogicItemExchangeStone : public logic_item, public EnableObjPool<LogicItemExchangeStone> {
 public:
  int on_used() override;
};

// Category 54: the gift of the M_RechangeCFG row its "Parameter" names: the row's fixed
// items, then one reward drawn from "PackageProbability" (item, count, weight; the weight
// short of 10000 draws nothing), shown in the context. 2 without the rows. Never expires.
class logic_item_gift : public logic_item, public EnableObjPool<logic_item_gift> {
 public:
  int on_used() override;
  bool is_expired() override { return false; }
};

// Categories 25 and 55: activity items. A use answers 2 and changes nothing.
class logic_item_activity : public logic_item, public EnableObjPool<logic_item_activity> {
 public:
  int on_used() override { return item_use_result::kFail; }
  void on_expired() override {}
};

// Category 53: the colour egg pays gold within its Fish_BulletHeadCFG GoldUseMin and
// GoldUseMax and may drop tickets by its TelephoneDrop, shown in the context. 1; 0 without
// owner or row (logged).
class logic_item_color_egg : public logic_item, public EnableObjPool<logic_item_color_egg> {
 public:
  int on_used() override;
};

// Categories 5, 6 and 22: timed items. At expiry the count becomes 0; ResetSettings 1 and
// 2 write the removal's item record (reasons 94 and 93).
class logic_item_time_accumulation : public logic_item, public EnableObjPool<logic_item_time_accumulation> {
 public:
  void on_expired() override;
};

}  // namespace fish_space
