/*
 * Keeps a player's palace record of the week and converts it, and the rank entries taken from it,
 * to and from stored documents. A DragonPlayer is filled by load, changed through its fields,
 * resetDaily and addDimensity, and written whole by store_game_object, where the change marks
 * decide whether a write happens. A rank entry is copied out of the record, so later gains do not
 * reach it until a new copy is made. The two log writers at the end work on the log database and
 * leave the record alone.
 */
#include "game_brinemor/systems/dragon_grade/dragon_grade_records.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "game_brinemor/items/item_owner.h"
#include "sshare/frame/tool_helper.h"
#include "sshare/tables/m_itemcfg.h"

const std::string tbl_pumpDimensitySlayer = "pumpDimensitySlayer";
const std::string tbl_pumpExcute = "pumpExcute";
const std::string tbl_pumpExcuteDetail = "pumpExcuteDetail";
const std::string tbl_brinemorDragonPalacePlayer = "brinemorDragonPalacePlayer";
const std::string tbl_brinemorDragonRoomRank = "brinemorDragonRoomRank";

namespace fish_dragon_grade {

namespace {

// Keep this order equal to the item's enum: exchangeId and count are used as positions in these
// rows.
const fish_space::saved_row kExchangeRows[] = {
    {"exchangeId", e_field_int32, nullptr},
    {"count", e_field_int32, nullptr},
};

// A settled place's fields after its balance day.
constexpr auto kSettledFields = std::make_tuple(
    saved_entry::field{"weekCount", &PointsRank::weekCount},
    saved_entry::field{"playerId", &PointsRank::playerId},
    saved_entry::field{"nickName", &PointsRank::nickName},
    saved_entry::field{"rank", &PointsRank::rank},
    saved_entry::field{"gainDimensity", &PointsRank::points},
    saved_entry::field{"vipLevel", &PointsRank::vipLevel},
    saved_entry::field{"headid", &PointsRank::headid},
    saved_entry::field{"frameid", &PointsRank::frameid});

// What a settled or ranked document gives an entry besides its points.
constexpr auto kRankedFields = std::make_tuple(
    saved_entry::field{"rank", &PointsRank::rank}, saved_entry::field{"dimensity", &PointsRank::dimensity},
    saved_entry::field{"vipLevel", &PointsRank::vipLevel}, saved_entry::field{"headid", &PointsRank::headid},
    saved_entry::field{"frameid", &PointsRank::frameid}, saved_entry::field{"weekCount", &PointsRank::weekCount},
    saved_entry::field{"playerId", &PointsRank::playerId}, saved_entry::field{"isRobot", &PointsRank::isRobot},
    saved_entry::field{"nickName", &PointsRank::nickName});

}  // namespace

DragonScaleExchangeItem::DragonScaleExchangeItem() : row_object(kExchangeRows, std::size(kExchangeRows)) {}

boost::shared_ptr<game_object> DragonScaleExchangeArray::create_game_object(int32_t id) {
  boost::shared_ptr<DragonScaleExchangeItem> item = DragonScaleExchangeItem::create();
  // The id is set here so that a new element can be found by it; its count starts without a value
  // from this method.
  if (item) item->set_int(DragonScaleExchangeItem::exchangeId, id);
  return item;
}

boost::shared_ptr<DragonScaleExchangeItem> DragonScaleExchangeArray::findItem(int32_t exchange_id) const {
  // The static cast holds because create_game_object makes every element of this array as a
  // DragonScaleExchangeItem.
  return boost::static_pointer_cast<DragonScaleExchangeItem>(find_obj(exchange_id));
}

bson_doc settled_rank_doc(const PointsRank& entry, int64_t balance_day) {
  bson_doc doc;
  // The balance day is in seconds and a BSON date in milliseconds: 1700000000 becomes
  // 1700000000000, computed in 64 bits so it does not overflow.
  doc.add("balanceTime", bson_date{balance_day * 1000});
  return saved_entry::write(doc, entry, kSettledFields);
}

PointsRank rank_entry_of(const bson_doc& doc) {
  PointsRank e;
  // Points are read apart from kRankedFields because their key depends on the document: a settled
  // one has "gainDimensity", a player's own has "weekDimensityHistory". With neither key they stay
  // 0.
  read_number(doc, doc.has_field("gainDimensity") ? "gainDimensity" : "weekDimensityHistory", e.points);
  saved_entry::read(doc, e, kRankedFields);
  return e;
}

void DragonPlayer::init_game_object() {
  declare_saved_fields();
  // Collection and key name are the same for every record, but the key value is known only with
  // the player, so bind_checks must follow before the checks are written.
  checks().set_collection(tbl_brinemorDragonPalacePlayer);
  checks().set_key_name("playerId");
}

void DragonPlayer::bind_checks(int32_t player_id) { checks().set_key_value(player_id); }

void DragonPlayer::load(int32_t player_id, int64_t week, std::function<void(bool ok, bool loaded)> done) {
  auto answer = [this, done = std::move(done)](bool ok, bool loaded) {
    // Binding uses the id that came with the document and precedes done, so the caller can set
    // checks at once.
    if (loaded) bind_checks(playerId->get());
    if (done) done(ok, loaded);
  };
  read_saved(*this, alive_.watch(), tbl_brinemorDragonPalacePlayer,
             saved_query(player_id, week), std::move(answer));
}

bool DragonPlayer::store_game_object(bool /*all*/) {
  if (!is_changed()) return true;
  (void)write_saved(*this, tbl_brinemorDragonPalacePlayer, saved_selector(), true,
                    "DragonPlayer::store_game_object");
  return true;
}

// The balance in dimensity goes to 0 together with the day's counters, while weekDimensityHistory
// and weekCount are kept, so the week's ranking survives the daily reset.
void DragonPlayer::resetDaily() {
  genTime->set(ToolHelper::get_instance()->getTodayZeroTime());
  dimensity->set(0);
  todayDimensity->set(0);
  todayExchangeCount->set(0);
  todayExchangeCountLv->set(0);
  if (exchanges().size() != 0) {
    exchanges().clear();
    exchangeInfoList->set_changed(true);
  }
  m_todayExchangeCountEx->set(0);
  if (checks().size() != 0) {
    checks().clear();
    dragonSlayer_checks->set_changed(true);
  }
}

void DragonPlayer::addExchangeCountEx() { m_todayExchangeCountEx->set(m_todayExchangeCountEx->get() + 1); }

namespace {
constexpr int32_t kPointsSkill = 5;
constexpr int32_t kBoostItems[] = {229, 87, 90};
}  // namespace

// Turns a gain into boosted week points and a new balance. The boosted points are written back
// through weekPoints, so the caller sees what was really added: 200 points with skill bonus 5 and
// an item of 20 percent become 200 * 0.01 * 125 = 250. Spending, with a negative amount and no
// points, skips the boost and changes only the balance and modifyTime.
int DragonPlayer::addDimensity(const fish_space::item_owner* player, int amount, int* weekPoints, bool boosted,
                               int source) {
  int none = 0;
  int& points = weekPoints ? *weekPoints : none;
  if (amount > 0 || points > 0) {
    const int bonus = player ? player->get_skill_addition(kPointsSkill) : 0;
    bool decided = false;
    if (player && !boosted && source != 0) {
      for (int32_t item : kBoostItems) {
        if (player->get_item_count(item) < 1) continue;
        // Set for the first held item even when its row is missing; the plain bonus below is then
        // skipped and no points are added to the week.
        decided = true;
        if (const M_ItemCFGData* row = M_ItemCFG::instance()->getData(item)) {
          const int percent = row->mParameter.empty() ? 0 : row->mParameter[0];
          points = static_cast<int>(points * 0.01 * (percent + bonus + 100));
          weekDimensityHistory->set(weekDimensityHistory->get() + points);
        }
        // One item boosts at most, so the order of kBoostItems is the priority: a player holding
        // 229 and 90 gets the percent of 229.
        break;
      }
    }
    if (!decided) {
      points = static_cast<int>(points * 0.01 * (bonus + 100));
      weekDimensityHistory->set(weekDimensityHistory->get() + points);
    }
    // This stamps the week and zeroes nothing, so a record of an earlier week has to be restarted
    // before a gain is added, or its old points would count for the new week.
    weekCount->set(static_cast<short>(ToolHelper::get_instance()->getWeekIndex()));
  }
  dimensity->set(dimensity->get() + amount);
  // Spending lowers the balance but not the day's total: a gain of 80 followed by -30 leaves 80
  // here.
  if (amount > 0) todayDimensity->set(todayDimensity->get() + amount);
  modifyTime->set(static_cast<long long>(ToolHelper::get_instance()->getTime()));
  return weekDimensityHistory->get();
}

PointsRank DragonPlayer::as_rank_entry(int64_t week) const {
  PointsRank e;
  e.genTime = week;
  e.isRobot = isRobot->get();
  e.vipLevel = static_cast<uint8_t>(vipLevel->get());
  // The week comes from the argument rather than from the record's own weekCount, so the entry
  // always matches the list it is meant for.
  e.weekCount = static_cast<int16_t>(week);
  e.playerId = playerId->get();
  e.dimensity = dimensity->get();
  e.points = weekDimensityHistory->get();
  e.nickName = nickName->get();
  e.headid = headid->get();
  e.frameid = frameid->get();
  return e;
}

}  // namespace fish_dragon_grade

namespace fish_space {

void write_dimensity_slayer(db_log& db, int player_id, const std::vector<int>& indexes) {
  if (indexes.empty()) return;
  // A repeated index is counted in one field: an update naming a field twice is refused.
  std::vector<std::pair<int, int>> counts;
  for (int index : indexes) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == index; });
    if (it == counts.end()) {
      counts.emplace_back(index, 1);
    } else {
      ++it->second;
    }
  }
  inc_doc inc;
  // The list 2, 5, 2 gives "index_2" raised by 2 and "index_5" by 1, in one update of the player's
  // document of the day.
  for (const auto& [index, n] : counts) inc.add(log_field_name("index_", index), n);
  db.push_update_ns(tbl_pumpDimensitySlayer, dragon_player_day{.playerId = player_id}.fields(), inc.update());
}

void write_execute(db_log& db, ExecuteStat s) {
  // An execute without income leaves the counter alone, its gold included, so outlay covers only
  // executes that paid something; the detail below is written either way.
  if (s.income != 0) {
    (void)log_count(db, tbl_pumpExcute, execute_fish_day{.roomId = s.roomId, .fishid = s.fishId},
                    execute_counts{.outlay = s.gold, .income = s.income});
  }
  log_insert(db, tbl_pumpExcuteDetail,
             execute_detail{.playerId = s.playerId, .nickName = s.nickName, .fishId = s.fishId, .roomId = s.roomId,
                            .gold = s.gold, .bulletrate = s.bulletRate});
}

}  // namespace fish_space
