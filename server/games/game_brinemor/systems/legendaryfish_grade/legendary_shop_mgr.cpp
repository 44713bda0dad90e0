/*
 * Runs one player's two-slot shop: picks the offers, sells them for kun coins and holds the time
 * of the next free refresh. flushShop picks a grade for each slot, then an offer of that grade,
 * and stores the offer id through legendary_shop_check_map; buyItem reads the same slot back to
 * find the price and the goods. All of it rests on the fields declared by init, so before that the
 * map is null and the flush time reads 0. Charging for a refresh and checking its timing are left
 * to the caller.
 */
#include "game_brinemor/systems/legendaryfish_grade/legendary_shop_mgr.h"

#include <vector>

#include "game_brinemor/base/global_sys_mgr.h"
#include "game_brinemor/items/item_owner.h"
#include "game_brinemor/player/sys_player.h"
#include "game_brinemor/systems/legendaryfish_grade/legendaryfish_grade_sys.h"
#include "game_brinemor/tables/fish_jukuncardcfg.h"
#include "game_brinemor/tables/fish_jukunshopcfg.h"
#include "sshare/frame/enable_random.h"
#include "sshare/frame/logger.h"
#include "sshare/frame/weight_random.h"

namespace {
using fish_space::saved_row;
// Same order as the enum in shop_check, whose values are used as positions here: shop_id is 1 and
// means the second row. A row added in one place has to be added in the other.
const saved_row kSlotRows[] = {
    {"item_id", e_field_int32, nullptr},
    {"shop_id", e_field_int32, nullptr},
    {"received", e_field_bool, nullptr},
};
// Ordered like the enum in LegendaryShopMgr. The factory must go on making a
// legendary_shop_check_map, because get_shop_map casts to that type without a check.
const saved_row kShopRows[] = {
    {"LegendaryShopCheck", e_field_map, fish_space::make_pooled_map<legendary_shop_check_map>},
    {"shopFlushTime", e_field_time, nullptr},
};

constexpr int kDone = 1;
constexpr int kFailed = 2;
constexpr int kTooFewItems = 86;
constexpr int32_t kTokenRefresh = 3;
constexpr int32_t kTopGrade = 3;

// Index + 1 of a weighted draw over rows 1 to n; 0 when nothing has weight.
int32_t draw_row(const std::vector<int>& weights) {
  // Row 1 sits at index 0, so weights {0, 30, 10} can give index 1 or 2, answered as row 2 or 3.
  WeightRandom picker;
  if (!picker.init(weights)) return 0;
  const int index = picker.randIndex();
  return index < 0 ? 0 : index + 1;
}
}  // namespace

shop_check::shop_check() : row_object(kSlotRows, std::size(kSlotRows)) {}

int32_t legendary_shop_check_map::getShopId(int32_t slot) const {
  const shop_check* check = peek(static_cast<uint32_t>(slot));
  return check ? static_cast<int32_t>(check->get_int(shop_check::shop_id)) : 0;
}

bool legendary_shop_check_map::getReceived(int32_t slot) const {
  const shop_check* check = peek(static_cast<uint32_t>(slot));
  return check && check->get_int(shop_check::received) != 0;
}

bool legendary_shop_check_map::setReceived(int32_t slot, bool flag) {
  shop_check* check = peek(static_cast<uint32_t>(slot));
  if (!check) return false;
  check->set_int(shop_check::received, flag ? 1 : 0);
  (void)set_object(check);
  return true;
}

void legendary_shop_check_map::setSlot(int32_t slot, int32_t shop_id) {
  if (shop_check* check = peek(static_cast<uint32_t>(slot))) {
    check->set_int(shop_check::shop_id, shop_id);
    check->set_int(shop_check::received, 0);
    (void)set_object(check);
    return;
  }
  boost::shared_ptr<game_object> made = create_game_object(slot);
  if (!made) return;
  auto check = boost::static_pointer_cast<shop_check>(made);
  // The values are set before the row is added and pushed, so that what is pushed already holds
  // the offer. A slot that add_obj turns down is not pushed.
  check->set_int(shop_check::shop_id, shop_id);
  check->set_int(shop_check::received, 0);
  if (add_obj(check)) (void)push_object(check);
}

void LegendaryShopMgr::init() { declare_on_player(*this, kShopRows, std::size(kShopRows)); }

bool LegendaryShopMgr::load() {
  fish_space::item_owner* player = sys_owner(*this);
  legendary_shop_check_map* map = get_shop_map();
  if (player && map) map->setOwnerId(static_cast<int32_t>(player->get_player_id()));
  return true;
}

void LegendaryShopMgr::on_new_day() {
  legendary_shop_check_map* map = get_shop_map();
  if (!map) return;
  // Only the slots go; shopFlushTime keeps its value. Slot 1 then answers offer 0, which the
  // room's flushShop takes as a shop not yet filled.
  map->clear();
  mark_slots_changed();
}

legendary_shop_check_map* LegendaryShopMgr::get_shop_map() {
  if (field_count() == 0) return nullptr;
  return static_cast<legendary_shop_check_map*>(fish_space::field_container(field(LegendaryShopCheck)));
}

void LegendaryShopMgr::mark_slots_changed() { field(LegendaryShopCheck).set_changed(true); }

int64_t LegendaryShopMgr::get_flush_time() {
  return field_count() == 0 ? 0 : fish_space::field_int(field(shopFlushTime));
}

void LegendaryShopMgr::set_flush_time(int64_t when) {
  if (field_count() != 0) fish_space::set_field_int(field(shopFlushTime), when);
}

int LegendaryShopMgr::buyItem(int32_t slot) {
  fish_space::item_owner* player = sys_owner(*this);
  legendary_shop_check_map* map = get_shop_map();
  if (!player || !map || !map->has_obj(static_cast<uint32_t>(slot))) return kFailed;
  const Fish_JuKunShopCFGData* offer = Fish_JuKunShopCFG::instance()->getData(map->getShopId(slot));
  if (!offer) return kFailed;
  if (player->get_item_count(kKunCoin) < offer->mNeedKunCoin) return kTooFewItems;
  // Payment comes before the goods, so a failed payment hands out nothing.
  if (player->use_item(kKunCoin, offer->mNeedKunCoin, kReasonShop) != kDone) return kTooFewItems;
  if (auto sys = GlobalSysMgr::get_instance()->get_sys<fish_legendaryfish_grade::LegendaryFishGradeSys>()) {
    sys->counters().coinIncome += offer->mNeedKunCoin;
  }
  (void)player->add_item(offer->mShopItem, offer->mShopNumber, kReasonShop, "");
  (void)map->setReceived(slot, true);
  mark_slots_changed();
  return kDone;
}

int32_t LegendaryShopMgr::draw_grade() {
  const Fish_JuKunCardCFG& cards = *Fish_JuKunCardCFG::instance();
  std::vector<int> weights;
  for (unsigned id = 1; id <= cards.getSize(); ++id) {
    const Fish_JuKunCardCFGData* row = cards.getData(static_cast<int>(id));
    // A missing row still gets an entry, with weight 0. Leaving it out would shift the later rows,
    // and index + 1 would name the wrong id.
    weights.push_back(row ? row->mWeight : 0);
  }
  return draw_row(weights);
}

int32_t LegendaryShopMgr::draw_offer(int32_t grade, int32_t taken) {
  const Fish_JuKunShopCFG& offers = *Fish_JuKunShopCFG::instance();
  std::vector<int> weights;
  for (unsigned id = 1; id <= offers.getSize(); ++id) {
    const Fish_JuKunShopCFGData* row = offers.getData(static_cast<int>(id));
    // Rows that are not open stay in the list at weight 0 so that positions still match ids. With
    // four rows, grade 2 on rows 2 and 4 weighing 10 and 30, and 2 taken, the weights are {0, 0,
    // 0, 30} and the answer is 4.
    const bool open = row && row->mType == grade && static_cast<int32_t>(id) != taken;
    weights.push_back(open ? row->mWeight : 0);
  }
  return draw_row(weights);
}

int LegendaryShopMgr::flushShop(int32_t type) {
  legendary_shop_check_map* map = get_shop_map();
  if (!map) return kDone;
  // Slots count from 1, so 0 matches none and both grades are drawn by weight.
  int32_t forced = 0;
  if (type == kTokenRefresh) {
    forced = enable_random<mt19937>::get_instance()->rand(1, kSlots);
    get_logger()->infoFmt("刷新令刷新 randint: %d", forced);
  }
  // Still 0 while slot 1 is drawn, which leaves out no offer since ids start at 1; slot 2 is then
  // drawn without slot 1's offer.
  int32_t first = 0;
  for (int32_t slot = 1; slot <= kSlots; ++slot) {
    int32_t grade = 0;
    if (slot == forced) {
      grade = kTopGrade;
      get_logger()->info("刷新令必出3 ");
    } else {
      grade = draw_grade();
    }
    const int32_t offer = draw_offer(grade, first);
    get_logger()->infoFmt("rewardId: %d", offer);
    if (slot == 1) first = offer;
    map->setSlot(slot, offer);
  }
  mark_slots_changed();
  return kDone;
}

int32_t LegendaryShopMgr::getShopCheck(int32_t slot) {
  legendary_shop_check_map* map = get_shop_map();
  return map ? map->getShopId(slot) : 0;
}

bool LegendaryShopMgr::isReceived(int32_t slot) {
  legendary_shop_check_map* map = get_shop_map();
  if (!map) return false;
  if (!map->has_obj(static_cast<uint32_t>(slot))) {
    // This query can write: an absent slot is created with offer 0. getShopCheck still answers 0
    // for it, so looking at an empty shop does not make it count as filled.
    map->setSlot(slot, 0);
    mark_slots_changed();
    return false;
  }
  return map->getReceived(slot);
}
